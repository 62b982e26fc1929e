/*
 * Tests how ErrorReport handles a fault. It writes an ERRORE line to the disk log and shows the
 * operator window. It then asks whether to close, with No as the default, and on Yes runs the
 * shutdown callback between a "Chiusura" and a "Chiuso" line. The fixture joins a Logger, set on a
 * temporary folder and a manual clock, to a fake operator UI, and turns the disk log on in SetUp
 * so each test can read the file back through diskLines. The shutdown callback counts its calls
 * and writes its own line, so its place among the closing lines can be checked.
 */
#include "log/ErrorReport.h"

#include "common/QvoError.h"
#include "log/Logger.h"

#include "FakeOperatorUi.h"
#include "ManualClock.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

class ErrorReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log.setView(&ui);
        // Asserted because with the disk log off diskLines returns an empty list, and every file
        // check below would then fail for the wrong reason.
        ASSERT_TRUE(log.SetDiskLog(true));
    }
    QStringList diskLines() const
    {
        QFile f(log.diskLogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The file ends with CRLF, so splitting leaves one empty last element that removeLast
        // drops: "a\r\nb\r\n" gives ["a", "b", ""] and then ["a", "b"]. An empty file gives [""]
        // and then an empty list.
        QStringList lines = QString::fromUtf8(f.readAll()).split(u"\r\n"_s);
        lines.removeLast();
        return lines;
    }

    QTemporaryDir dir;
    test::ManualClock clock;
    test::FakeOperatorUi ui;
    // Members are built in declaration order, so log must come after dir and clock, and report
    // after log and ui, because each takes the ones above it.
    Logger log{clock, dir.path()};
    int shutdowns = 0;
    ErrorReport report{log, ui, [this] {
                           ++shutdowns;
                           // Writing a line here shows where the shutdown runs among the closing
                           // lines in the file.
                           log.AddDiskLog(u"statistiche"_s);
                       }};
};

TEST_F(ErrorReportTest, LogsShowsTheWindowAndAsksWithNoAsSafeDefault)
{
    // A false result means the program is not being closed; with no answer queued for the fake
    // window, nothing is shut down.
    EXPECT_FALSE(report.GestisciErrore(u"formMain.EstraiTavolo(12)"_s, 13, u"Tipo non corrispondente"_s));

    // The line reads "dd/MM hh:mm.ss - ERRORE [where]: number - text", with the manual clock's
    // fixed time.
    EXPECT_EQ(
        diskLines(),
        QStringList{u"14/03 12:30.05 - ERRORE [formMain.EstraiTavolo(12)]: 13 - Tipo non corrispondente"_s});
    EXPECT_EQ(ui.showCalls, 1);
    ASSERT_EQ(ui.questions.size(), 1u);
    const auto &q = ui.questions[0];
    EXPECT_EQ(q.title, u"ERRORE!"_s);
    EXPECT_EQ(q.text,
              u"Si è verificato un errore (13 - Tipo non corrispondente): si consiglia di chiudere e "
              u"riavviare il programma, in caso contrario potrebbero verificarsi comportamenti anomali. "
              u"Si desidera chiuderlo ora?"_s);
    EXPECT_EQ(q.icon, OperatorUi::Icon::Critical);
    // safeDefault false makes No the default answer, so pressing Enter does not close the program.
    EXPECT_FALSE(q.safeDefault);
    EXPECT_EQ(shutdowns, 0);
}

TEST_F(ErrorReportTest, YesRunsTheShutdownBetweenItsTwoLines)
{
    ui.answers = {true};
    // A negative error number is written with its sign, as it was given.
    EXPECT_TRUE(report.GestisciErrore(u"CQvo.ApriTavolo()"_s, -2147467259, u"Errore"_s));
    EXPECT_EQ(shutdowns, 1);
    // The shutdown's own line comes between "Chiusura" and "Chiuso", so the callback runs after
    // the first closing line and before the second.
    EXPECT_EQ(diskLines(),
              (QStringList{u"14/03 12:30.05 - ERRORE [CQvo.ApriTavolo()]: -2147467259 - Errore"_s,
                           u"14/03 12:30.05 - Chiusura QuarvoHost"_s, u"14/03 12:30.05 - statistiche"_s,
                           u"14/03 12:30.05 - Chiuso QuarvoHost"_s}));
}

