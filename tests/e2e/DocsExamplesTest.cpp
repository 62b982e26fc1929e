// The documentation's examples, run as written: every fenced block marked "scenario" is played by
// quarvosim against the real host on a fresh demo restaurant, and every line of a block marked
// "quarvoctl" runs on the demo's database ("URL" standing for it). A doc cannot drift from the
// programs it describes.
#include "HostAndSim.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::test::HostAndSim;

namespace {

struct Example
{
    QString where; // FILE:LINE of the opening fence
    QString text;
};

// The fenced blocks of docs/*.md whose opening fence is "```KIND".
QList<Example> examples(const QString &kind)
{
    QList<Example> found;
    const QDir docs(qEnvironmentVariable("QUARVO_SOURCE_DIR") + u"/docs"_s);
    for (const QString &name : docs.entryList({u"*.md"_s}, QDir::Files, QDir::Name)) {
        QFile file(docs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed() != u"```"_s + kind)
                continue;
            Example e{u"docs/%1:%2"_s.arg(name).arg(i + 1), {}};
            while (++i < lines.size() && lines[i].trimmed() != u"```"_s)
                e.text += lines[i] + u'\n';
            found << e;
        }
    }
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
            SCOPED_TRACE((e.where + u": "_s + line).toStdString());
            QStringList args = words(line);
            if (args.isEmpty())
                continue;
            ASSERT_EQ(args.takeFirst(), u"quarvoctl"_s);
            args.replaceInStrings(QRegularExpression(u"^URL$"_s), sys.dbUrl);
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(sys.bin + u"/tools/quarvoctl"_s, args);
            ASSERT_TRUE(p.waitForFinished(HostAndSim::kStartMs));
            EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        }
    }
}

} // namespace
