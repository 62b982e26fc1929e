/*
 * Builds LocalSettings from the command line, an optional INI file and built-in defaults, in that
 * order of precedence for each value. parseCommandLine handles help and version first, then looks
 * for the INI file (named by --config or found in the data folder) and rejects any line it does
 * not understand. It then resolves every path to an absolute one and collects the link specs
 * through parseLinkSpec. Each problem found is returned as an Error result carrying its message.
 */
#include "app/LocalSettings.h"

#include "app/Version.h"
#include "common/QvoError.h"
#include "host/DatabaseUrl.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {

// Matched case-insensitively, so "/AutoConnect" and "/autoconnect" both count.
const QString kAutoConnect = u"/autoconnect"_s;

struct Options
{
    QCommandLineOption headless{u"headless"_s, u"Run without a window: log on standard output."_s};
    QCommandLineOption dataDir{u"data-dir"_s, u"Runtime folder of this installation."_s, u"DIR"_s};
    QCommandLineOption db{u"db"_s, u"Database URL: sqlite:PATH or postgresql://..."_s, u"URL"_s};
    QCommandLineOption link{u"link"_s,
                            u"Base station: serial, serial:DEVICE or tcp:HOST:PORT; several base stations "
                            "separated by commas, or the option repeated."_s,
                            u"SPEC"_s};
    QCommandLineOption textDir{u"text-dir"_s, u"Folder of the text files."_s, u"DIR"_s};
    QCommandLineOption logDir{u"log-dir"_s, u"Folder of the disk log."_s, u"DIR"_s};
    QCommandLineOption controlSocket{u"control-socket"_s, u"Path of the control socket."_s, u"PATH"_s};
    QCommandLineOption config{u"config"_s, u"INI file of these settings."_s, u"FILE"_s};
};

CommandLineResult failure(const QString &message)
{
    CommandLineResult r;
    r.action = CommandLineResult::Action::Error;
    r.message = message;
    return r;
}

// Command line first, then the INI file, then the default.
QString pick(const QCommandLineParser &p, const QCommandLineOption &o, const QSettings *ini, const QString &key,
             const QString &fallback)
{
    // For example, --log-dir wins over a log_dir key in the INI file, and the fallback applies
    // only when neither is given.
    if (p.isSet(o))
        return p.value(o);
    if (ini && ini->contains(key))
        return ini->value(key).toString();
    return fallback;
}

// Paths are made absolute once, from the folder the program was started in: a relative name means
// something else to the local-socket layer, and messages name the file that is really used.
QString absolute(const QString &path)
{
    // An empty path stays empty instead of becoming the starting folder.
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString withAbsolutePath(const QString &dbUrl)
{
    // Only sqlite URLs carry a file path. Started in /srv, "sqlite:db/x.db" becomes
    // "sqlite:/srv/db/x.db"; any other URL passes unchanged.
    if (!dbUrl.startsWith(u"sqlite:"_s))
        return dbUrl;
    try {
        return u"sqlite:"_s + absolute(DatabaseUrl::parse(dbUrl).path);
    } catch (const QvoError &) {
        return dbUrl; // the database reports it
    }
}

// The keys an INI file may hold, all outside any section (or in [General], the same).
const QStringList kIniKeys{u"data_dir"_s, u"db"_s,          u"link"_s,    u"text_dir"_s,
                           u"log_dir"_s,  u"control_socket"_s, u"headless"_s};

// "FILE:LINE: what is wrong" for the first section or key the program does not read: a misspelt
// key would otherwise be ignored without a word. "" when every line is understood.
QString unknownIniEntry(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives no complaint here; readability and INI validity are
    // checked by the caller.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Blank lines and comment lines starting with ';' or '#' are skipped.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const QString where = u"%1:%2: "_s.arg(path).arg(number);
        if (line.startsWith(u'[')) {
            // Only [General] is accepted as a section header, in any letter case.
            if (line.compare(u"[General]"_s, Qt::CaseInsensitive) != 0)
                return where + u"unknown section %1 (the settings go outside any section)"_s.arg(line);
            continue;
        }
        // The key is the text before the first '='. A line without '=' is reported whole as the
        // key.
        const QString key = line.section(u'=', 0, 0).trimmed();
        // Keys are compared case-sensitively, so "DB" is reported as unknown.
        if (!line.contains(u'=') || !kIniKeys.contains(key))
            return where + u"unknown key \"%1\" (known: %2)"_s.arg(key, kIniKeys.join(u", "_s));
    }
    return {};
}

