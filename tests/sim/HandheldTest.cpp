// The virtual handheld: what it stores and shows from the host's telegrams, the checksums it
// reports, and the telegrams of a waiter's actions as the host's readers see them.
#include "Handheld.h"

#include "link/QvoDriver.h"
#include "link/Telegram.h"

#include "RecordingDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::sim;
using quarvo::test::RecordingDriver;

namespace {

wire::Command command(int id, QVariantList args = {})
{
    // The id is narrowed to quint8; every id these tests use, up to 168, fits.
    return wire::Command{quint8(id), std::move(args)};
}

wire::Frame screen(QList<wire::Command> commands)
{
    // Each call to hostTelegram in these tests gets one such outgoing telegram for terminal 1
    // under the screen instruction.
    return wire::Frame::telegramOut(1, InstrScreen, std::move(commands));
}

wire::Frame macro(int number, QList<wire::Command> body)
{
    // The macro's number travels as the first command: a SetName whose string is the single
    // character with that code, so macro 21 is named by QChar(21). Prepending keeps it ahead of
    // the body.
    body.prepend(command(cmd::SetName, {QString(QChar(char16_t(number)))}));
    return wire::Frame::telegramOut(1, InstrDefineMacro, std::move(body));
}

// The lists of a small restaurant as the list download writes them: waiters, and a menu whose
// row links to a category's dish list.
wire::Frame lists(const QString &secondWaiter = u"Luca"_s)
{
    // The first command, 168 with argument 1, opens the download. Each list is BeginList, a
    // PrintText title, PrintText rows each ended by "\r", then EndList. The MENU row packs its
    // text, link type and target into one SetName string, which the first test reads back as
    // "Primi", 4 and "P1  ".
    return screen({command(168, {1}), command(cmd::BeginList, {u"CAME"_s}),
                   command(cmd::PrintText, {u"CAMERIERI\r"_s}), command(cmd::PrintText, {u"Mario\r"_s}),
                   command(cmd::PrintText, {secondWaiter + u"\r"_s}), command(cmd::EndList),
                   command(cmd::BeginList, {u"MENU"_s}), command(cmd::PrintText, {u"MENU\r"_s}),
                   command(cmd::SetName, {u"Primi\x03\x04P1  \r"_s}), command(cmd::EndList)});
}

// Records every telegram a Handheld hands to its sender, in order; the sender reports success each
// time.
struct Sent
{
    QList<QByteArray> telegrams;
    Handheld::Sender sender()
    {
        // The lambda keeps a pointer to this Sent, so the Sent must outlive every Handheld given
        // the sender.
        return [this](const QByteArray &t) {
            telegrams.append(t);
            return true;
        };
    }
};

class HandheldTest : public ::testing::Test
{
protected:
    Sent sent;
    // Terminal 1 under test. sent is declared above it, so sent is built first and destroyed last.
    Handheld t{1, sent.sender()};

    // Runs the download the content tests rely on: the lists, then 168 with argument 2, then
    // macros 21 and 22. The checksum test shows that 168 with argument 2 drops stored macros, so
    // the macros come after it. A different secondWaiter changes only the list content.
    void update(Handheld &h, const QString &secondWaiter = u"Luca"_s)
    {
        h.hostTelegram(lists(secondWaiter));
        h.hostTelegram(screen({command(168, {2})}));
        h.hostTelegram(
            macro(21, {command(cmd::ShowList, {u"CAME"_s, 1, 0, u""_s}), command(37, {0, 255, 255})}));
        h.hostTelegram(macro(22, {command(cmd::InputField, {14, u"PASSWORD:"_s}), command(37)}));
    }
};

} // namespace

TEST_F(HandheldTest, StoresListsWithTitlesRowsAndLinksAndShowsThemFromAMacro)
{
    update(t);
    ASSERT_EQ(t.lists().size(), 2);
    const Handheld::StoredList &came = t.lists()[u"CAME"_s];
    EXPECT_EQ(came.title, u"CAMERIERI");
    ASSERT_EQ(came.rows.size(), 2);
    EXPECT_EQ(came.rows[1].text, u"Luca");
    const Handheld::Row &primi = t.lists()[u"MENU"_s].rows.at(0);
    EXPECT_EQ(primi.text, u"Primi");
    EXPECT_EQ(primi.linkType, 4);
    EXPECT_EQ(primi.linkTarget, u"P1  ");

    // Calling macro 21 runs its ShowList of CAME, so the screen shows the stored rows without the
    // title.
    t.hostTelegram(screen({command(cmd::CallMacro, {21})}));
    ASSERT_TRUE(t.screen().shownList());
    EXPECT_EQ(t.screen().shownList()->id, u"CAME");
    EXPECT_EQ(t.screen().shownList()->rows, (QStringList{u"Mario"_s, u"Luca"_s}));
    EXPECT_EQ(t.macrosRun(), QList<int>{21});
    // The four telegrams of one download count as a single update.
    EXPECT_EQ(t.updates(), 1);
}

