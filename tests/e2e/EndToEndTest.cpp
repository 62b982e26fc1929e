// The whole system: the real quarvohost (headless) against quarvosim playing a scenario, on a
// fresh demo database, over TCP and over a pty pair. Every process is stopped at the end and
// every wait is bounded.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStartMs = 30000;
constexpr int kScenarioMs = 240000;
constexpr int kStopMs = 5000;

class EndToEnd : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    const QString bin = qEnvironmentVariable("QUARVO_BINARY_DIR");
    const QString source = qEnvironmentVariable("QUARVO_SOURCE_DIR");
    std::vector<std::unique_ptr<QProcess>> processes;
    QString dbUrl;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(bin.isEmpty()) << "QUARVO_BINARY_DIR is not set";
        dbUrl = u"sqlite:"_s + dir.filePath(u"demo.sqlite"_s);
        QProcess ctl;
        ctl.start(bin + u"/tools/quarvoctl"_s, {u"--db"_s, dbUrl, u"init-demo"_s, u"--files"_s, dir.path()});
        ASSERT_TRUE(ctl.waitForFinished(kStartMs)) << "quarvoctl init-demo did not finish";
        ASSERT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        // The newest first: the host before the line it is connected to.
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            QProcess &p = **it;
            if (p.state() == QProcess::NotRunning)
                continue;
            p.terminate();
            if (!p.waitForFinished(kStopMs)) {
                p.kill();
                p.waitForFinished(kStopMs);
            }
        }
    }

    QProcess &start(const QString &program, const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(kStartMs)) << program.toStdString();
        processes.push_back(std::move(p));
        return *processes.back();
    }

    void startHost(const QString &link)
    {
        start(bin + u"/src/app/quarvohost"_s, {u"--headless"_s, u"--data-dir"_s, dir.path(), u"--db"_s, dbUrl,
                                               u"--link"_s, link, u"/AutoConnect"_s});
    }

    QString scenario(const QString &name) const { return source + u"/scenarios/"_s + name; }

    // Waits for the scenario player to end; its exit code, its output in `output`.
    int finish(QProcess &sim, QString &output)
    {
        const bool ended = sim.waitForFinished(kScenarioMs);
        output = QString::fromLocal8Bit(sim.readAll());
        if (!ended)
            return -1;
        return sim.exitCode();
    }

    int playOverTcp(const QString &name, QString &output)
    {
        QProcess &sim = start(bin + u"/sim/quarvosim"_s,
                              {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--scenario"_s, scenario(name)});
        QByteArray banner;
        for (int waited = 0; !banner.contains('\n') && waited < kStartMs; waited += 100) {
            sim.waitForReadyRead(100);
            banner += sim.readLine();
        }
        const qsizetype at = banner.lastIndexOf(':');
        const int port = banner.mid(at + 1).trimmed().toInt();
        if (!banner.startsWith("quarvosim: listening on tcp:") || port <= 0) {
            output = QString::fromLocal8Bit(banner);
            return -1;
        }
        startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
        const int code = finish(sim, output);
        output.prepend(QString::fromLocal8Bit(banner));
        return code;
    }

    int playOverPty(const QString &name, QString &output)
    {
        const QString hostLine = dir.filePath(u"host-line"_s);
        const QString baseLine = dir.filePath(u"base-line"_s);
        start(u"socat"_s, {u"pty,raw,echo=0,link="_s + hostLine, u"pty,raw,echo=0,link="_s + baseLine});
        for (int waited = 0; !(QFileInfo::exists(hostLine) && QFileInfo::exists(baseLine)); waited += 50) {
            if (waited > kStartMs) {
                output = u"socat made no pty pair"_s;
                return -1;
            }
            QThread::msleep(50);
        }
        QProcess &sim =
            start(bin + u"/sim/quarvosim"_s, {u"--serial"_s, baseLine, u"--scenario"_s, scenario(name)});
        startHost(u"serial:"_s + hostLine);
        return finish(sim, output);
    }
};

// What quarvoctl reads back from the database with command `args`.
QString quarvoctl(const QString &bin, const QString &dbUrl, const QStringList &args)
{
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::MergedChannels);
    ctl.start(bin + u"/tools/quarvoctl"_s, QStringList{u"--db"_s, dbUrl} + args);
    if (!ctl.waitForFinished(kStartMs))
        return u"quarvoctl "_s + args.join(u' ') + u" did not finish"_s;
    return QString::fromUtf8(ctl.readAll());
}