// The links of the command line (every --link) or else of the INI file (QSettings reads a value
// with commas as a list), one spec per entry; "" when all are well formed and none is repeated,
// otherwise why not.
QString readLinks(const QStringList &given, LocalSettings &s)
{
    for (const QString &entry : given) {
        // Each entry may hold several specs: "serial:/dev/ttyS0,tcp:h:4000" gives two.
        for (const QString &part : entry.split(u',')) {
            const QString spec = part.trimmed();
            WireDriverSettings link;
            // Each spec is parsed into a fresh settings object, so fields its branch of
            // parseLinkSpec leaves alone keep their defaults.
            if (!parseLinkSpec(spec, link))
                return u"Link \"%1\" is not serial, serial:DEVICE or tcp:HOST:PORT."_s.arg(spec);
            // Repeats are found by the exact trimmed text, so "tcp:a:1" and "tcp:A:1" count as
            // different.
            if (s.linkSpecs.contains(spec))
                return u"Link \"%1\" is named twice."_s.arg(spec);
            // linkSpecs and links stay parallel: the same index names the text and its parsed
            // settings.
            s.linkSpecs.append(spec);
            s.links.append(link);
        }
    }
    return {};
}

} // namespace

QString defaultDataDir()
{
    // The program's own folder inside the platform's shared writable data location.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(kProgramName);
}

bool parseLinkSpec(const QString &spec, WireDriverSettings &out)
{
    // A bare "serial" leaves both the device and the TCP host empty.
    if (spec == u"serial"_s) {
        out.serialDevice.clear();
        out.tcpHost.clear();
        return true;
    }
    // The length test rejects "serial:" with nothing after it.
    if (spec.startsWith(u"serial:"_s) && spec.size() > 7) {
        out.serialDevice = spec.mid(7);
        out.tcpHost.clear();
        return true;
    }
    if (!spec.startsWith(u"tcp:"_s))
        return false;
    const QString rest = spec.mid(4);
    // The last colon separates the port, so the host may itself contain colons: "tcp:::1:5000"
    // gives host "::1" and port 5000.
    const qsizetype colon = rest.lastIndexOf(u':');
    // A missing colon (-1) or an empty host (0, as in "tcp::5000") is rejected.
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint port = rest.mid(colon + 1).toUInt(&ok);
    // toUInt fails on an empty or non-numeric port, as in "tcp:h:" or "tcp:h:x"; 0 and values
    // above 65535 are rejected too.
    if (!ok || port == 0 || port > 65535)
        return false;
    out.tcpHost = rest.left(colon);
    out.tcpPort = quint16(port);
    return true;
}

