#pragma once

#include <QString>

namespace quarvo {

// Where the management database lives, parsed from a URL:
//   sqlite:PATH                                  an SQLite file
//   postgresql://USER[:PASSWORD]@HOST[:PORT]/DB  a PostgreSQL server over TCP
//   postgresql://USER@/DB?host=/SOCKET/DIR&port=N  the same over a Unix socket ("postgres://" too)
// A PostgreSQL password is best left out of the URL: the server's client library then takes it
// from PGPASSWORD or from the password file (PGPASSFILE, ~/.pgpass).
struct DatabaseUrl
{
    enum class Engine { Sqlite, Postgres };

    Engine engine = Engine::Sqlite;
    QString path; // SQLite file
    QString host; // PostgreSQL host name or socket folder (starts with "/")
    int port = 5432;
    QString database;
    QString user;
    QString password;

    // Throws QvoError (kBadUrl) with a one-line reason when the text is not one of the forms above.
    static DatabaseUrl parse(const QString &url);
    // The URL for messages: never shows the password.
    QString describe() const;
    // True when `url` carries a password, which other users can read in the process list; false
    // for a URL that cannot be parsed.
    static bool hasPassword(const QString &url);
};

} // namespace quarvo
