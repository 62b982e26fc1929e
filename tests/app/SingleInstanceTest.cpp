/*
 * Checks SingleInstance's lock on a run folder. A second holder in the same folder is refused
 * while the first still exists. A lock file left by a process that has ended on this host is taken
 * over. A folder that cannot be made fails with a message naming it. Each test uses its own
 * QTemporaryDir, so tests never share a folder.
 */
#include "app/SingleInstance.h"

#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::app::SingleInstance;
using Result = SingleInstance::Result;

namespace {

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstIsGone)
{
    QTemporaryDir dir;
    // The run folder does not exist yet, and the first acquire still succeeds in it.
    const QString folder = dir.filePath(u"run"_s);
    {
        SingleInstance first(folder);
        ASSERT_EQ(first.acquire(), Result::Acquired) << first.errorText().toStdString();
        SingleInstance second(folder);
        EXPECT_EQ(second.acquire(), Result::AlreadyRunning);
    }
    // first and second are destroyed at the closing brace, which frees the folder, so a new holder
    // is accepted.
    SingleInstance third(folder);
    EXPECT_EQ(third.acquire(), Result::Acquired);
}

TEST(SingleInstanceTest, LockOfACrashedHostIsTakenOver)
{
    QTemporaryDir dir;
    QProcess gone;
    gone.start(u"true"_s, {});
    ASSERT_TRUE(gone.waitForFinished(5000));
    // Falls back to 999999 when processId gives 0.
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;

    QFile lock(dir.filePath(SingleInstance::kLockName));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock file's own layout: holder pid, program name, host name.
    lock.write(QByteArray::number(deadPid) + "\nquarvohost\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    SingleInstance next(dir.path());
    EXPECT_EQ(next.acquire(), Result::Acquired) << next.errorText().toStdString();
}

TEST(SingleInstanceTest, UnusableFolderIsAFailureWithAReason)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(u"file"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    SingleInstance instance(dir.filePath(u"file/run"_s));
    EXPECT_EQ(instance.acquire(), Result::Failed);
    EXPECT_TRUE(instance.errorText().contains(u"file/run"_s)) << instance.errorText().toStdString();
}

} // namespace
