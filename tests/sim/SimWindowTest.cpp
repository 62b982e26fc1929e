// The window of quarvosim --gui: clicks on the drawn screen are the terminal's touches, the
// keypad and the scancode keys send what the terminal sends.
#include "SimWindow.h"

#include "link/QvoDriver.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::sim;

namespace {

wire::Command command(int id, QVariantList args = {})
{
    return wire::Command{quint8(id), std::move(args)};
}

QPoint scaled(QPoint displayPixel)
{
    return displayPixel * ScreenView::kScale + QPoint(1, 1);
}

TEST(SimWindow, ClicksKeypadAndKeysSendWhatTheTerminalSends)
{
    QList<QByteArray> sent;
    Handheld t(1, [&](const QByteArray &telegram) {
        sent.append(telegram);
        return true;
    });
    SimWindow window(t);
    window.show();
    t.hostTelegram(wire::Frame::telegramOut(
        1, InstrScreen,
        {command(cmd::BeginList, {u"TAVO"_s}), command(cmd::PrintText, {u"TAVOLI\rTavolo 1\rTavolo 2\r"_s}),
         command(cmd::EndList), command(cmd::DefineWindow, {0, 0, 0, 160, 160}), command(cmd::ClearWindow),
         command(cmd::Button, {10, 30, 140, 50, u"LISTA TAVOLI"_s, u"TAVO"_s}),
         command(cmd::TouchpadKey, {12, 6, 5, u"TAVO"_s})}));

    // The button, then the second row of the list it opened.
    QTest::mouseClick(window.screenView(), Qt::LeftButton, {}, scaled({20, 35}));
    ASSERT_TRUE(t.screen().shownList());
    QTest::mouseClick(window.screenView(), Qt::LeftButton, {}, scaled({20, 14 + 14 + 3}));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.takeLast(), QByteArray::fromHex("01002100fd32f702f700"));
    QTest::mouseClick(window.screenView(), Qt::LeftButton, {}, scaled({20, 80}));
    EXPECT_TRUE(sent.isEmpty()) << "nothing there takes a touch";

    // The keypad: digits and OK.
    t.hostTelegram(
        wire::Frame::telegramOut(1, InstrScreen, {command(cmd::InputField, {9, u"NUMERO TAVOLO:"_s})}));
    for (const char *key : {"keypad-1", "keypad-2", "keypad-confirm"})
        QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(key)), Qt::LeftButton);
    EXPECT_EQ(sent.takeLast(), QByteArray::fromHex("01002100fa31fa32fa03"));

    // A scancode key the macros gave a list: its list opens; Escape closes it.
    auto *scancodeKey = window.findChild<QPushButton *>(u"scancode-12"_s);
    ASSERT_TRUE(scancodeKey);
    QTest::mouseClick(scancodeKey, Qt::LeftButton);
    ASSERT_TRUE(t.screen().shownList());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(sent.takeLast(), QByteArray::fromHex("01002100f80cfeff"));
}

} // namespace
