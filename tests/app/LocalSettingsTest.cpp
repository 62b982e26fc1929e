/*
 * Checks how parseCommandLine turns an argument list and a data folder into a CommandLineResult.
 * The result carries an action (Run, Help, Version or Error), a message and the resolved settings.
 * With no arguments, every default comes from the data folder, and relative paths leave the parser
 * absolute. An INI file fills in settings and the command line then overrides them. Each refusal
 * quotes the offending argument on a single line.
 */
#include "app/LocalSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::app::CommandLineResult;
using quarvo::app::parseCommandLine;

namespace {

using Action = CommandLineResult::Action;

// Puts a program name where argv[0] would be, so every element of args is read as an argument. The
// default data folder is /var/lib/qh, and DefaultsLiveInTheDataFolder relies on no INI file being
// found there.
CommandLineResult parse(QStringList args, const QString &dataDir = u"/var/lib/qh"_s)
{
    args.prepend(u"quarvohost"_s);
    return parseCommandLine(args, dataDir);
}

// A failed open ends only this helper, because gtest's ASSERT macros return from the enclosing
// void function; the calling test then carries on without the file.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// With no arguments, the database is quarvo.sqlite and the control socket quarvohost.sock inside
// the data folder, and logs and texts go to the folder itself. The single default link is the bare
// spec "serial", which sets no TCP host.
TEST(LocalSettingsTest, DefaultsLiveInTheDataFolder)
{
    const CommandLineResult r = parse({});
    ASSERT_EQ(r.action, Action::Run) << r.message.toStdString();
    EXPECT_FALSE(r.settings.headless);
    EXPECT_FALSE(r.settings.autoConnect);
    EXPECT_EQ(r.settings.dbUrl, u"sqlite:/var/lib/qh/quarvo.sqlite"_s);
    EXPECT_EQ(r.settings.controlSocket, u"/var/lib/qh/quarvohost.sock"_s);
    EXPECT_EQ(r.settings.logDir, u"/var/lib/qh"_s);
    EXPECT_EQ(r.settings.textDir, u"/var/lib/qh"_s);
    EXPECT_EQ(r.settings.linkSpecs, QStringList{u"serial"_s});
    ASSERT_EQ(r.settings.links.size(), 1);
    EXPECT_TRUE(r.settings.links.at(0).tcpHost.isEmpty());
    EXPECT_TRUE(r.settings.configFile.isEmpty());
}

// A relative name means something else to the local-socket layer ("Name error") than to the
// file system, so every path leaves the parser absolute, taken from the current folder.
TEST(LocalSettingsTest, RelativePathsBecomeAbsolute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The working folder is switched so that relative arguments resolve into the temporary folder,
    // and saved so it can be put back.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Read back rather than taken from dir.path(), so the expected strings spell the folder the
    // same way the parser sees it.
    const QString here = QDir::currentPath();
    writeFile(here + u"/qh.ini"_s, "log_dir=logs\n");
    // Relative --data-dir, --text-dir (its ./ dropped) and --config. The default database and
    // socket then follow the absolute data folder: dati becomes here/dati, and the database
    // becomes sqlite:here/dati/quarvo.sqlite.
    const CommandLineResult r =
        parse({u"--data-dir"_s, u"dati"_s, u"--text-dir"_s, u"./testi"_s, u"--config"_s, u"qh.ini"_s});
    // A sqlite URL keeps its scheme while its path is resolved and cleaned, so sqlite:../x.db
    // becomes sqlite: followed by the parent of here and /x.db.
    const CommandLineResult other = parse(
        {u"--data-dir"_s, u"dati"_s, u"--db"_s, u"sqlite:../x.db"_s, u"--control-socket"_s, u"ctl.sock"_s});
    const CommandLineResult server =
        parse({u"--data-dir"_s, u"dati"_s, u"--db"_s, u"postgresql://quarvo@db.example:5432/gestionale"_s});
    // Restored before the first assertion that could end the test, so a failure never leaves later
    // tests working inside a temporary folder that is deleted when dir goes out of scope.
    QDir::setCurrent(before);
    ASSERT_EQ(r.action, Action::Run) << r.message.toStdString();
    ASSERT_EQ(other.action, Action::Run) << other.message.toStdString();
    const struct
    {
        QString got, expected;
    } cases[] = {
        {r.settings.dataDir, here + u"/dati"_s},
        {r.settings.dbUrl, u"sqlite:"_s + here + u"/dati/quarvo.sqlite"_s},
        {r.settings.controlSocket, here + u"/dati/quarvohost.sock"_s},
        {r.settings.textDir, here + u"/testi"_s},
        {r.settings.logDir, here + u"/logs"_s},
        {r.settings.configFile, here + u"/qh.ini"_s},
        {other.settings.dbUrl, u"sqlite:"_s + QDir::cleanPath(here + u"/../x.db"_s)},
        {other.settings.controlSocket, here + u"/ctl.sock"_s},
        {server.settings.dbUrl, u"postgresql://quarvo@db.example:5432/gestionale"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// Any argument containing /autoconnect, in any letter case and with anything before or after it,
// turns autoConnect on. Such an argument is not refused the way "stray" is in
// BadCommandLinesAreRefusedWithAReason.
TEST(LocalSettingsTest, AutoConnectIsASubstringInAnyCase)
{
    const struct
    {
        QStringList args;
        bool autoConnect;
    } cases[] = {
        {{u"/AutoConnect"_s}, true},
        {{u"/autoconnect"_s}, true},
        {{u"/AUTOCONNECTNOW"_s}, true},
        {{u"--headless"_s, u"x/AutoConnect"_s}, true},
        {{u"--headless"_s}, false},
    };
    for (const auto &c : cases) {
        const CommandLineResult r = parse(c.args);
        ASSERT_EQ(r.action, Action::Run) << c.args.join(u' ').toStdString() << ": " << r.message.toStdString();
        EXPECT_EQ(r.settings.autoConnect, c.autoConnect) << c.args.join(u' ').toStdString();
    }
}

TEST(LocalSettingsTest, OptionsAndLinkForms)
{
    const CommandLineResult r = parse({u"--headless"_s, u"--db"_s, u"postgresql://u@/db?host=/run/pg"_s,
                                       u"--link"_s, u"tcp:127.0.0.1:4600"_s, u"--text-dir"_s, u"/t"_s,
                                       u"--log-dir"_s, u"/l"_s, u"--control-socket"_s, u"/s/c.sock"_s});
    ASSERT_EQ(r.action, Action::Run) << r.message.toStdString();
    EXPECT_TRUE(r.settings.headless);
    EXPECT_EQ(r.settings.dbUrl, u"postgresql://u@/db?host=/run/pg"_s);
    ASSERT_EQ(r.settings.links.size(), 1);
    EXPECT_EQ(r.settings.links.at(0).tcpHost, u"127.0.0.1"_s);
    EXPECT_EQ(r.settings.links.at(0).tcpPort, 4600);
    EXPECT_EQ(r.settings.textDir, u"/t"_s);
    EXPECT_EQ(r.settings.logDir, u"/l"_s);
    EXPECT_EQ(r.settings.controlSocket, u"/s/c.sock"_s);

    quarvo::WireDriverSettings w;
    ASSERT_TRUE(quarvo::app::parseLinkSpec(u"serial:/dev/ttyUSB0"_s, w));
    EXPECT_EQ(w.serialDevice, u"/dev/ttyUSB0"_s);
    EXPECT_TRUE(w.tcpHost.isEmpty());
    // For an IPv6 address the port is what follows the last colon, and the host keeps its square
    // brackets.
    ASSERT_TRUE(quarvo::app::parseLinkSpec(u"tcp:[::1]:4600"_s, w));
    EXPECT_EQ(w.tcpHost, u"[::1]"_s);
}

TEST(LocalSettingsTest, HelpAndVersion)
{
    EXPECT_EQ(parse({u"--version"_s}).action, Action::Version);
    EXPECT_EQ(parse({u"--version"_s}).message, u"1.22.2"_s);
    const CommandLineResult help = parse({u"--help"_s});
    EXPECT_EQ(help.action, Action::Help);
    EXPECT_TRUE(help.message.contains(u"--headless"_s));
    EXPECT_TRUE(help.message.contains(u"--control-socket"_s));
}

// Each case must give Error with a one-line message quoting the offending piece. The cases are an
// unknown option, a stray word, --db with no value, an unknown scheme, and port 70000, which is
// beyond 65535. Also refused: a tcp spec with no host, the bad entry inside a comma list, the
// empty entry after a trailing comma, and serial: without a device. The last two are a missing
// --config file and a link named twice across two options, where the space after the comma does
// not hide the duplicate.
TEST(LocalSettingsTest, BadCommandLinesAreRefusedWithAReason)
{
    const struct
    {
        QStringList args;
        QString mentions;
    } cases[] = {
        {{u"--colour"_s}, u"colour"_s},
        {{u"stray"_s}, u"stray"_s},
        {{u"--db"_s}, u"db"_s},
        {{u"--link"_s, u"udp:1.2.3.4:5"_s}, u"udp:1.2.3.4:5"_s},
        {{u"--link"_s, u"tcp:host:70000"_s}, u"tcp:host:70000"_s},
        {{u"--link"_s, u"tcp:4600"_s}, u"tcp:4600"_s},
        {{u"--link"_s, u"tcp:a:1,tcp:b:x"_s}, u"tcp:b:x"_s},
        {{u"--link"_s, u"tcp:a:1,"_s}, u"Link \"\""_s},
        {{u"--link"_s, u"tcp:a:1"_s, u"--link"_s, u"serial:/dev/ttyS0, tcp:a:1"_s},
         u"tcp:a:1\" is named twice"_s},
        {{u"--link"_s, u"serial:"_s}, u"serial:"_s},
        {{u"--config"_s, u"/nowhere/quarvohost.ini"_s}, u"/nowhere/quarvohost.ini"_s},
    };
    for (const auto &c : cases) {
        const CommandLineResult r = parse(c.args);
        EXPECT_EQ(r.action, Action::Error) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.message.contains(c.mentions)) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(u'\n')) << r.message.toStdString();
    }
}

// A quarvohost.ini in the data folder is read without --config, and its db, link, log_dir and
// headless keys fill the settings.
TEST(LocalSettingsTest, IniFileIsReadAndTheCommandLineWins)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"quarvohost.ini"_s);
    writeFile(ini, "db=sqlite:/data/r.sqlite\nlink=tcp:localhost:4700\nlog_dir=/logs\nheadless=true\n");

