/*
 * Tests Logger's two outputs. The window log stamps each entry with the time, ends it with a blank
 * line, and keeps the newest entries first up to a cap. The disk log writes CRLF lines, optionally
 * time-stamped or as a hex dump. Disk lines added while the event loop runs wait for a timer or a
 * full buffer, and are written when the logger is destroyed, flushed or switched off. The tests
 * also cover removing the file, the size caption, and open and write failures reported to the view
 * once. Every stamp comes from the manual clock, so expected text is fixed.
 */
#include "log/Logger.h"

#include "FakeOperatorUi.h"
#include "ManualClock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

class LoggerTest : public ::testing::Test
{
protected:
    QByteArray fileBytes() const
    {
        QFile f(log.diskLogPath());
        // A missing file and an empty one both read as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs `body` inside a running event loop, as the host's telegrams are handled, then lets the
    // loop run until `done` holds (at most a few seconds); false if it never did.
    static bool inEventLoop(const std::function<void()> &body, const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        // The deadline bounds the wait at five seconds, so a condition that never holds fails the
        // test instead of hanging it.
        const QDeadlineTimer deadline(5000);
        poll.callOnTimeout(&loop, [&] {
            if (done() || deadline.hasExpired())
                loop.quit();
        });
        // body runs from a zero timer so that it executes inside exec, where the logger's timer
        // can fire afterwards.
        QTimer::singleShot(0, &loop, [&] {
            body();
            // Polling starts only after body, so done is first checked once all its lines are
            // queued.
            poll.start(10);
        });
        loop.exec();
        return done();
    }

    QTemporaryDir dir;
    test::ManualClock clock; // 14/03 12:30.05
    test::FakeOperatorUi ui;
    Logger log{clock, dir.path()};
    // Disk logging stays off here; tests that need it turn it on themselves.
    void SetUp() override { log.setView(&ui); }
};

// Lines numbered 0..count-1 as the disk log holds them, without time stamps.
QByteArray numberedLines(int from, int count)
{
    // For example, numberedLines(100, 2) gives "riga 100\r\nriga 101\r\n".
    QByteArray bytes;
    for (int i = from; i < from + count; ++i)
        bytes += "riga " + QByteArray::number(i) + "\r\n";
    return bytes;
}

TEST_F(LoggerTest, WindowEntryCarriesTimeAndEmptyLineSeparator)
{
    const struct
    {
        QString text, entry;
    } cases[] = {
        {u"Connesso"_s, u"12:30.05 - Connesso\r\n\r\n"_s},
        {QString(), u"12:30.05 - \r\n\r\n"_s},
        {u"riga\r\ndue"_s, u"12:30.05 - riga\r\ndue\r\n\r\n"_s},
    };
    for (const auto &c : cases) {
        test::FakeOperatorUi view;
        // A fresh view for each case, so its single entry belongs to that case;
        // windowEntries().front() is the newest entry.
        log.setView(&view);
        log.AddLog(c.text);
        ASSERT_EQ(view.logEntries.size(), 1);
        EXPECT_EQ(view.logEntries[0], c.entry);
        EXPECT_EQ(log.windowEntries().front(), c.entry);
    }
}

TEST_F(LoggerTest, WindowLogKeepsNewestEntriesFirstUpToItsCap)
{
    // Seven entries past the cap: entries 0 to 6 are dropped, so the oldest one kept is 7.
    const int total = Logger::kWindowLogCap + 7;
    for (int i = 0; i < total; ++i) {
        // Each entry gets its own second from midnight, so the stamps differ.
        clock.set(QDateTime(QDate(2026, 3, 14), QTime(0, 0).addSecs(i)));
        log.AddLog(QString::number(i));
    }
    const auto &entries = log.windowEntries();
    ASSERT_EQ(entries.size(), std::size_t(Logger::kWindowLogCap));
    EXPECT_TRUE(entries.front().endsWith(u" - "_s + QString::number(total - 1) + u"\r\n\r\n"_s));
    EXPECT_TRUE(entries.back().endsWith(u" - 7\r\n\r\n"_s));
    EXPECT_EQ(ui.logEntries.size(), total); // the view is told of every entry and drops its own
}

TEST(DiskLogLine, PlainTextAndHexDump)
{
    const struct
    {
        QString text;
        bool hex;
        QString line;
    } cases[] = {
        {u"abc"_s, false, u"abc"_s},
        {u"a"_s + QChar(0x80) + u"b"_s, false, u"a?b"_s},
        {QString(QChar(0x0180)), false, QString(QChar(0x013F))}, // only the low byte changes
        {u"€ è"_s, false, u"€ è"_s},                             // U+20AC: low byte 0xAC
        {u"abc"_s, true, u"(3 bytes)  61 62 63"_s},
        {QString(), true, u"(0 bytes) "_s},
        {u"\n"_s + QChar(0xFF) + u"é"_s, true, u"(3 bytes)  0A FF E9"_s},
        {u"€"_s, true, u"(1 bytes)  3F"_s}, // beyond 8 bits: "?"
    };
    // U+0180 has low byte 0x80 and becomes U+013F, while U+20AC (low byte 0xAC) passes unchanged.
    // In hex mode each character is one byte: "é" gives E9 and "€" gives 3F. The count comes first
    // and the bytes follow after two spaces; an empty text ends after one space.
    for (const auto &c : cases)
        EXPECT_EQ(diskLogLine(c.text, c.hex), c.line) << c.text.toStdString();
}

TEST_F(LoggerTest, DiskLogIsUtf8WithCrLfAndOptionalTimeStamp)
{
    // With the disk log off, lines are dropped, both before it is turned on and after it is turned
    // off.
    log.AddDiskLog(u"prima di accenderlo"_s);
    ASSERT_TRUE(log.SetDiskLog(true));
    EXPECT_TRUE(log.DiskLog());
    log.AddDiskLog(u"perché"_s);
    // The second argument false leaves out the time stamp and the third, true, asks for the hex
    // dump; the default adds a stamp, as the line above shows.
    log.AddDiskLog(u"ab"_s, false, true);
    log.AddDiskLog(u"x"_s + QChar(0x80), false, false);
    // AddLog also writes to disk, with a stamp and a "(MainLog) " prefix, where U+0080 becomes
    // "?".
    log.AddLog(u"Connesso"_s + QChar(0x80));
    log.SetDiskLog(false);
    log.AddDiskLog(u"dopo averlo spento"_s);

    EXPECT_EQ(fileBytes(), QByteArray("14/03 12:30.05 - perch\xC3\xA9\r\n"
                                      "(2 bytes)  61 62\r\n"
                                      "x?\r\n"
                                      "14/03 12:30.05 - (MainLog) Connesso?\r\n"));
    // The window keeps the character the disk log cannot.
    EXPECT_EQ(ui.logEntries.back(), u"12:30.05 - Connesso"_s + QChar(0x80) + u"\r\n\r\n"_s);
}

TEST_F(LoggerTest, TimeStampFollowsTheClockAcrossSecondsAndDays)
{
    ASSERT_TRUE(log.SetDiskLog(true));
    // The milliseconds are cut off, not rounded: 12:30:05.999 still reads 12:30.05. The year is
    // not written.
    const QDateTime times[] = {
        QDateTime(QDate(2026, 3, 14), QTime(12, 30, 5)),
        QDateTime(QDate(2026, 3, 14), QTime(12, 30, 5, 999)),
        QDateTime(QDate(2026, 3, 14), QTime(12, 30, 6)),
        QDateTime(QDate(2026, 3, 15), QTime(12, 30, 6)),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59, 500)),
    };
    for (const QDateTime &t : times) {
        clock.set(t);
        log.AddDiskLog(u"x"_s);
    }
    EXPECT_EQ(fileBytes(), QByteArray("14/03 12:30.05 - x\r\n"
                                      "14/03 12:30.05 - x\r\n"
                                      "14/03 12:30.06 - x\r\n"
                                      "15/03 12:30.06 - x\r\n"
                                      "01/01 00:00.00 - x\r\n"
                                      "31/12 23:59.59 - x\r\n"));
}

