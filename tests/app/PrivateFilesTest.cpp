// The data folder, the database and the disk log hold the waiters' passwords and the orders: what
// the programs create there is for the user running them alone, whatever the process's mask.
#include "common/PrivateFiles.h"
#include "FileMode.h"
#include "ManualClock.h"
#include "app/SingleInstance.h"
#include "host/HostDatabase.h"
#include "log/Logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using quarvo::test::fileMode;

TEST(PrivateFiles, WhatTheProgramsCreateIsOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The usual mask, which leaves new files readable by everyone unless the program says otherwise.
    const mode_t mask = ::umask(022);
    quarvo::test::ManualClock clock;
    quarvo::app::SingleInstance instance(dir.filePath(u"dati/host"_s));
    quarvo::Logger log(clock, dir.path());
    quarvo::HostDatabase database(u"sqlite:"_s + dir.filePath(u"gestionale.sqlite"_s));
    const struct
    {
        const char *what;
        std::function<bool()> create;
        QStringList paths;
        int mode;
    } cases[] = {
        {"the data folder and its missing parents",
         [&] { return instance.acquire() == quarvo::app::SingleInstance::Result::Acquired; },
         {dir.filePath(u"dati"_s), dir.filePath(u"dati/host"_s)},
         0700},
        {"the disk log", [&] { return log.SetDiskLog(true); }, {dir.filePath(u"QvoHost.log"_s)}, 0600},
        {"the database and its journal",
         [&] {
             if (!database.create())
                 return false;
             database.execute(u"INSERT INTO IMPOSTAZIONI (CHIAVE, VALORE) VALUES ('a', 'b')"_s);
             return true;
         },
         {dir.filePath(u"gestionale.sqlite"_s), dir.filePath(u"gestionale.sqlite-wal"_s)},
         0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.create());
        for (const QString &path : c.paths)
            EXPECT_EQ(fileMode(path), c.mode) << path.toStdString();
    }
    ::umask(mask);
}

// An administrator's folder keeps the permissions it was given (the data folder may be shared
// with the management software).
TEST(PrivateFiles, AnExistingFolderIsLeftAsItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup));
    QString why;
    EXPECT_TRUE(quarvo::makePrivateFolder(dir.path(), &why)) << why.toStdString();
    EXPECT_EQ(fileMode(dir.path()), 0750);

    const QString file = dir.filePath(u"file"_s);
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(quarvo::makePrivateFolder(file + u"/sotto"_s, &why));
    EXPECT_TRUE(why.contains(u"sotto"_s)) << why.toStdString();
}

} // namespace
