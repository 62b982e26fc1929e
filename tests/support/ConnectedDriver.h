#pragma once

#include "link/QvoDriver.h"

namespace quarvo::test {

// A driver whose link is up and idle: counters at zero, no list rows, every command dropped.
// Tests and benchmarks derive from it and override only the telegram calls they look at.
class ConnectedDriver : public QvoDriver
{
public:
    long Connect(long, long) override { return 1; }
    void Disconnect() override {}
    long GetLinkStatus() const override { return LinkConnected; }
    long StatNak1() const override { return 0; }
    long StatNak2() const override { return 0; }
    long StatNak3() const override { return 0; }
    long StatNak6() const override { return 0; }
    long StatRepeatedTelegrams() const override { return 0; }
    long StatChecksumErrors() const override { return 0; }
    long GetListSelection(const QByteArray &) const override { return -1; }
    void BeginTelegram(long, long) override {}
    void SendTelegram(long) override {}
    void Cmd(int, const QVariantList &) override {}
};

} // namespace quarvo::test