TEST_F(LoggerTest, LinesOfTheEventLoopReachTheFileInOrderOnTheTimer)
{
    ASSERT_TRUE(log.SetDiskLog(true));
    QByteArray onTheCallersPath = "not read";
    const QByteArray expected = numberedLines(0, 500);
    EXPECT_TRUE(inEventLoop(
        [&] {
            for (int i = 0; i < 500; ++i)
                log.AddDiskLog(u"riga %1"_s.arg(i), false);
            // Read while still inside the loop's callback: the file is empty because the lines
            // wait for the timer.
            onTheCallersPath = fileBytes();
        },
        [&] { return fileBytes() == expected; }))
        << fileBytes().right(200).toStdString();
    EXPECT_EQ(onTheCallersPath, QByteArray()) << "the lines wait for the timer";
}

TEST_F(LoggerTest, ABurstIsWrittenOnceItFillsTheBufferAndTheRestOnTheTimer)
{
    ASSERT_TRUE(log.SetDiskLog(true));
    const QString text(1000, u'x');
    // Each line is 1002 bytes (1000 characters plus CRLF), so the burst is about three times the
    // write threshold.
    const int lines = 3 * Logger::kWriteAtBytes / 1000;
    qint64 writtenDuringTheBurst = 0;
    const auto wanted = [&] { return fileBytes().size() == lines * (text.size() + 2); };
    EXPECT_TRUE(inEventLoop(
        [&] {
            for (int i = 0; i < lines; ++i)
                log.AddDiskLog(text, false);
            writtenDuringTheBurst = fileBytes().size();
        },
        wanted));
    // At least two thresholds' worth is already on disk during the burst, so a full buffer is
    // written at once instead of waiting for the timer.
    EXPECT_GE(writtenDuringTheBurst, 2 * Logger::kWriteAtBytes) << "memory stays bounded";
}