TEST_F(HandheldTest, ARowWithAListLinkOpensThatListWithoutATelegram)
{
    update(t);
    // A run-time list named like the MENU row's link target. Its text starts with "\r", so "PRIMI"
    // is the title and only "Lasagne" becomes a row, as the checks below show.
    t.hostTelegram(screen({command(cmd::BeginRuntimeList, {u"P1  "_s}),
                           command(cmd::PrintText, {u"\rPRIMI"_s}), command(cmd::PrintText, {u"\rLasagne"_s}),
                           command(cmd::EndList), command(cmd::ShowList, {u"MENU"_s, 1, 0, u""_s})}));
    // openLinkedList looks up a row of the shown MENU list by its text; there is no row "Secondi",
    // so it returns false.
    EXPECT_FALSE(t.openLinkedList(u"Secondi"_s));
    ASSERT_TRUE(t.openLinkedList(u"Primi"_s));
    ASSERT_TRUE(t.screen().shownList());
    EXPECT_EQ(t.screen().shownList()->id, u"P1  ");
    EXPECT_EQ(t.screen().shownList()->rows, QStringList{u"Lasagne"_s});
    // Rows without a link open nothing.
    EXPECT_FALSE(t.openLinkedList(u"Lasagne"_s));
    // Following a link stays on the terminal: nothing went to the host.
    EXPECT_TRUE(sent.telegrams.isEmpty());
}

TEST_F(HandheldTest, DrawsTextInWindowsAndKeepsOverlaysUntilAnswered)
{
    // Window 0 covers the full 160 by 160 area. GotoXY {1, 3} starts the text at column 1 of row
    // 3, hence the leading space checked below.
    t.hostTelegram(screen({command(cmd::DefineWindow, {0, 0, 0, 160, 160}), command(cmd::ClearWindow),
                           command(cmd::SetTextStyle, {65, 65, 0}), command(cmd::GotoXY, {1, 3}),
                           command(cmd::PrintText, {u"AGGIORNAMENTO DATI"_s}),
                           // a window lower down: its row 0 is screen row 13
                           command(cmd::DefineWindow, {2, 0, 132, 160, 28}), command(cmd::GotoXY, {0, 0}),
                           command(cmd::PrintText, {u"un testo troppo lungo per la riga"_s}),
                           command(cmd::MessageBox, {68, u"ERRORE"_s, u"Tavolo errato o inesistente!"_s})}));
    const HandheldScreen &s = t.screen();
    EXPECT_EQ(s.line(3), u" AGGIORNAMENTO DATI");
    EXPECT_EQ(s.styleAt(1, 3), 65);
    // Exactly 20 characters survive: "un testo troppo lung" is 20 long.
    EXPECT_EQ(s.line(13), u"un testo troppo lung") << "clipped at the window's right edge";
    ASSERT_TRUE(s.messageBox());
    EXPECT_TRUE(s.shows(u"inesistente"_s));

    // Answering removes the overlay and sends one telegram, compared byte for byte.
    ASSERT_TRUE(t.answerMessageBox(true));
    EXPECT_FALSE(t.screen().messageBox());
    EXPECT_EQ(sent.telegrams.last(), QByteArray::fromHex("010021"
                                                         "00"
                                                         "fb01"));

    // Redefining and clearing window 0 blanks row 3 again.
    t.hostTelegram(screen({command(cmd::DefineWindow, {0, 0, 0, 160, 160}), command(cmd::ClearWindow)}));
    EXPECT_EQ(t.screen().line(3), u"");
}

