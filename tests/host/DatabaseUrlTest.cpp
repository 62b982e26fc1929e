#include "common/QvoError.h"
#include "host/DatabaseUrl.h"
#include "host/HostErrors.h"

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

TEST(DatabaseUrl, AcceptedForms)
{
    const DatabaseUrl file = DatabaseUrl::parse(u"sqlite:/var/lib/quarvo/gestionale.db"_s);
    EXPECT_EQ(file.engine, DatabaseUrl::Engine::Sqlite);
    EXPECT_EQ(file.path, u"/var/lib/quarvo/gestionale.db"_s);
    EXPECT_EQ(DatabaseUrl::parse(u"sqlite:demo.db"_s).path, u"demo.db"_s);

    const DatabaseUrl tcp = DatabaseUrl::parse(u"postgresql://quarvo:segreta@127.0.0.1:5544/ristorante"_s);
    EXPECT_EQ(tcp.engine, DatabaseUrl::Engine::Postgres);
    EXPECT_EQ(tcp.user, u"quarvo"_s);
    EXPECT_EQ(tcp.password, u"segreta"_s);
    EXPECT_EQ(tcp.host, u"127.0.0.1"_s);
    EXPECT_EQ(tcp.port, 5544);
    EXPECT_EQ(tcp.database, u"ristorante"_s);
    EXPECT_FALSE(tcp.describe().contains(u"segreta"_s));

    const DatabaseUrl socket = DatabaseUrl::parse(u"postgresql://quarvo@/ristorante?host=/tmp/pg%20dir&port=6000"_s);
    EXPECT_EQ(socket.host, u"/tmp/pg dir"_s);
    EXPECT_EQ(socket.port, 6000);
    EXPECT_EQ(DatabaseUrl::parse(u"postgres://quarvo@localhost/r"_s).port, 5432);
}

TEST(DatabaseUrl, MalformedUrlsAreRefusedWithAReason)
{
    for (const QString &bad : {u""_s, u"sqlite:"_s, u"mysql://a@b/c"_s, u"postgresql://@localhost/db"_s,
                               u"postgresql://u@localhost/"_s, u"postgresql://u@/db"_s,
                               u"postgresql://u@localhost/db?port=abc"_s, u"postgresql://u@localhost:99999/db"_s}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            DatabaseUrl::parse(bad);
            ADD_FAILURE() << "accepted";
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, kBadUrl);
            EXPECT_FALSE(e.text.isEmpty());
        }
    }
    // The refusal quotes the URL, never the password in it.
    try {
        DatabaseUrl::parse(u"postgresql://quarvo:segreta@localhost/db?port=abc"_s);
        ADD_FAILURE() << "accepted";
    } catch (const QvoError &e) {
        EXPECT_EQ(e.text, u"database URL not valid (postgresql://quarvo:***@localhost/db?port=abc): the port is not "
                          "a number from 1 to 65535"_s);
    }
}