TEST_F(LoggerTest, KeptLinesAreWrittenWhenTheLogStopsOrSwitchesOff)
{
    const struct
    {
        const char *how;
        std::function<void(std::unique_ptr<Logger> &)> stop;
    } cases[] = {
        {"destroyed (normal stop)", [](std::unique_ptr<Logger> &l) { l.reset(); }},
        {"flushed (fatal error)", [](std::unique_ptr<Logger> &l) { l->flush(); }},
        {"switched off", [](std::unique_ptr<Logger> &l) { l->SetDiskLog(false); }},
    };
    // All loggers share the folder and the file, so each case adds the next 100 numbers after what
    // earlier cases left, which before captures.
    int from = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto logger = std::make_unique<Logger>(clock, dir.path());
        ASSERT_TRUE(logger->SetDiskLog(true));
        const QByteArray before = fileBytes();
        QByteArray afterStop;
        inEventLoop(
            [&] {
                for (int i = from; i < from + 100; ++i)
                    logger->AddDiskLog(u"riga %1"_s.arg(i), false);
                // stop runs inside the same callback, before the timer can fire, so the lines are
                // on the file only because stopping wrote them.
                c.stop(logger);
                afterStop = fileBytes();
            },
            [] { return true; });
        EXPECT_EQ(afterStop, before + numberedLines(from, 100));
        from += 100;
    }
}

TEST_F(LoggerTest, SwitchingOnAgainAppendsToTheSameFile)
{
    log.SetDiskLog(true);
    log.AddDiskLog(u"uno"_s, false);
    log.SetDiskLog(false);
    log.SetDiskLog(true);
    log.AddDiskLog(u"due"_s, false);
    // Switching on again appends to the file instead of truncating it.
    EXPECT_EQ(fileBytes(), QByteArray("uno\r\ndue\r\n"));
}

TEST_F(LoggerTest, RemovingWhileOnGoesOnInANewEmptyFile)
{
    log.SetDiskLog(true);
    log.AddDiskLog(u"vecchia riga"_s, false);
    // The old file is made read-only, yet removal still leaves a new empty file that accepts
    // writes and reports nothing.
    QFile::setPermissions(log.diskLogPath(), QFileDevice::ReadOwner);
    log.RemoveDiskLog();
    EXPECT_TRUE(log.DiskLog());
    EXPECT_EQ(fileBytes(), QByteArray());
    EXPECT_EQ(log.SizeCaption(), u"Log dettagliato su disco (dimensioni: 0 KB)"_s);
    log.AddDiskLog(u"nuova riga"_s, false);
    EXPECT_EQ(fileBytes(), QByteArray("nuova riga\r\n"));
    EXPECT_TRUE(ui.logEntries.isEmpty());
}

