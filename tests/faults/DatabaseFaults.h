#pragma once

#include <QString>

#include <future>
#include <thread>

namespace quarvo::test {

// Another program writing to the SQLite file: it holds the write lock (BEGIN IMMEDIATE) from a
// connection of its own, in a thread of its own, so the program under test waits as it would for
// the management software. Released at the latest by the destructor.
class WriteLockHolder
{
public:
    explicit WriteLockHolder(QString file) : path(std::move(file)) {}
    ~WriteLockHolder() { release(); }
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    // Takes the lock and returns once it is held: until release(), or for `holdMs` when >= 0.
    // False (reason in error()) when the lock could not be taken.
    bool hold(int holdMs = -1);
    // Commits and lets the lock go; waits for the holder to end.
    void release();
    const QString &error() const { return reason; }

private:
    QString path;
    QString reason;
    std::thread holder;
    std::promise<void> letGo;
};

// The database file made read-only for every account: by its mode bits, or, for the
// administrator whom mode bits do not stop, by the immutable attribute. Undone by the destructor.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(QString file) : path(std::move(file)) {}
    ~ReadOnlyFile() { undo(); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // False (reason in error()) when this system cannot make the file read-only for this account.
    bool apply();
    void undo();
    const QString &error() const { return reason; }

private:
    QString path;
    QString reason;
    bool immutable = false;
    bool applied = false;
};

// The throwaway PostgreSQL cluster of scripts/with-postgres, stopped and started through the
// script it exports as QUARVO_PG_CONTROL. Stopping it disturbs every test on it: cases that use
// it run alone.
struct PostgresControl
{
    static bool available();
    // Both wait until the server is down or answers again; false when the script failed.
    static bool stop();
    static bool start();
};

} // namespace quarvo::test