// What quarvoctl reads back of the orders of table `table`.
QString ordersOf(const QString &bin, const QString &dbUrl, int table)
{
    return quarvoctl(bin, dbUrl, {u"orders"_s, u"--table"_s, QString::number(table)});
}

// The orders of the shift of e2e-shift.scn, as the database holds them.
void expectShiftOrders(const QString &orders)
{
    for (const QString &line : {u"2 x Coperto"_s, u"3 x Bruschette al pomodoro"_s, u"x Trofie al pesto"_s,
                                u"+ Piccante"_s, u"totale 39,00"_s})
        EXPECT_TRUE(orders.contains(line)) << line.toStdString() << " missing in:\n" << orders.toStdString();
}

TEST_F(EndToEnd, TerminalUpdateAndLearnedChecksumsOverTcp)
{
    QString output;
    EXPECT_EQ(playOverTcp(u"e2e-update.scn"_s, output), 0) << output.toStdString();
}

TEST_F(EndToEnd, TerminalUpdateAndLearnedChecksumsOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    EXPECT_EQ(playOverPty(u"e2e-update.scn"_s, output), 0) << output.toStdString();
}

TEST_F(EndToEnd, ShiftFromLoginToClosedTableOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-shift.scn"_s, output), 0) << output.toStdString();
    expectShiftOrders(ordersOf(bin, dbUrl, 5));
}

TEST_F(EndToEnd, ShiftFromLoginToClosedTableOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-shift.scn"_s, output), 0) << output.toStdString();
    expectShiftOrders(ordersOf(bin, dbUrl, 5));
}

// The orders of the menu of e2e-menu.scn, as the database holds them.
void expectMenuOrders(const QString &orders)
{
    for (const QString &line : {u"2 x Coperto"_s, u"1 x Menu del giorno"_s, u"+ Trofie al pesto"_s,
                                u"+ Tagliata di manzo"_s, u"+ Patate al forno"_s, u"1 x Bruschetta doppia"_s})
        EXPECT_TRUE(orders.contains(line)) << line.toStdString() << " missing in:\n" << orders.toStdString();
    for (const QString &line : {u"Cotoletta"_s, u"Insalata"_s})
        EXPECT_FALSE(orders.contains(line)) << line.toStdString() << " was not chosen:\n" << orders.toStdString();
}

TEST_F(EndToEnd, MenuChosenPoolByPoolOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-menu.scn"_s, output), 0) << output.toStdString();
    expectMenuOrders(ordersOf(bin, dbUrl, 6));
}

TEST_F(EndToEnd, MenuChosenPoolByPoolOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-menu.scn"_s, output), 0) << output.toStdString();
    expectMenuOrders(ordersOf(bin, dbUrl, 6));
}

TEST_F(EndToEnd, SeparateBillInTwoDocumentsOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-sepbill.scn"_s, output), 0) << output.toStdString();
    const QString documents = quarvoctl(bin, dbUrl, {u"documents"_s});
    const QStringList lines = documents.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << documents.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"tipo 4 n. 1 "_s)) << documents.toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"tipo 0 n. 1 "_s)) << documents.toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(lines[i].contains(u"tavolo 6 "_s)) << documents.toStdString();
        EXPECT_TRUE(lines[i].contains(u"confermato  (conto separato)"_s)) << documents.toStdString();
    }
    EXPECT_EQ(lines[2], u"2 documenti"_s);
    const QString orders = ordersOf(bin, dbUrl, 6);
    EXPECT_TRUE(orders.contains(u"\n0 righe"_s)) << orders.toStdString();
}

} // namespace