TEST_F(ErrorReportTest, AFailingShutdownDoesNotEscape)
{
    // This local report throws from its shutdown; GestisciErrore must catch it and show it in the
    // window instead of passing it to the caller.
    ErrorReport failing(log, ui, [] { throw QvoError(91, u"Oggetto non impostato"_s); });
    ui.answers = {true};
    EXPECT_NO_THROW(failing.GestisciErrore(u"formMain.Form_Unload()"_s, 5, u"x"_s));
    ASSERT_FALSE(ui.logEntries.isEmpty());
    EXPECT_TRUE(ui.logEntries.back().contains(u"91 - Oggetto non impostato"_s));
}

TEST_F(ErrorReportTest, TheCaughtExceptionGivesNumberAndText)
{
    // A QvoError keeps its own number and text. std::bad_alloc maps to 7. Another std::exception
    // maps to 51 with its what() text, and any other thrown value maps to 51 with no detail.
    const struct
    {
        std::function<void()> fault;
        QString line;
    } cases[] = {
        {[] { throw QvoError(515, u"testo"_s); }, u"ERRORE [m.r()]: 515 - testo"_s},
        {[] { throw std::bad_alloc(); }, u"ERRORE [m.r()]: 7 - Memoria esaurita"_s},
        {[] { throw std::runtime_error("rotto"); }, u"ERRORE [m.r()]: 51 - Errore interno: rotto"_s},
        {[] { throw 42; }, u"ERRORE [m.r()]: 51 - Errore interno"_s},
    };
    for (const auto &c : cases) {
        // Removing while the log is on empties the file, so each case is checked against exactly
        // one line.
        log.RemoveDiskLog();
        try {
            c.fault();
        } catch (...) {
            // reportCurrentException reads the exception being handled, so it is called from
            // inside the catch block.
            EXPECT_FALSE(report.reportCurrentException(u"m.r()"_s));
        }
        EXPECT_EQ(diskLines(), QStringList{u"14/03 12:30.05 - "_s + c.line});
    }
    // Every case asks the operator once, even though all of them answer No.
    EXPECT_EQ(ui.questions.size(), std::size(cases));
}

// The process may not outlive the fault: the error line, and the lines kept before it, are on the
// disk before the operator is asked, and the closing block is on it once the report returns.
TEST_F(ErrorReportTest, AFatalErrorWritesTheKeptLinesOutBeforeAsking)
{
    QStringList atQuestion;
    ui.answers = {true};
    ui.onQuestion = [&] { atQuestion = diskLines(); };
    QStringList afterReport;
    QEventLoop loop;
    // The report runs inside the event loop, where disk lines normally wait for the timer. What is
    // on the file at the question is therefore there only because the report wrote it out.
    QTimer::singleShot(0, &loop, [&] {
        // Written with no time stamp, and kept back in memory because the event loop is running.
        log.AddDiskLog(u"riga prima"_s, false);
        report.GestisciErrore(u"formMain.Prova()"_s, 5, u"Argomento non valido"_s);
        afterReport = diskLines();
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(atQuestion,
              (QStringList{u"riga prima"_s,
                           u"14/03 12:30.05 - ERRORE [formMain.Prova()]: 5 - Argomento non valido"_s}));
    // mid(2) skips the kept line and the error line, which are already checked at the question.
    EXPECT_EQ(afterReport.mid(2),
              (QStringList{u"14/03 12:30.05 - Chiusura QuarvoHost"_s, u"14/03 12:30.05 - statistiche"_s,
                           u"14/03 12:30.05 - Chiuso QuarvoHost"_s}));
}

} // namespace
} // namespace quarvo