CommandLineResult parseCommandLine(const QStringList &arguments, const QString &defaultDataDir)
{
    const Options o;
    QCommandLineParser p;
    p.setApplicationDescription(
        u"Connects the handheld ordering terminals to the restaurant's management database.\n"
        "\"/AutoConnect\" anywhere on the command line connects the network at the end of start-up."_s);
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption version = p.addVersionOption();
    p.addOptions({o.headless, o.dataDir, o.db, o.link, o.textDir, o.logDir, o.controlSocket, o.config});
    p.addPositionalArgument(u"/AutoConnect"_s, u"Connect the network at once."_s, u"[/AutoConnect]"_s);

    // parse() and not process(): errors come back as a result instead of ending the program.
    if (!p.parse(arguments))
        return failure(p.errorText());
    if (p.isSet(help)) {
        CommandLineResult r;
        r.action = CommandLineResult::Action::Help;
        // Read before any application object exists, the parser cannot know the program's name.
        r.message = p.helpText().trimmed().replace(u"<executable_name>"_s,
                                                   QFileInfo(arguments.value(0, u"quarvohost"_s)).fileName());
        return r;
    }
    if (p.isSet(version)) {
        CommandLineResult r;
        r.action = CommandLineResult::Action::Version;
        r.message = kVersion;
        return r;
    }

    LocalSettings s;
    for (const QString &arg : p.positionalArguments()) {
        // Each positional argument must contain /AutoConnect; for example "start" is refused.
        if (!arg.contains(kAutoConnect, Qt::CaseInsensitive))
            return failure(u"Unexpected argument \"%1\"; only /AutoConnect is understood."_s.arg(arg));
    }
    // The whole argument text after the program name is searched, option values included.
    s.autoConnect = arguments.mid(1).join(u' ').contains(kAutoConnect, Qt::CaseInsensitive);

    // Only the command-line folder is used to find the INI file, since a data_dir key cannot
    // choose where its own file is looked for.
    const QString cmdDataDir = p.value(o.dataDir);
    QString iniPath;
    // A file named with --config must exist; without that option the INI file is optional.
    if (p.isSet(o.config)) {
        iniPath = p.value(o.config);
        if (!QFileInfo(iniPath).isFile())
            return failure(u"Settings file %1 does not exist."_s.arg(iniPath));
    } else {
        const QString candidate = QDir(cmdDataDir.isEmpty() ? defaultDataDir : cmdDataDir).filePath(kIniFileName);
        if (QFileInfo::exists(candidate))
            iniPath = candidate;
    }
    std::unique_ptr<QSettings> ini;
    if (!iniPath.isEmpty()) {
        if (!QFileInfo(iniPath).isReadable())
            return failure(u"Settings file %1 cannot be read."_s.arg(iniPath));
        ini = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
        if (ini->status() != QSettings::NoError)
            return failure(u"Settings file %1 is not a valid INI file."_s.arg(iniPath));
        // Checked only after QSettings has accepted the file; the first unknown line ends the
        // parse.
        if (const QString unknown = unknownIniEntry(iniPath); !unknown.isEmpty())
            return failure(unknown);
        s.configFile = absolute(iniPath);
    }

    // Resolved first because the defaults below derive from it: with only --data-dir /srv/q, the
    // text and log folders are /srv/q and the database lies inside it.
    s.dataDir = absolute(pick(p, o.dataDir, ini.get(), u"data_dir"_s, defaultDataDir));
    const QDir data(s.dataDir);
    // Either source turns headless on, and the INI file cannot turn off a --headless given on the
    // command line.
    s.headless = p.isSet(o.headless) || (ini && ini->value(u"headless"_s, false).toBool());
    s.dbUrl = withAbsolutePath(
        pick(p, o.db, ini.get(), u"db"_s, u"sqlite:"_s + data.filePath(kDefaultDatabaseName)));
    s.textDir = absolute(pick(p, o.textDir, ini.get(), u"text_dir"_s, s.dataDir));
    s.logDir = absolute(pick(p, o.logDir, ini.get(), u"log_dir"_s, s.dataDir));
    s.controlSocket =
        absolute(pick(p, o.controlSocket, ini.get(), u"control_socket"_s, data.filePath(kControlSocketName)));
    // Any --link replaces the INI links entirely, without merging; with neither, one bare "serial"
    // link is used.
    const QStringList links = p.isSet(o.link)                   ? p.values(o.link)
                              : ini && ini->contains(u"link"_s) ? ini->value(u"link"_s).toStringList()
                                                                : QStringList{u"serial"_s};
    // Stops at the first malformed or repeated spec.
    if (const QString why = readLinks(links, s); !why.isEmpty())
        return failure(why);

    CommandLineResult r;
    r.action = CommandLineResult::Action::Run;
    r.settings = std::move(s);
    return r;
}

} // namespace quarvo::app