TEST_F(HandheldTest, ChecksumsFollowTheStoredContentOnly)
{
    // Both extra terminals share one recorder; their telegrams are not checked.
    Sent otherSent;
    Handheld same(2, otherSent.sender());
    Handheld changed(3, otherSent.sender());
    EXPECT_EQ(t.listChecksum(), 0) << "nothing stored";
    EXPECT_EQ(t.macroChecksum(), 0);
    update(t);
    update(same);
    update(changed, u"Luigi"_s);
    EXPECT_NE(t.listChecksum(), 0);
    // Terminals 1 and 2 get identical content, so the terminal number takes no part in the
    // checksum.
    EXPECT_EQ(same.listChecksum(), t.listChecksum())
        << "the same content gives the same checksum on any terminal";
    EXPECT_EQ(same.macroChecksum(), t.macroChecksum());
    EXPECT_NE(changed.listChecksum(), t.listChecksum());
    EXPECT_EQ(changed.macroChecksum(), t.macroChecksum()) << "a list change leaves the macros' checksum";

    const quint16 before = t.listChecksum();
    // Calling a macro and printing change only the screen.
    t.hostTelegram(screen(
        {command(cmd::CallMacro, {21}), command(cmd::GotoXY, {0, 0}), command(cmd::PrintText, {u"x"_s})}));
    EXPECT_EQ(t.listChecksum(), before) << "showing lists and drawing change no checksum";
    // Repeating 168 with argument 2 clears the macros, and an empty set checksums to 0 again.
    t.hostTelegram(screen({command(168, {2})}));
    EXPECT_EQ(t.macroChecksum(), 0) << "the macros were dropped";
}

TEST_F(HandheldTest, PowerOnAndStatusCarryTheChecksumsWhereTheHostReadsThem)
{
    update(t);
    ASSERT_TRUE(t.powerOn(true));
    const QByteArray on = sent.telegrams.last();
    ASSERT_EQ(on.size(), 11);
    // Index 2 holds 48 for power-on. The messages count positions from 1, so index 5 is position
    // 6.
    EXPECT_EQ(quint8(on[2]), 48);
    EXPECT_EQ(quint8(on[5]) & 1, 1) << "card reader at position 6";
    // Checksums go low byte first: index 6 is the low byte, index 7 the high byte.
    EXPECT_EQ(quint8(on[7]) * 256 + quint8(on[6]), t.listChecksum()) << "positions 7 and 8";
    EXPECT_EQ(quint8(on[10]) * 256 + quint8(on[9]), t.macroChecksum()) << "positions 10 and 11";

    // The end of an update makes the terminal report its checksums by itself.
    t.hostTelegram(screen({command(157, {0})}));
    // The status is not sent inside hostTelegram; it goes out only once pending events run.
    QCoreApplication::processEvents();
    const QByteArray status = sent.telegrams.last();
    // The status is 12 bytes, with 145 at index 2 and 5 at index 3. Its checksums sit one byte
    // later than in the power-on telegram.
    ASSERT_EQ(status.size(), 12);
    EXPECT_EQ(quint8(status[2]), 145);
    EXPECT_EQ(quint8(status[3]), 5);
    EXPECT_EQ(quint8(status[8]) * 256 + quint8(status[7]), t.listChecksum()) << "positions 8 and 9";
    EXPECT_EQ(quint8(status[11]) * 256 + quint8(status[10]), t.macroChecksum()) << "positions 11 and 12";
}

TEST_F(HandheldTest, ListChoicesAndTypedNumbersReadBackByTheHostsReaders)
{
    struct Case
    {
        // Each case pairs a chosen row with what the host's reader returns for the resulting
        // telegram.
        quint16 row;
        qint32 read;
    };
    // The driver is only handed to ParseQvoNumber.
    RecordingDriver driver;
    // 254 and 300 lie on either side of 255 and both read back whole; 0xFFFF reads as kListClosed.
    for (const Case c : {Case{1, 1}, Case{254, 254}, Case{300, 300}, Case{0xFFFF, kListClosed}}) {
        t.chooseRow(c.row);
        EXPECT_EQ(wire::listSelection(sent.telegrams.last()), c.read) << c.row;
    }
    t.type("12,5");
    // The typed "12,5" keeps its comma when parsed back.
    EXPECT_EQ(ParseQvoNumber(driver, sent.telegrams.last(), 1, false, u"-"_s), u"12,5");
    t.type("99", true);
    // With type's second argument true, the entry reads back as the "-" passed to the parser.
    EXPECT_EQ(ParseQvoNumber(driver, sent.telegrams.last(), 1, false, u"-"_s), u"-") << "cancelled";
}