    const CommandLineResult found = parse({}, dir.path());
    ASSERT_EQ(found.action, Action::Run) << found.message.toStdString();
    EXPECT_EQ(found.settings.configFile, ini);
    EXPECT_EQ(found.settings.dbUrl, u"sqlite:/data/r.sqlite"_s);
    ASSERT_EQ(found.settings.links.size(), 1);
    EXPECT_EQ(found.settings.links.at(0).tcpPort, 4700);
    EXPECT_EQ(found.settings.logDir, u"/logs"_s);
    EXPECT_TRUE(found.settings.headless);

    // Here the file is named by --config while the data folder stays the default; --log-dir beats
    // the file's log_dir, while the file's db still applies.
    const CommandLineResult overridden = parse({u"--config"_s, ini, u"--log-dir"_s, u"/elsewhere"_s});
    ASSERT_EQ(overridden.action, Action::Run);
    EXPECT_EQ(overridden.settings.logDir, u"/elsewhere"_s);
    EXPECT_EQ(overridden.settings.dbUrl, u"sqlite:/data/r.sqlite"_s);
}
// Each base station is one link: the option repeated, entries separated by commas, or the INI
// file's list; the command line replaces the INI file's links rather than adding to them.
TEST(LocalSettingsTest, SeveralLinksKeepTheirOrder)
{
    QTemporaryDir dir;
    // The file's list uses a comma followed by a space, yet the specs come back trimmed.
    writeFile(dir.filePath(u"quarvohost.ini"_s), "link=tcp:127.0.0.1:4600, serial:/dev/ttyUSB0\n");
    const QStringList both{u"tcp:127.0.0.1:4600"_s, u"serial:/dev/ttyUSB0"_s};
    const struct
    {
        QStringList args;
        QStringList specs;
    } cases[] = {
        {{u"--link"_s, both[0], u"--link"_s, both[1]}, both},
        {{u"--link"_s, both.join(u',')}, both},
        {{u"--config"_s, dir.filePath(u"quarvohost.ini"_s)}, both},
        {{u"--config"_s, dir.filePath(u"quarvohost.ini"_s), u"--link"_s, u"tcp:b:1"_s}, {u"tcp:b:1"_s}},
    };
    for (const auto &c : cases) {
        const CommandLineResult r = parse(c.args);
        ASSERT_EQ(r.action, Action::Run)
            << c.args.join(u' ').toStdString() << ": " << r.message.toStdString();
        EXPECT_EQ(r.settings.linkSpecs, c.specs) << c.args.join(u' ').toStdString();
        ASSERT_EQ(r.settings.links.size(), c.specs.size());
    }
    // The first case is parsed again to check each link's kind: the tcp entry leaves the serial
    // device empty, and the serial entry leaves the TCP host empty.
    const CommandLineResult r = parse(cases[0].args);
    EXPECT_EQ(r.settings.links.at(0).tcpPort, 4600);
    EXPECT_TRUE(r.settings.links.at(0).serialDevice.isEmpty());
    EXPECT_EQ(r.settings.links.at(1).serialDevice, u"/dev/ttyUSB0"_s);
    EXPECT_TRUE(r.settings.links.at(1).tcpHost.isEmpty());
}


// A bad link in the INI file is refused just as it is on the command line, with the value quoted
// in the message.
TEST(LocalSettingsTest, IniWithABadLinkIsRefused)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"quarvohost.ini"_s), "link=carrier-pigeon\n");
    const CommandLineResult r = parse({}, dir.path());
    EXPECT_EQ(r.action, Action::Error);
    EXPECT_TRUE(r.message.contains(u"carrier-pigeon"_s));
}

} // namespace
