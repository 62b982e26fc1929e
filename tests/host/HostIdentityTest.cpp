#include "FileMode.h"

#include "host/HostIdentity.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

// The identity is made once per data folder, owner-only, and read back unchanged; two folders
// (two cloned machines with the same folder path are two folders) get different ones.
TEST(HostIdentity, MadeOncePerDataFolderOwnerOnlyAndKept)
{
    QTemporaryDir one, two;
    const QString folder = one.filePath(u"data"_s);
    QString why;
    const QString identity = HostIdentity::loadOrCreate(folder, &why);
    ASSERT_TRUE(HostIdentity::isValid(identity)) << why.toStdString();
    EXPECT_EQ(fileMode(HostIdentity::fileIn(folder)), 0600);
    EXPECT_EQ(HostIdentity::loadOrCreate(folder), identity);
    const QString other = HostIdentity::loadOrCreate(two.path());
    EXPECT_TRUE(HostIdentity::isValid(other));
    EXPECT_NE(other, identity);
}

// A damaged file is refused and left as it is: a new identity would orphan the host's locks and
// messages without a word.
TEST(HostIdentity, ADamagedFileIsRefusedAndKept)
{
    for (const QByteArray &content : {QByteArray(), QByteArray("xyz\n"), QByteArray("AAAAAAAA00000001\n"),
                                      QByteArray("aaaaaaaa0000000")}) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        QFile f(HostIdentity::fileIn(dir.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QString why;
        EXPECT_EQ(HostIdentity::loadOrCreate(dir.path(), &why), QString());
        EXPECT_TRUE(why.contains(u"host-id"_s)) << why.toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
    }
}

} // namespace