TEST_F(HandheldTest, LongSelectionsGoInSegmentsEachAfterTheHostsGoAhead)
{
    QList<telegram::Pair> pairs;
    // 70 pairs of 2 bytes each give the 140 bytes summed below.
    for (int i = 1; i <= 70; ++i)
        pairs.append(telegram::orderRow(quint16(i)));
    // Only the first segment goes out at once; the other two wait in pendingSegments.
    ASSERT_TRUE(t.sendPairs(pairs));
    ASSERT_EQ(sent.telegrams.size(), 1);
    EXPECT_EQ(quint8(sent.telegrams[0].back()), 246) << "more follow";
    EXPECT_EQ(t.pendingSegments(), 2);

    // Command 37 without the arguments 255, 255, 0 is no go-ahead, so nothing is sent.
    t.hostTelegram(screen({command(37)})); // not the go-ahead
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.telegrams.size(), 1);
    for (int expected = 2; expected <= 3; ++expected) {
        // Each go-ahead releases exactly one segment, so the count grows by one per pass.
        t.hostTelegram(screen({command(37, {255, 255, 0})}));
        QCoreApplication::processEvents();
        ASSERT_EQ(sent.telegrams.size(), expected);
    }
    EXPECT_NE(quint8(sent.telegrams[2].back()), 246) << "the last segment is final";
    QByteArray all;
    for (const QByteArray &s : sent.telegrams)
        all += s.mid(4, (s.size() - 4) & ~1);
    EXPECT_EQ(all.size(), 140);
    // The last pair is orderRow(70): 254 then 70.
    EXPECT_EQ(quint8(all[138]), 254);
    EXPECT_EQ(quint8(all[139]), 70);
}

TEST_F(HandheldTest, ASwitchedOffTerminalRunsNothingAndIsReportedUnreachable)
{
    int unreachable = 0;
    QObject::connect(&t, &Handheld::unreachable, [&] { ++unreachable; });
    t.hostTelegram(screen({command(cmd::PrintText, {u"prima"_s})}));
    t.powerOff();
    t.hostTelegram(screen({command(cmd::PrintText, {u"dopo"_s})}));
    // Only the telegram sent while off is reported, and it is not run.
    EXPECT_EQ(unreachable, 1);
    EXPECT_FALSE(t.screen().shows(u"dopo"_s));
    // Only the telegram received while on counts as a reply.
    EXPECT_EQ(t.repliesReceived(), 1);
    t.powerOn(false);
    // After powering on again, telegrams run and no further unreachable signal comes.
    t.hostTelegram(screen({command(cmd::PrintText, {u"di nuovo"_s})}));
    EXPECT_EQ(unreachable, 1);
    EXPECT_TRUE(t.screen().shows(u"di nuovo"_s));
}

TEST_F(HandheldTest, TheOtherTelegramsOfAWaiter)
{
    t.readTransponder(128, "0012345678");
    // The head, then 128 as one byte, then the code's characters unchanged.
    EXPECT_EQ(sent.telegrams.last(), QByteArray::fromHex("010022"
                                                         "80") +
                                         "0012345678");
    t.printerResult(0xFE01);
    const QByteArray bt = sent.telegrams.last();
    EXPECT_EQ(quint8(bt[2]), 36);
    // 0xFE01 lands with its high byte at index 9 and its low byte at index 8.
    EXPECT_NE(quint8(bt[6]), 0) << "position 7: an error";
    EXPECT_EQ(quint8(bt[9]), 0xFE);
    EXPECT_EQ(quint8(bt[8]), 0x01);

    sent.telegrams.clear();
    QByteArray drawing(450, 'x');
    t.sendFax(drawing);
    // 450 bytes take three segments; decoding each in turn and joining them gives the drawing
    // back.
    ASSERT_EQ(sent.telegrams.size(), 3);
    QByteArray payload;
    for (const QByteArray &s : sent.telegrams) {
        payload += DecodeFax(s);
        const bool last = &s == &sent.telegrams.last();
        EXPECT_EQ(s[6] == s[7], last) << "positions 7 and 8 differ while segments follow";
    }
    EXPECT_EQ(payload, drawing);

    sent.telegrams.clear();
    t.sendPairs({telegram::scancodeKey(12), telegram::touchArea(54)});
    t.sendPairs(telegram::stroke(2, 4));
    // Each sendPairs call makes one telegram. The first call carries two pairs, and stroke(2, 4)
    // alone yields two pairs.
    EXPECT_EQ(sent.telegrams[0], QByteArray::fromHex("010021"
                                                     "00"
                                                     "f80c"
                                                     "fd36"));
    EXPECT_EQ(sent.telegrams[1], QByteArray::fromHex("010021"
                                                     "00"
                                                     "f93e"
                                                     "f904"));
}

