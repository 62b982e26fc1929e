/*
 * Runs the built quarvohost and quarvoctl as real processes in a temporary data folder whose
 * SQLite database each test's SetUp creates. A host is started headless with a control socket in
 * that folder, and askWhenUp polls the socket until the host answers, the process ends or 20 s
 * pass. The tests check the control replies, exit codes and what the process writes to standard
 * output and error: a second instance is refused, a URL password is never echoed, bad
 * configuration ends the process with code 2 and one error line without touching files, relative
 * data folders resolve from the working directory, and termination runs the shutdown.
 */
#include "app/ControlClient.h"
#include "host/HostDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;
using quarvo::app::ControlReply;

namespace {

// The real quarvohost, headless, in a data folder of its own.
class HostProcessTest : public ::testing::Test
{
protected:
    // Each test gets a new QTemporaryDir, so its database and socket never clash with another
    // test's.
    void SetUp() override
    {
        // Without the built program the whole test is skipped rather than failed.
        program = QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(u"src/app/quarvohost"_s);
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "quarvohost is not built at " << program.toStdString();
        ASSERT_TRUE(dir.isValid());
        socket = dir.filePath(u"ctl.sock"_s);
        // The host never creates its database: the default one of the data folder is made here.
        database = dir.filePath(u"quarvo.sqlite"_s);
        quarvo::HostDatabase schema(u"sqlite:"_s + database);
        ASSERT_TRUE(schema.create()) << schema.lastError().toStdString();
    }