TEST_F(LoggerTest, RemovingWhileOffDeletesTheFileOnly)
{
    log.SetDiskLog(true);
    log.AddDiskLog(u"riga"_s);
    log.SetDiskLog(false);
    log.RemoveDiskLog();
    EXPECT_FALSE(log.DiskLog());
    EXPECT_FALSE(QFile::exists(log.diskLogPath()));
    log.RemoveDiskLog(); // nothing to delete: no effect, no report
    EXPECT_TRUE(ui.logEntries.isEmpty());
}

TEST_F(LoggerTest, SizeCaptionCountsWholeKilobytesGroupedByThousands)
{
    EXPECT_EQ(log.SizeCaption(), u"Log dettagliato su disco (dimensioni: 0 KB)"_s);
    const struct
    {
        qint64 bytes;
        QString kb;
    } cases[] = {
        {0, u"0"_s},
        {1023, u"0"_s},
        {1024, u"1"_s},
        {999 * 1024 + 1023, u"999"_s},
        {1234 * 1024 + 5, u"1.234"_s},
        {1234567LL * 1024, u"1.234.567"_s},
    };
    for (const auto &c : cases) {
        QFile f(log.diskLogPath());
        // The file is sized directly, so the caption reads the size on disk, not a count of what
        // the logger wrote.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(c.bytes));
        f.close();
        EXPECT_EQ(log.SizeCaption(), u"Log dettagliato su disco (dimensioni: "_s + c.kb + u" KB)"_s)
            << c.bytes;
    }
}

TEST(LoggerFolder, EmptyFolderMeansTheCurrentOne)
{
    test::ManualClock clock;
    // An empty folder means the current directory, with the file named QvoHost.log.
    Logger log(clock, QString());
    EXPECT_EQ(QFileInfo(log.diskLogPath()).absoluteFilePath(),
              QDir::current().absoluteFilePath(u"QvoHost.log"_s));
}

TEST_F(LoggerTest, FolderThatCannotBeOpenedIsReportedOnceAndLoggingStaysOff)
{
    // The folder does not exist, and SetDiskLog fails instead of creating it.
    Logger bad(clock, dir.filePath(u"manca/ancora"_s));
    bad.setView(&ui);
    EXPECT_FALSE(bad.SetDiskLog(true));
    // The second failure is not reported again: the view holds one error entry, then the window
    // line.
    EXPECT_FALSE(bad.SetDiskLog(true));
    EXPECT_FALSE(bad.DiskLog());
    bad.AddLog(u"si continua"_s);
    ASSERT_EQ(ui.logEntries.size(), 2);
    EXPECT_TRUE(ui.logEntries[0].contains(u"Errore di apertura del log su disco"_s))
        << ui.logEntries[0].toStdString();
    EXPECT_TRUE(ui.logEntries[1].endsWith(u"si continua\r\n\r\n"_s));
}

TEST_F(LoggerTest, FileThatCannotBeWrittenIsReportedOnceAndCallersGoOn)
{
    // /dev/full accepts the open but fails every write. Two disk lines and the window's disk copy
    // all fail, yet only one error is reported and the callers go on.
    ASSERT_TRUE(QFile::link(u"/dev/full"_s, log.diskLogPath()));
    ASSERT_TRUE(log.SetDiskLog(true));
    log.AddDiskLog(u"uno"_s);
    log.AddDiskLog(u"due"_s);
    log.AddLog(u"tre"_s);
    ASSERT_EQ(ui.logEntries.size(), 2);
    EXPECT_TRUE(ui.logEntries[0].contains(u"Errore di scrittura del log su disco"_s))
        << ui.logEntries[0].toStdString();
    EXPECT_TRUE(ui.logEntries[1].endsWith(u"tre\r\n\r\n"_s));
}

} // namespace
} // namespace quarvo
