// The waiter's password, typed in the password state, never reaches the disk log: neither as text
// nor as the codes of the keys in the telegram trace, whether it is right or wrong.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/Telegram.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// The ways a typed secret could show in the log: as text, and as its key codes in decimal (the
// trace) or hexadecimal (a dump), alone or with the keypad scan code between them.
QStringList traces(const QString &secret)
{
    QStringList dec, hex, decPairs, hexPairs;
    for (QChar c : secret) {
        dec << QString::number(c.unicode());
        hex << u"%1"_s.arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        decPairs << u"250 "_s + dec.last();
        hexPairs << u"FA "_s + hex.last();
    }
    return {secret, dec.join(u' '), hex.join(u' '), decPairs.join(u' '), hexPairs.join(u' ')};
}

class WaiterPasswordLog : public DialogueTest
{};

TEST_F(WaiterPasswordLog, NeitherTheRightNorAWrongPasswordIsLogged)
{
    // Mario (row 1) has password 1234.
    const struct
    {
        QString typed;
        qint32 state;
        QString logged;
    } cases[] = {
        {u"5678"_s, OS_PWDERRATA, u" Password errata"_s},
        {u"1234"_s, OS_SELDESTSCONTRINI, u" Password corretta"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        send(powerOn());
        send(listRow(1));
        ASSERT_EQ(state(), OS_PWDCAMERIERE);
        send(keys(typed(c.typed)));
        EXPECT_EQ(state(), c.state);
        const QString text = diskLog();
        ASSERT_TRUE(text.contains(c.logged)) << text.toStdString();
        ASSERT_TRUE(text.contains(u"<<< [7 - KEYBSTRINGINSTR] 0 250 * 250 *"_s)) << text.toStdString();
        for (const QString &form : traces(c.typed))
            EXPECT_FALSE(text.contains(form)) << form.toStdString() << "\n" << text.toStdString();
        send(telegram(QUARVOPOWEROFFINSTR, {}));
    }
}

} // namespace
} // namespace quarvo::test