TEST_F(HandheldTest, AStoreIsWrittenAfterABurstOfTelegramsNotOnTheirPath)
{
    // Each write waits for the disk: a base station whose handhelds wrote on every telegram of a
    // list download answered the host too late and lost its line.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"T1.store"_s);
    Handheld live(1, sent.sender());
    live.keepStoreIn(file);
    update(live);
    // The download itself writes nothing; the store appears only after a delay.
    EXPECT_FALSE(QFile::exists(file)) << "written while the telegrams were run";
    // Polls for up to ten times the delay. If the file never appears, the comparisons below fail.
    QDeadlineTimer deadline(Handheld::kStoreDelayMs * 10);
    while (!QFile::exists(file) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // A second terminal 1 on the same file loads lists and macros equal to the first's.
    Handheld restarted(1, sent.sender());
    restarted.keepStoreIn(file);
    EXPECT_TRUE(restarted.storeError().isEmpty()) << restarted.storeError().toStdString();
    EXPECT_EQ(restarted.lists(), live.lists());
    EXPECT_EQ(restarted.macros(), live.macros());
}

TEST_F(HandheldTest, AStoreThatCouldNotBeWrittenIsWrittenLater)
{
    // Its folder is missing at the first write (a disk not yet mounted): the content that did not
    // reach the disk is written at the next try, the one a program makes when it stops.
    QTemporaryDir dir;
    // The folder "later" does not exist yet.
    const QString file = dir.filePath(u"later/T1.store"_s);
    Handheld live(1, sent.sender());
    live.keepStoreIn(file);
    update(live);
    // The write fails and the reason is kept in storeError.
    EXPECT_FALSE(live.saveStore());
    EXPECT_FALSE(live.storeError().isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"later"_s));
    // Once the folder exists, the same content is written at the next try.
    EXPECT_TRUE(live.saveStore()) << live.storeError().toStdString();
    Handheld restarted(1, sent.sender());
    restarted.keepStoreIn(file);
    EXPECT_TRUE(restarted.storeError().isEmpty()) << restarted.storeError().toStdString();
    EXPECT_EQ(restarted.macros(), live.macros());
    // Non-empty macros rule out two empty stores comparing equal.
    EXPECT_FALSE(restarted.macros().isEmpty());
}

TEST_F(HandheldTest, AStoreOnDiskGivesARestartedTerminalItsContentAndChecksums)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"T1.store"_s);
    {
        // Nothing in this block waits for the store delay, so leaving the block is what puts
        // first's content on disk.
        Handheld first(1, sent.sender());
        first.keepStoreIn(file);
        update(first);
        // Run-time list RIEP exists only in first.
        first.hostTelegram(screen({command(cmd::BeginRuntimeList, {u"RIEP"_s}),
                                   command(cmd::PrintText, {u"R\rx\r"_s}), command(cmd::EndList)}));
        // t gets the same download without RIEP and serves as the expected content.
        update(t);
    }
    Handheld restarted(1, sent.sender());
    restarted.keepStoreIn(file);
    EXPECT_TRUE(restarted.storeError().isEmpty()) << restarted.storeError().toStdString();
    EXPECT_EQ(restarted.lists(), t.lists()) << "run-time lists are not stored";
    EXPECT_EQ(restarted.macros(), t.macros());
    EXPECT_EQ(restarted.listChecksum(), t.listChecksum());
    EXPECT_EQ(restarted.macroChecksum(), t.macroChecksum());
    // Restored macros run as before: macro 21 shows the restored CAME rows.
    restarted.hostTelegram(screen({command(cmd::CallMacro, {21})}));
    EXPECT_EQ(restarted.screen().shownList()->rows, (QStringList{u"Mario"_s, u"Luca"_s}));

    // A damaged store is reported and the terminal starts empty (the host then updates it).
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // Truncating the file to half its size damages the store.
    damaged.resize(damaged.size() / 2);
    damaged.close();
    Handheld afterDamage(1, sent.sender());
    afterDamage.keepStoreIn(file);
    EXPECT_FALSE(afterDamage.storeError().isEmpty());
    // The damaged load leaves the terminal empty, so both checksums are 0.
    EXPECT_EQ(afterDamage.listChecksum(), 0);
    EXPECT_EQ(afterDamage.macroChecksum(), 0);
}
