#pragma once

#include "link/WireDriver.h"

#include <QString>
#include <QStringList>

namespace quarvo::app {

// The program's own settings (not the management system's): where its files are, which database
// and which base station it uses, how it is controlled. Read from an INI file and the command line;
// the command line wins.
struct LocalSettings
{
    bool headless = false;
    // "/AutoConnect" appears, in any case, somewhere in the command line.
    bool autoConnect = false;
    QString dataDir;       // runtime folder of this installation: lock, socket, demo database
    QString dbUrl;         // see DatabaseUrl
    QString textDir;       // folder of the text files read through the host server
    QString logDir;        // folder of the disk log
    QString controlSocket; // path of the control channel's local socket
    QString configFile;    // the INI file read ("" when none was found)
    // One base station per entry, each "serial", "serial:DEVICE" or "tcp:HOST:PORT", as given
    // (the option repeated, or the entries separated by commas); `links` in the same order.
    QStringList linkSpecs;
    QList<WireDriverSettings> links;
};

struct CommandLineResult
{
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Error;
    LocalSettings settings; // complete for Run
    QString message;        // help text, version line or error (one line, no trailing newline)
};

// INI file name looked for in the data folder when no --config is given.
inline const QString kIniFileName = QStringLiteral("quarvohost.ini");
// The database of a data folder when none is configured (created by quarvoctl init or init-demo).
inline const QString kDefaultDatabaseName = QStringLiteral("quarvo.sqlite");
// The control socket's name in the data folder, unless configured elsewhere.
inline const QString kControlSocketName = QStringLiteral("quarvohost.sock");
// Where the host installed as a system service listens (its unit and its INI file say so).
inline const QString kServiceControlSocket = QStringLiteral("/run/quarvohost/quarvohost.sock");

// The data folder of a user's installation: "QuarvoHost" in the user's data location.
QString defaultDataDir();

// Reads `arguments` (argv, program name first) and the INI file. `defaultDataDir` is the data folder
// when neither the command line nor the INI names one. Every path (folders, socket, INI file, an
// SQLite database) comes out absolute, relative ones taken from the current folder. An unknown option, a
// stray argument, a malformed link or one named twice, an INI file that is named but missing, that cannot be read or that holds
// a section or key this program does not read ("FILE:LINE: ...") gives Error with a one-line reason.
// Never throws.
CommandLineResult parseCommandLine(const QStringList &arguments, const QString &defaultDataDir);

// Parses a link spec into `out`; false (out untouched) when it is none of the forms above.
bool parseLinkSpec(const QString &spec, WireDriverSettings &out);

} // namespace quarvo::app
