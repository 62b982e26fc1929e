// The documentation's examples, run as written. Every fenced block of README.md and docs/*.md says
// what it holds in its info string ("```KIND ..."), and the kind says how it is checked:
//   scenario        played by quarvosim against the real host on a fresh demo restaurant
//   quarvoctl       each line runs on the demo's database ("URL" standing for it)
//   sh              run by bash (errexit) with the built programs on PATH; the blocks of one file are
//                   one session, in order, in a fresh folder that is also HOME and holds the source's
//                   examples/ and scenarios/; a TCP port 4600 stands for a free port
//   sh not run: WHY a command the test cannot run (it installs a package, needs root or a device)
//   output          what the shell block just before it prints: each of its lines, in order, is a
//                   line of that output (a time HH:MM in it stands for any time)
//   usage           a program's synopsis: every --option it names is one the program's --help lists
//   ini             an INI file quarvohost reads with --config
//   csv FILE        rows of a restaurant file: merged into examples/demo-restaurant, which must then
//                   import into the demo without a problem
//   text            output, layouts, byte dumps: read, not run
// A fence of any other kind, a bare one included, fails with its FILE:LINE: a doc cannot drift from
// the programs it describes. The commands the prose quotes in backticks name options their program
// has as well.
#include "HostAndSim.h"

#include "CsvFile.h"
#include "app/LocalSettings.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using quarvo::test::HostAndSim;

namespace {

struct Example
{
    QString where; // FILE:LINE of the opening fence
    QString kind;  // the info string's first word
    QString rest;  // what follows it
    QString text;
};

// Every fenced block of the documentation, in file and line order.
QList<Example> allExamples()
{
    const QString source = qEnvironmentVariable("QUARVO_SOURCE_DIR");
    QStringList files{u"README.md"_s};
    for (const QString &name : QDir(source + u"/docs"_s).entryList({u"*.md"_s}, QDir::Files, QDir::Name))
        files << u"docs/"_s + name;
    QList<Example> found;
    for (const QString &name : files) {
        QFile file(source + u'/' + name);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << name.toStdString();
            continue;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString fence = lines[i].trimmed();
            if (!fence.startsWith(u"```"_s))
                continue;
            // A fence indented in a list item: its lines lose that indentation, as Markdown reads them.
            const qsizetype indent = lines[i].indexOf(u'`');
            const QString info = fence.mid(3).trimmed();
            const qsizetype blank = info.indexOf(u' ');
            Example e{u"%1:%2"_s.arg(name).arg(i + 1),
                      info.left(blank),
                      blank < 0 ? QString() : info.mid(blank + 1),
                      {}};
            while (++i < lines.size() && lines[i].trimmed() != u"```"_s) {
                qsizetype cut = 0;
                while (cut < indent && cut < lines[i].size() && lines[i][cut] == u' ')
                    ++cut;
                e.text += lines[i].mid(cut) + u'\n';
            }
            found << e;
        }
    }
    return found;
}

QList<Example> examples(const QString &kind)
{
    QList<Example> found;
    for (const Example &e : allExamples())
        if (e.kind == kind)
            found << e;
    return found;
}

