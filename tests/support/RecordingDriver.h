#pragma once

#include "link/QvoDriver.h"

#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

namespace quarvo::test {

// One command appended to a telegram: its dispatch id (cmd::*) and its arguments.
struct DriverCall
{
    int id = 0;
    QVariantList args;
    bool operator==(const DriverCall &) const = default;
};
using Calls = std::vector<DriverCall>;

// One telegram from BeginTelegram to SendTelegram.
struct RecordedTelegram
{
    qint32 terminal = 0;
    qint32 instruction = 0;
    Calls calls;
    bool sent = false;
    qint32 sentTo = -1; // the terminal given to SendTelegram
};

// A QvoDriver that records every call, telegram by telegram, so a test states the exact expected
// sequence as a small table:
//
//     ASSERT_EQ(driver.telegrams.size(), 1u) << driver.dump();
//     EXPECT_EQ(driver.telegrams[0].calls, (Calls{{cmd::CallMacro, {7}}, {cmd::PrintText, {u"12"_s}}}));
//
// Numbers are recorded as qint32 (write them as int in the table), texts as QString exactly as the
// caller passed them (before ConvertText), bytes as QByteArray. The link operations are fakes
// whose results a test sets; GetTerminal, GetInstruction and ConvertText are the real ones.
class RecordingDriver final : public QvoDriver
{
public:
    // --- recorded ---
    std::vector<RecordedTelegram> telegrams;
    // Commands and SendTelegram calls (id kSendTelegram) made while no telegram was open.
    Calls strays;
    // Link calls in order, e.g. "Connect(3, 19200)", "Disconnect()".
    QStringList linkCalls;

    // --- scripted ---
    qint32 connectResult = 1;
    qint32 linkStatus = LinkDown;
    struct Stats
    {
        qint32 nak1 = 0, nak2 = 0, nak3 = 0, nak6 = 0, repeated = 0, checksumErrors = 0;
    } stats;
    // Runs first in every Disconnect(): a test's fault of the driver.
    std::function<void()> disconnectFault;
    // Answers GetListSelection; unset means -1 (no list row).
    std::function<qint32(const QByteArray &)> listSelection;

    // Dispatch ids of BeginTelegram and SendTelegram, used for stray calls.
    static constexpr int kBeginTelegram = 12;
    static constexpr int kSendTelegram = 13;

    // Every telegram with its calls, one per line, for failure messages.
    QString dump() const;
    // Forgets everything recorded (the scripted values stay).
    void clear();
    // The name of a command id ("PrintText", "Cmd123" for an unnamed one).
    static QString commandName(int id);

    qint32 Connect(qint32 port, qint32 baud) override;
    void Disconnect() override;
    qint32 GetLinkStatus() const override { return linkStatus; }
    qint64 StatNak1() const override { return stats.nak1; }
    qint64 StatNak2() const override { return stats.nak2; }
    qint64 StatNak3() const override { return stats.nak3; }
    qint64 StatNak6() const override { return stats.nak6; }
    qint64 StatRepeatedTelegrams() const override { return stats.repeated; }
    qint64 StatChecksumErrors() const override { return stats.checksumErrors; }
    qint32 GetListSelection(const QByteArray &telegram) const override;
    void BeginTelegram(qint32 terminal, qint32 instruction) override;
    void SendTelegram(qint32 terminal) override;
    void Cmd(int id, const QVariantList &args = {}) override;

private:
    bool open = false;
};

// "PrintText("12")" style text of one call / a list of calls.
QString describe(const DriverCall &call);
QString describe(const Calls &calls);

// Lets GoogleTest print calls in failure messages.
void PrintTo(const DriverCall &call, std::ostream *os);

} // namespace quarvo::test
