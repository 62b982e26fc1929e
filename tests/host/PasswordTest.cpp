// A PostgreSQL password on the command line is readable by every user in the process list: the
// programs take it, as the server's own tools do, from PGPASSWORD or from a password file, and
// never show it. The throwaway server has a role that must give a password (scripts/with-postgres).
#include "TestDatabase.h"

#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <utility>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

// Sets an environment variable for the life of the object, then puts back what was there.
class Environment
{
public:
    explicit Environment(const char *variable) : name(variable)
    {
        if (qEnvironmentVariableIsSet(name))
            before = qgetenv(name);
    }
    ~Environment() { set(before); }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

private:
    const char *name;
    std::optional<QByteArray> before;
};

class PostgresPassword : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::postgres())
            GTEST_SKIP() << "a PostgreSQL matter";
        QUARVO_REQUIRE_DATABASE(database);
        user = qEnvironmentVariable("QUARVO_PG_SECRET_USER");
        password = qEnvironmentVariable("QUARVO_PG_SECRET_PASSWORD");
        if (user.isEmpty() || password.isEmpty())
            GTEST_SKIP() << "no role with a password on the test server (QUARVO_PG_SECRET_USER)";
        const DatabaseUrl server = DatabaseUrl::parse(database.url());
        ASSERT_FALSE(server.host.startsWith(u'/')) << "the test server is reached over TCP";
        url = u"postgresql://%1@%2:%3/%4"_s.arg(user, server.host).arg(server.port).arg(server.database);
        urlWithPassword = u"postgresql://%1:%2@%3:%4/%5"_s.arg(user, password, server.host)
                              .arg(server.port)
                              .arg(server.database);
        ASSERT_TRUE(dir.isValid());
        // The machine's own ~/.pgpass must not take part.
        noFile = QFile::encodeName(dir.filePath(u"none"_s));
        passwordFile = QFile::encodeName(dir.filePath(u"pgpass"_s));
        QFile file(dir.filePath(u"pgpass"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(u"*:*:*:%1:%2\n"_s.arg(user, password).toUtf8());
        file.close();
        // The client library ignores a password file that others may read.
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    TestDatabase database;
    QTemporaryDir dir;
    QString user, password, url, urlWithPassword;
    QByteArray noFile, passwordFile;
    Environment pgPassword{"PGPASSWORD"};
    Environment pgPassFile{"PGPASSFILE"};
};

TEST_F(PostgresPassword, ComesFromTheEnvironmentOrAPasswordFileAndIsNeverShown)
{
    const struct
    {
        const char *what;
        std::optional<QByteArray> env, file;
        QString url;
        bool opens;
    } cases[] = {
        {"no password anywhere", std::nullopt, noFile, url, false},
        {"PGPASSWORD", password.toUtf8(), noFile, url, true},
        {"the password file", std::nullopt, passwordFile, url, true},
        {"a wrong PGPASSWORD", QByteArray("sbagliata"), noFile, url, false},
        {"the URL", std::nullopt, noFile, urlWithPassword, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pgPassword.set(c.env);
        pgPassFile.set(c.file);
        HostDatabase db(c.url);
        EXPECT_EQ(db.open(), c.opens) << db.lastError().toStdString();
        EXPECT_FALSE(db.lastError().contains(password));
        EXPECT_FALSE(db.describe().contains(password));
    }
}

// quarvoctl takes the password the same way, and warns when it is given on its command line.
TEST_F(PostgresPassword, TheToolWarnsOfAPasswordInTheUrl)
{
    const auto run = [](const QString &db) {
        QProcess p;
        p.start(qEnvironmentVariable("QUARVO_BINARY_DIR") + u"/tools/quarvoctl"_s,
                {u"--db"_s, db, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Port"_s});
        p.waitForFinished(60000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    pgPassFile.set(noFile);
    pgPassword.set(password.toUtf8());
    auto [code, err] = run(url);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(err, QString());

    pgPassword.set(std::nullopt);
    std::tie(code, err) = run(urlWithPassword);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(err.startsWith(u"quarvoctl: warning: the database URL carries a password"_s))
        << err.toStdString();
    EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
    EXPECT_FALSE(err.contains(password));
}

} // namespace