    struct Run
    {
        int code;
        QString out, err;
    };
    // Runs a program of this build to its end (within 20 s) in `folder` ("" = the data folder).
    Run run(const QString &relativeProgram, const QStringList &args, const QString &folder = {})
    {
        QProcess p;
        // An empty folder runs the program in the data folder, so relative paths in its arguments
        // resolve there.
        p.setWorkingDirectory(folder.isEmpty() ? dir.path() : folder);
        p.start(QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(relativeProgram), args);
        // A program still running after 20 s is killed and reaped, and the run reports code -1, so
        // a hung process cannot block the suite.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {-1, {}, u"did not finish"_s};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QStringList arguments() const
    {
        return {u"--headless"_s, u"--data-dir"_s, dir.path(), u"--link"_s, u"tcp:127.0.0.1:1"_s,
                u"--control-socket"_s, socket};
    }

    // The host answers on its control socket, or the process ended, or 20 s passed.
    ControlReply askWhenUp(QProcess &host, const QString &request)
    {
        // Each attempt waits up to 2 s for a reply, then up to 100 ms for the process to end; once
        // the process stops running the last failed reply is returned with no further tries.
        QDeadlineTimer deadline(20000);
        ControlReply reply{false, u"never answered"_s};
        while (!deadline.hasExpired() && host.state() == QProcess::Running) {
            reply = quarvo::app::sendControlRequest(socket, request, 2000);
            if (reply.ok)
                return reply;
            host.waitForFinished(100);
        }
        return reply;
    }

    QString program;
    QTemporaryDir dir;
    QString socket;
    QString database;
};

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as the "(missing)" marker, so one missing both before and after
    // still compares equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST_F(HostProcessTest, StatusFromARunningHostAndASecondOneIsRefused)
{
    QProcess first;
    first.start(program, arguments());
    ASSERT_TRUE(first.waitForStarted(5000));

    const ControlReply status = askWhenUp(first, u"status"_s);
    ASSERT_TRUE(status.ok) << status.text.toStdString() << "\n" << first.readAll().toStdString();
    EXPECT_TRUE(status.text.contains(u"state=\"Non connessa\""_s)) << status.text.toStdString();

    QProcess ctl;
    ctl.start(QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(u"tools/quarvoctl"_s),
              {u"status"_s, u"--control-socket"_s, socket});
    ASSERT_TRUE(ctl.waitForFinished(20000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    // The same status text must come through quarvoctl on standard output, with exit code 0.
    EXPECT_TRUE(ctl.readAllStandardOutput().startsWith("state=\"Non connessa\" button=\"Connetti\""));

    QProcess second;
    // The second instance points at the same data folder and socket; /AutoConnect does not get it
    // past the single-instance check, and it exits with code 1.
    second.start(program, arguments() << u"/AutoConnect"_s);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardOutput()).contains(u"QuarvoHost è già in esecuzione."_s));

    // The refused instance must not have taken over or removed the first one's control socket.
    EXPECT_EQ(quarvo::app::sendControlRequest(socket, u"status"_s).ok, true) << "the first one still serves";
    EXPECT_EQ(quarvo::app::sendControlRequest(socket, u"quit"_s), (ControlReply{true, u"closing"_s}));
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// A password in the URL works but is warned of (the process list shows it); the host never repeats it.
TEST_F(HostProcessTest, APasswordInTheUrlIsWarnedOfAndNeverShown)
{
    const QString password = u"segreta-7781"_s;
    QProcess host;
    host.start(program,
               arguments() << u"--db"_s << u"postgresql://quarvo:%1@127.0.0.1:1/gestionale"_s.arg(password));
    ASSERT_TRUE(host.waitForStarted(5000));
    const ControlReply status = askWhenUp(host, u"status"_s);
    ASSERT_TRUE(status.ok) << status.text.toStdString();
    // Port 1 on the local host gives the host no database server to reach, so its startup is still
    // in progress when status is asked.
    EXPECT_TRUE(status.text.contains(u"startup=in-progress"_s)) << "it waits for the server";
    EXPECT_FALSE(status.text.contains(password));
    EXPECT_EQ(quarvo::app::sendControlRequest(socket, u"quit"_s).ok, true);
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 0);
    const QString said = QString::fromUtf8(host.readAllStandardOutput() + host.readAllStandardError());
    EXPECT_TRUE(said.contains(u"Attenzione: la password del database è scritta nell'URL"_s))
        << said.toStdString();
    // Both output streams are joined, so the password may appear on neither.
    EXPECT_FALSE(said.contains(password)) << said.toStdString();
}

// What the host refuses to start on ends it at once with exit code 2 and one line, and leaves the
// file it was pointed at exactly as it was.
TEST_F(HostProcessTest, ConfigurationItCannotUseEndsItAndTouchesNothing)
{
    // A SQLite file with an unrelated table, used to check the host neither adopts nor changes a
    // database lacking its schema.
    const QString foreign = dir.filePath(u"altro.sqlite"_s);
    {
        const QString name = u"foreign"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(foreign);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(u"CREATE TABLE RUBRICA (ID INTEGER, NOME TEXT)"_s));
            ASSERT_TRUE(q.exec(u"INSERT INTO RUBRICA VALUES (1, 'Rossi')"_s));
        }
        // The QSqlDatabase goes out of scope in the inner braces before its connection name is
        // removed, as Qt requires.
        QSqlDatabase::removeDatabase(name);
    }
    const QString notes = dir.filePath(u"note.txt"_s);
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the operator's notes");
    }
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString notADatabase = dir.filePath(u"notes.sqlite"_s);
    const QString unknownKey = dir.filePath(u"key.ini"_s);
    const QString unknownSection = dir.filePath(u"section.ini"_s);
    // Three files with bad contents: a plain text file under a .sqlite name, a config with an
    // unknown key on its third line, and a config whose third line opens a section.
    for (const auto &[file, text] : {std::pair{notADatabase, QByteArray("the operator's notes, not a database\n")},
                                     std::pair{unknownKey, QByteArray("; ours\nheadless=true\nlnk=tcp:127.0.0.1:1\n")},
                                     std::pair{unknownSection, QByteArray("headless=true\n\n[host]\ndb=sqlite:x\n")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QStringList base{u"--headless"_s, u"--link"_s, u"tcp:127.0.0.1:1"_s};
    const struct
    {
        QStringList args;
        QString firstLine;
        QString untouched; // a file that must stay as it was ("" = none)
    } cases[] = {
        {{u"--data-dir"_s, empty.path()},
         u"quarvohost: the database sqlite:%1/quarvo.sqlite does not exist: create it with \"quarvoctl init\""_s
             .arg(empty.path()),
         {}},
        {{u"--data-dir"_s, dir.path(), u"--control-socket"_s, socket, u"--db"_s, u"sqlite:"_s + foreign},
         u"quarvohost: the database sqlite:%1 does not hold the QuarvoHost schema: create it with \"quarvoctl init\""_s
             .arg(foreign),
         foreign},
        {{u"--data-dir"_s, dir.path(), u"--control-socket"_s, notes},
         u"quarvohost: control channel: %1 exists and is not a socket: it is left as it is"_s.arg(notes),
         notes},
        {{u"--data-dir"_s, dir.path(), u"--control-socket"_s, socket, u"--db"_s, u"sqlite:"_s + notADatabase},
         u"quarvohost: %1 is not an SQLite database"_s.arg(notADatabase),
         notADatabase},
        {{u"--data-dir"_s, empty.path(), u"--db"_s, u"sqlite:"_s},
         u"quarvohost: database URL not valid (sqlite:): the file path is missing"_s,
         {}},
        {{u"--data-dir"_s, empty.path(), u"--db"_s, u"mysql://quarvo:segreta@db/gestionale"_s},
         u"quarvohost: database URL not valid (mysql://quarvo:***@db/gestionale): expected sqlite:PATH or "
         "postgresql://USER@HOST:PORT/DATABASE"_s,
         {}},
        {{u"--data-dir"_s, empty.path(), u"--db"_s, u"sqlite:"_s + empty.filePath(u"nowhere/quarvo.sqlite"_s)},
         u"quarvohost: the database folder %1 does not exist"_s.arg(empty.filePath(u"nowhere"_s)),
         {}},
        {{u"--config"_s, unknownKey}, u"quarvohost: %1:3: unknown key \"lnk\" (known: data_dir, db, link, text_dir, "
                                     "log_dir, control_socket, headless)"_s.arg(unknownKey), {}},
        {{u"--config"_s, unknownSection},
         u"quarvohost: %1:3: unknown section [host] (the settings go outside any section)"_s.arg(unknownSection),
         {}},
        {{u"--data-dir"_s, empty.path(), u"--bogus"_s}, u"quarvohost: Unknown option 'bogus'."_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // The file is read before the run so its bytes can be compared after it.
        const QByteArray before = c.untouched.isEmpty() ? QByteArray() : contentOf(c.untouched);
        const Run r = run(u"src/app/quarvohost"_s, base + c.args);
        EXPECT_EQ(r.code, 2) << r.out.toStdString();
        // The first line of standard error must match exactly, and a single newline in all means
        // nothing else was written there.
        EXPECT_EQ(r.err.section(u'\n', 0, 0), c.firstLine);
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        if (!c.untouched.isEmpty()) {
            EXPECT_EQ(contentOf(c.untouched), before);
        }
    }
    // Neither the missing default database was created nor the foreign file opened in WAL mode,
    // which would leave a -wal file beside it.
    EXPECT_FALSE(QFileInfo::exists(empty.filePath(u"quarvo.sqlite"_s)))
        << "no database made behind the back";
    EXPECT_FALSE(QFileInfo::exists(foreign + u"-wal"_s)) << "the foreign file was not switched to WAL";
}

// A relative data folder is the one in the folder the program starts in, for the host and for
// quarvoctl alike; without a host there, quarvoctl says so in plain words.
TEST_F(HostProcessTest, RelativeDataFolderServesTheControlChannel)
{
    QTemporaryDir cwd;
    ASSERT_TRUE(cwd.isValid());
    ASSERT_TRUE(QDir(cwd.path()).mkdir(u"dati"_s));
    ASSERT_TRUE(QFile::copy(database, cwd.filePath(u"dati/quarvo.sqlite"_s)));

    // Before any host runs, quarvoctl exits with code 1 and names the folder resolved against its
    // working directory.
    const Run none = run(u"tools/quarvoctl"_s, {u"status"_s, u"--data-dir"_s, u"dati"_s}, cwd.path());
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err,
              u"quarvoctl: status: no host is running with data folder %1/dati\n"_s.arg(cwd.path()));

    QProcess host;
    host.setWorkingDirectory(cwd.path());
    host.start(program, {u"--headless"_s, u"--data-dir"_s, u"dati"_s, u"--link"_s, u"tcp:127.0.0.1:1"_s});
    ASSERT_TRUE(host.waitForStarted(5000));
    // With no --control-socket the host uses quarvohost.sock inside its data folder, which
    // askWhenUp must be pointed at.
    socket = cwd.filePath(u"dati/quarvohost.sock"_s);
    const ControlReply status = askWhenUp(host, u"status"_s);
    ASSERT_TRUE(status.ok) << status.text.toStdString() << "\n" << host.readAll().toStdString();
    const Run stop = run(u"tools/quarvoctl"_s, {u"quit"_s, u"--data-dir"_s, u"dati"_s}, cwd.path());
    EXPECT_EQ(stop.code, 0) << stop.err.toStdString();
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(HostProcessTest, TerminationSignalRunsTheShutdown)
{
    QProcess host;
    host.start(program, arguments());
    ASSERT_TRUE(host.waitForStarted(5000));
    ASSERT_TRUE(askWhenUp(host, u"status"_s).ok);
    // terminate() sends SIGTERM on Unix, so a normal exit with code 0 shows the signal led to an
    // orderly shutdown.
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    // Standard output says what the host runs on (never a password) and when it stops.
    const QStringList said = QString::fromUtf8(host.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // At least the startup line and the two shutdown lines must be present; anything between them
    // is not checked.
    ASSERT_GE(said.size(), 3);
    EXPECT_EQ(said.first(), u"quarvohost 1.22.2: database sqlite:%1, link tcp:127.0.0.1:1, control socket %2"_s.arg(
                                database, socket));
    EXPECT_EQ(said.mid(said.size() - 2), (QStringList{u"quarvohost: shutting down"_s, u"quarvohost: shut down"_s}));
}

TEST_F(HostProcessTest, VersionHelpAndBadOptions)
{
    QProcess p;
    p.start(program, {u"--version"_s});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "1.22.2");
    EXPECT_EQ(p.exitCode(), 0);

    p.start(program, {u"--help"_s});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("Usage: quarvohost [options] [/AutoConnect]\n"));

    p.start(program, {u"--no-such-option"_s});
    ASSERT_TRUE(p.waitForFinished(10000));
    // An unknown option gives exit code 2 and names the option on standard error.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("no-such-option"));
}

} // namespace
