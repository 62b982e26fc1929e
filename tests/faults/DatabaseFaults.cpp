/*
 * Fault helpers for database tests: a second SQLite connection on its own thread that holds the
 * write lock, a file made unwritable by permissions or, for root, by chattr +i, and an outside
 * command that stops and starts PostgreSQL. Outside programs go through run, which waits up to 30
 * s and counts only a normal exit with code 0. A new hold or release ends the previous holder
 * thread.
 */
#include "DatabaseFaults.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

constexpr int kProcessMs = 30000;

bool run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(kProcessMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

bool writableNow(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

bool WriteLockHolder::hold(int holdMs)
{
    release();
    // A promise is set only once, so each hold needs a fresh one.
    letGo = std::promise<void>();
    std::promise<QString> taken;
    std::future<QString> takenResult = taken.get_future();
    std::future<void> until = letGo.get_future();
    // The thread owns its connection, and the unique name keeps concurrent holders apart.
    holder = std::thread([file = path, holdMs, &taken, until = std::move(until)]() mutable {
        const QString name = u"quarvo-test-writer-"_s + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(file);
            QSqlQuery q(db);
            // BEGIN IMMEDIATE takes SQLite's write lock at once, so other writers stay busy until
            // COMMIT.
            if (!db.open() || !q.exec(u"BEGIN IMMEDIATE"_s)) {
                taken.set_value(db.lastError().text() + q.lastError().text());
            } else {
                taken.set_value(QString());
                if (holdMs >= 0)
                    until.wait_for(std::chrono::milliseconds(holdMs));
                else
                    until.wait();
                q.exec(u"COMMIT"_s);
            }
            db.close();
        }
        // Called after the block closes, so no QSqlDatabase or QSqlQuery still uses the
        // connection.
        QSqlDatabase::removeDatabase(name);
    });
    // Blocks until the thread reports. On an error text, the thread is joined before returning
    // false.
    reason = takenResult.get();
    if (!reason.isEmpty())
        release();
    return reason.isEmpty();
}

void WriteLockHolder::release()
{
    if (!holder.joinable())
        return;
    try {
        // Throws when the promise is already set; the join still happens.
        letGo.set_value();
    } catch (const std::future_error &) {
        // Let go already.
    }
    holder.join();
}

bool ReadOnlyFile::apply()
{
    // Root ignores permission bits, so only the immutable flag stops its writes.
    if (::geteuid() != 0) {
        applied = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ReadOther);
    } else {
        QString output;
        immutable = applied = run(u"chattr"_s, {u"+i"_s, path}, &output);
        if (!applied)
            reason = u"the administrator writes any file and chattr +i failed: "_s + output;
    }
    // If access(W_OK) still allows writing, the change is undone and reported.
    if (applied && writableNow(path)) {
        reason = u"the file is still writable for this account"_s;
        undo();
        return false;
    }
    return applied;
}

void ReadOnlyFile::undo()
{
    if (!applied)
        return;
    applied = false;
    if (immutable)
        run(u"chattr"_s, {u"-i"_s, path});
    else
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool PostgresControl::available()
{
    return !qEnvironmentVariableIsEmpty("QUARVO_PG_CONTROL");
}

bool PostgresControl::stop()
{
    // Success is a zero exit of the QUARVO_PG_CONTROL command within 30 s.
    return run(qEnvironmentVariable("QUARVO_PG_CONTROL"), {u"stop"_s});
}

bool PostgresControl::start()
{
    return run(qEnvironmentVariable("QUARVO_PG_CONTROL"), {u"start"_s});
}

} // namespace quarvo::test