// A command line as a shell splits it: blanks separate words, double quotes group them, "#" starts a
// comment.
QStringList words(const QString &line)
{
    static const QRegularExpression word(uR"re("([^"]*)"|(#.*)|(\S+))re"_s);
    QStringList out;
    for (auto it = word.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(2) > 0)
            break;
        out << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(3));
    }
    return out;
}

// Runs `program` to its end; its exit code (-1 when it did not end) and its output in `output`.
int run(const QString &program, const QStringList &args, QString &output, int ms = HostAndSim::kStartMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ended = p.waitForFinished(ms);
    if (!ended) {
        p.kill();
        p.waitForFinished(HostAndSim::kStopMs);
    }
    output = QString::fromUtf8(p.readAll());
    return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(DocsExamples, EveryFenceSaysWhatItHolds)
{
    const QStringList kinds{u"scenario"_s, u"quarvoctl"_s, u"sh"_s,  u"output"_s,
                            u"usage"_s,    u"ini"_s,       u"csv"_s, u"text"_s};
    const QList<Example> all = allExamples();
    ASSERT_FALSE(all.isEmpty());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Example &e = all[i];
        const std::string where = e.where.toStdString();
        if (e.kind == u"output"_s) {
            EXPECT_TRUE(i > 0 && all[i - 1].kind == u"sh"_s && all[i - 1].rest.isEmpty() &&
                        all[i - 1].where.section(u':', 0, 0) == e.where.section(u':', 0, 0))
                << where << ": an output block follows the shell block that is run and prints it";
        }
        EXPECT_TRUE(kinds.contains(e.kind)) << where << ": a fence of kind \"" << e.kind.toStdString()
                                            << "\"; mark it as one of: " << kinds.join(u", "_s).toStdString()
                                            << " (tests/e2e/DocsExamplesTest.cpp says how each is checked)";
        if (e.kind == u"sh"_s && !e.rest.isEmpty()) {
            EXPECT_TRUE(e.rest.startsWith(u"not run: "_s) && e.rest.size() > 9)
                << where << ": a shell block that is not run says why: \"```sh not run: REASON\"";
        } else if (e.kind == u"csv"_s) {
            EXPECT_TRUE(e.rest.endsWith(u".csv"_s))
                << where << ": a CSV block names its file: \"```csv dishes.csv\"";
        } else {
            EXPECT_EQ(e.rest, QString())
                << where << ": nothing follows the kind \"" << e.kind.toStdString() << "\"";
        }
    }
}

TEST(DocsExamples, EveryScenarioPlaysOnTheDemo)
{
    const QList<Example> scenarios = examples(u"scenario"_s);
    ASSERT_FALSE(scenarios.isEmpty()) << "docs/scenarios.md has an example";
    for (const Example &e : scenarios) {
        SCOPED_TRACE(e.where.toStdString());
        HostAndSim sys;
        ASSERT_EQ(sys.initDemo(), QString());
        const QString file = sys.dir.filePath(u"example.scn"_s);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(e.text.toUtf8());
        }
        QProcess *sim = nullptr;
        QString output;
        const int port = sys.startSimOverTcp(file, sim, output);
        ASSERT_GT(port, 0) << output.toStdString();
        sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
        EXPECT_EQ(HostAndSim::finish(*sim, output), 0) << output.toStdString();
    }
}

TEST(DocsExamples, EveryQuarvoctlLineRunsOnTheDemo)
{
    const QList<Example> blocks = examples(u"quarvoctl"_s);
    ASSERT_FALSE(blocks.isEmpty()) << "docs/settings.md has an example";
    HostAndSim sys;
    ASSERT_EQ(sys.initDemo(), QString());
    for (const Example &e : blocks) {
        for (const QString &line : e.text.split(u'\n', Qt::SkipEmptyParts)) {
            QStringList args = words(line);
            if (args.isEmpty())
                continue;
            const std::string where = (e.where + u": "_s + line).toStdString();
            ASSERT_EQ(args.takeFirst(), u"quarvoctl"_s) << where;
            args.replaceInStrings(QRegularExpression(u"^URL$"_s), sys.dbUrl);
            QString output;
            EXPECT_EQ(run(sys.bin + u"/tools/quarvoctl"_s, args, output), 0) << where << "\n"
                                                                             << output.toStdString();
        }
    }
}

// A free TCP port of this machine (free when asked; the shell block takes it at once).
quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// The first line of `shown` (an output block) that `output` lacks, where the lines of `shown` must be
// lines of `output` in the same order and a time "HH:MM" of `shown` matches any; "" when none.
QString firstLineNotPrinted(const QString &output, const QString &shown)
{
    static const QRegularExpression time(uR"(\d\d:\d\d)"_s);
    const QStringList printed = output.split(u'\n');
    qsizetype at = 0;
    for (const QString &line : shown.split(u'\n', Qt::SkipEmptyParts)) {
        const QString text = line.trimmed();
        QString regex = u"^"_s;
        qsizetype from = 0;
        for (auto it = time.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            regex += QRegularExpression::escape(text.mid(from, m.capturedStart() - from)) + uR"(\d\d:\d\d)"_s;
            from = m.capturedEnd();
        }
        const QRegularExpression pattern(regex + QRegularExpression::escape(text.mid(from)) + u'$');
        while (at < printed.size() && !pattern.match(printed[at].trimmed()).hasMatch())
            ++at;
        if (at == printed.size())
            return line;
        ++at;
    }
    return QString();
}

TEST(DocsExamples, EveryShellBlockRunsInOrder)
{
    QMap<QString, QList<Example>> byFile;
    for (const Example &e : allExamples())
        if ((e.kind == u"sh"_s && e.rest.isEmpty()) || e.kind == u"output"_s)
            byFile[e.where.section(u':', 0, 0)] << e;
    ASSERT_TRUE(byFile.contains(u"docs/restaurant-files.md"_s))
        << "the newcomer's walkthrough is a shell block";
    const QString bin = qEnvironmentVariable("QUARVO_BINARY_DIR");
    const QString source = qEnvironmentVariable("QUARVO_SOURCE_DIR");
    for (auto file = byFile.cbegin(); file != byFile.cend(); ++file) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        for (const QString &folder : {u"examples"_s, u"scenarios"_s})
            ASSERT_TRUE(QFile::link(source + u'/' + folder, home.filePath(folder)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.remove(u"QUARVO_DB"_s);
        env.insert(u"PATH"_s, QStringList{bin + u"/tools"_s, bin + u"/src/app"_s, bin + u"/sim"_s,
                                          bin + u"/web"_s, env.value(u"PATH"_s)}
                                  .join(u':'));
        QString output; // of the last shell block
        for (const Example &e : *file) {
            if (e.kind == u"output"_s) {
                const QString missing = firstLineNotPrinted(output, e.text);
                EXPECT_TRUE(missing.isEmpty())
                    << e.where.toStdString() << ": the shell block before did not print "
                    << "this line (or not in this order):\n"
                    << missing.toStdString() << "\n--- it printed:\n"
                    << output.toStdString();
                continue;
            }
            const QString port = QString::number(freePort());
            QString script = e.text;
            script.replace(QRegularExpression(uR"((tcp:(?:[\w.]+:)?)4600\b)"_s), u"\\1"_s + port);
            QProcess shell;
            shell.setProcessChannelMode(QProcess::MergedChannels);
            shell.setWorkingDirectory(home.path());
            shell.setProcessEnvironment(env);
            // Its own process group, so that what it left running is stopped with it.
            shell.start(u"setsid"_s, {u"bash"_s, u"-e"_s, u"-o"_s, u"pipefail"_s, u"-c"_s, script});
            ASSERT_TRUE(shell.waitForStarted(HostAndSim::kStartMs)) << e.where.toStdString();
            const auto group = pid_t(shell.processId());
            ASSERT_GT(group, 0);
            const bool ended = shell.waitForFinished(HostAndSim::kScenarioMs);
            ::kill(-group, SIGKILL);
            if (!ended)
                shell.waitForFinished(HostAndSim::kStopMs);
            output = QString::fromUtf8(shell.readAll());
            ASSERT_TRUE(ended && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0)
                << e.where.toStdString() << ": the shell block failed"
                << (ended ? " (exit code " + std::to_string(shell.exitCode()) + ")" : " (did not end)")
                << ":\n"
                << e.text.toStdString() << "--- its output:\n"
                << output.toStdString();
        }
    }
}

// The --help of our programs, by name; "" for a program that is not built.
class Helps
{
public:
    QString of(const QString &program)
    {
        if (!texts.contains(program)) {
            const QString bin = qEnvironmentVariable("QUARVO_BINARY_DIR");
            const QMap<QString, QString> paths{{u"quarvohost"_s, bin + u"/src/app/quarvohost"_s},
                                               {u"quarvoctl"_s, bin + u"/tools/quarvoctl"_s},
                                               {u"quarvosim"_s, bin + u"/sim/quarvosim"_s},
                                               {u"quarvoweb"_s, bin + u"/web/quarvoweb"_s}};
            QString help;
            if (QFileInfo::exists(paths.value(program))) {
                EXPECT_EQ(run(paths.value(program), {u"--help"_s}, help), 0) << help.toStdString();
            }
            texts.insert(program, help);
        }
        return texts.value(program);
    }
    static bool isProgram(const QString &word)
    {
        return QStringList{u"quarvohost"_s, u"quarvoctl"_s, u"quarvosim"_s, u"quarvoweb"_s}.contains(word);
    }

private:
    QMap<QString, QString> texts;
};

// Every option `line` names is in `help`.
void expectOptionsIn(const QString &help, const QString &where, const QString &line)
{
    static const QRegularExpression option(uR"((--[a-z][a-z-]*|/AutoConnect))"_s);
    for (auto it = option.globalMatch(line); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QRegularExpression listed(QRegularExpression::escape(name) + uR"((?![\w-]))"_s,
                                        name.startsWith(u'/') ? QRegularExpression::CaseInsensitiveOption
                                                              : QRegularExpression::NoPatternOption);
        EXPECT_TRUE(help.contains(listed)) << where.toStdString() << ": " << line.toStdString() << ": "
                                           << name.toStdString() << " is not in the program's --help:\n"
                                           << help.toStdString();
    }
}

TEST(DocsExamples, EveryUsageNamesOptionsTheProgramHas)
{
    Helps helps;
    const QList<Example> blocks = examples(u"usage"_s);
    ASSERT_FALSE(blocks.isEmpty());
    for (const Example &e : blocks) {
        QString program; // of the last line that named one
        for (const QString &line : e.text.split(u'\n', Qt::SkipEmptyParts)) {
            const QString first = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
            if (Helps::isProgram(first))
                program = first;
            ASSERT_FALSE(program.isEmpty()) << e.where.toStdString() << ": a usage names its program first";
            if (helps.of(program).isEmpty())
                GTEST_SKIP() << program.toStdString() << " is not built";
            expectOptionsIn(helps.of(program), e.where, line);
        }
    }
}

// The commands the prose quotes (`quarvoctl init-demo --tables N`) name options their program has.
TEST(DocsExamples, EveryQuotedCommandNamesOptionsTheProgramHas)
{
    Helps helps;
    const QString source = qEnvironmentVariable("QUARVO_SOURCE_DIR");
    static const QRegularExpression quoted(u"`((quarvohost|quarvoctl|quarvosim|quarvoweb) [^`]*)`"_s);
    int found = 0;
    for (const QString &name :
         QStringList{u"README.md"_s} + QDir(source + u"/docs"_s).entryList({u"*.md"_s})) {
        const QString path = name == u"README.md"_s ? name : u"docs/"_s + name;
        QFile file(source + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            for (auto it = quoted.globalMatch(lines[i]); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                ++found;
                if (!helps.of(m.captured(2)).isEmpty())
                    expectOptionsIn(helps.of(m.captured(2)), u"%1:%2"_s.arg(path).arg(i + 1), m.captured(1));
            }
    }
    EXPECT_GT(found, 0);
}

TEST(DocsExamples, EveryIniFileIsOneTheHostReads)
{
    const QList<Example> blocks = examples(u"ini"_s);
    ASSERT_FALSE(blocks.isEmpty()) << "docs/operations.md has an example";
    for (const Example &e : blocks) {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"quarvohost.ini"_s);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(e.text.toUtf8());
        }
        const auto read = quarvo::app::parseCommandLine({u"quarvohost"_s, u"--config"_s, file}, dir.path());
        EXPECT_EQ(read.action, quarvo::app::CommandLineResult::Action::Run)
            << e.where.toStdString() << ": " << read.message.toStdString();
    }
}

// `table` with the rows of `part` put in: a row whose first field (its code) the table has replaces
// the columns `part` names, any other row is added.
QByteArray merged(const quarvo::CsvTable &table, const quarvo::CsvTable &part)
{
    QList<QStringList> rows;
    for (const quarvo::CsvRow &r : table.rows)
        rows << r.fields;
    for (const quarvo::CsvRow &r : part.rows) {
        QStringList *row = nullptr;
        for (QStringList &existing : rows)
            if (existing.value(0) == r.fields.value(0))
                row = &existing;
        if (!row) {
            rows << QStringList(table.header.size(), QString());
            row = &rows.back();
        }
        for (qsizetype c = 0; c < part.header.size(); ++c) {
            const qsizetype column = table.header.indexOf(part.header[c].toLower());
            if (column >= 0)
                (*row)[column] = r.fields.value(c);
        }
    }
    return quarvo::writeCsv(table.header, rows);
}

TEST(DocsExamples, EveryCsvBlockImportsWithTheExample)
{
    const QList<Example> blocks = examples(u"csv"_s);
    ASSERT_FALSE(blocks.isEmpty()) << "docs/restaurant-files.md has examples";
    for (const Example &e : blocks) {
        SCOPED_TRACE(e.where.toStdString());
        HostAndSim sys;
        ASSERT_EQ(sys.initDemo(), QString());
        const QDir example(sys.source + u"/examples/demo-restaurant"_s);
        const QString folder = sys.dir.filePath(u"files"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &name : example.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(example.filePath(name), folder + u'/' + name));
        QFile target(folder + u'/' + e.rest);
        try {
            ASSERT_TRUE(target.open(QIODevice::ReadOnly)) << e.rest.toStdString() << " is not in the example";
            const quarvo::CsvTable table = quarvo::readCsv(target.readAll());
            target.close();
            const QByteArray text = merged(table, quarvo::readCsv(e.text.toUtf8()));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(text);
            target.close();
        } catch (const quarvo::CsvError &error) {
            FAIL() << "line " << error.line << ": " << error.text.toStdString();
        }
        QString output;
        EXPECT_EQ(sys.ctl({u"import"_s, folder, u"--dry-run"_s, u"--files"_s, sys.folder()}, &output),
                  QString())
            << output.toStdString();
    }
}

} // namespace
