#pragma once

#include "link/QvoDriver.h"

namespace quarvo::test {

// A driver whose link is up and idle: counters at zero, no list rows, every command dropped.
// Tests and benchmarks derive from it and override only the telegram calls they look at.
class ConnectedDriver : public QvoDriver
{
public:
    qint32 Connect(qint32, qint32) override { return 1; }
    void Disconnect() override {}
    qint32 GetLinkStatus() const override { return LinkConnected; }
    qint64 StatNak1() const override { return 0; }
    qint64 StatNak2() const override { return 0; }
    qint64 StatNak3() const override { return 0; }
    qint64 StatNak6() const override { return 0; }
    qint64 StatRepeatedTelegrams() const override { return 0; }
    qint64 StatChecksumErrors() const override { return 0; }
    qint32 GetListSelection(const QByteArray &) const override { return -1; }
    void BeginTelegram(qint32, qint32) override {}
    void SendTelegram(qint32) override {}
    void Cmd(int, const QVariantList &) override {}
};

} // namespace quarvo::test
