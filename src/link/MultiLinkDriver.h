#pragma once

#include "link/QvoDriver.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace quarvo {

// Several base stations served as one handheld network: each link is a driver of its own (a
// WireDriver over its serial line or TCP connection), and the host sees one QvoDriver.
//
// Routing. A terminal belongs to the link its first telegram came from, until Disconnect: every
// telegram the host sends it goes to that link only, so a reply leaves by the base station the
// question came in by. A telegram for a terminal no link has heard goes to every link. A
// telegram from a terminal that belongs to another link is dropped (the terminal number is used
// on two base stations): the link that heard it first keeps it, and the first such telegram of
// each terminal and link raises linkNotice. NAK time-outs of a terminal are taken only from its
// own link; driver errors from any.
//
// Links. Connect connects every link; when one fails the others are disconnected again and its
// result is returned (ConnectFailure names the link). Each link searches for its base station
// again on its own after a loss: LinkLost and LinkFound come per link, and the terminals that
// LinkFound lists belong to the link that was found, so their restored screens go to it. The
// status is the lowest of the links' (connected only when every link is), the statistics are
// the links' sums.
//
// With one link this driver adds nothing: its events, lines and results are that link's own.
// With more, each link's linkEvent lines start with "[NAME] ", and the loss and the finding of
// a link also raise linkNotice naming it.
class MultiLinkDriver final : public QvoDriver
{
    Q_OBJECT
public:
    struct Link
    {
        QString name; // for the operator: the link as configured ("tcp:127.0.0.1:4600")
        std::unique_ptr<QvoDriver> driver;
    };

    // `links` must not be empty.
    explicit MultiLinkDriver(std::vector<Link> links, QObject *parent = nullptr);
    ~MultiLinkDriver() override;

    qint32 Connect(qint32 port, qint32 baud) override;
    QString ConnectFailure() const override { return failure; }
    void Disconnect() override;
    qint32 GetLinkStatus() const override;
    qint64 StatNak1() const override { return sum(&QvoDriver::StatNak1); }
    qint64 StatNak2() const override { return sum(&QvoDriver::StatNak2); }
    qint64 StatNak3() const override { return sum(&QvoDriver::StatNak3); }
    qint64 StatNak6() const override { return sum(&QvoDriver::StatNak6); }
    qint64 StatRepeatedTelegrams() const override { return sum(&QvoDriver::StatRepeatedTelegrams); }
    qint64 StatChecksumErrors() const override { return sum(&QvoDriver::StatChecksumErrors); }
    qint32 GetListSelection(const QByteArray &telegram) const override;
    QString ConvertText(const QString &text) const override;

    void BeginTelegram(qint32 terminal, qint32 instruction) override;
    void SendTelegram(qint32 terminal) override;
    void SendBulkTelegram(qint32 terminal) override;
    void Cmd(int id, const QVariantList &args = {}) override;

    // The name of the link `terminal` belongs to; "" while no link has heard it.
    QString linkOf(qint32 terminal) const;

private:
    void listen(int index);
    void telegramFrom(int index, const QByteArray &telegram);
    void nakTimeoutFrom(int index, qint32 terminal);
    // The links a telegram for `terminal` goes to.
    QList<int> routeOf(qint32 terminal) const;
    QList<int> everyLink() const;
    qint64 sum(qint64 (QvoDriver::*stat)() const) const;
    bool several() const { return links.size() > 1; }

    std::vector<Link> links;
    QHash<qint32, int> owner;           // terminal -> index of the link it belongs to
    QSet<QPair<qint32, int>> conflicts; // (terminal, link) pairs already reported
    QList<int> open;                  // the links holding the open telegram
    QString failure;                  // of the last Connect
};

} // namespace quarvo
