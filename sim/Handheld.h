#pragma once

#include "BaseStation.h"
#include "HandheldScreen.h"
#include "TerminalTelegrams.h"

#include <QByteArray>
#include <QMap>
#include <QObject>

#include <functional>

namespace quarvo::sim {

// A virtual handheld: stores the lists and macros the host sends it, runs the screen telegrams
// and macros on its screen model, reports 16-bit checksums of what it stores, and sends the
// telegrams of a waiter's actions through `send` (docs/scenarios.md describes its behaviour).
class Handheld : public QObject, public TerminalPeer
{
    Q_OBJECT
public:
    using Sender = std::function<bool(const QByteArray &telegram)>;
    // Key-string pairs that fit in one telegram; longer selections go in segments.
    static constexpr int kPairsPerSegment = 32;
    // Payload bytes of one fax segment.
    static constexpr int kFaxSegment = 200;

    struct Row
    {
        QString text;
        quint8 linkType = 0; // 0: no link
        QString linkTarget;
    };
    struct StoredList
    {
        QString title;
        QList<Row> rows;       // data rows, row 1 first
        QByteArray definition; // every byte the host defined it with, for the checksum
    };

    Handheld(quint16 number, Sender send, QObject *parent = nullptr);

    quint16 number() const { return terminal; }
    void hostTelegram(const wire::Frame &telegram) override;

    // The waiter's actions. Each sends its telegram(s); false when the base station could not.
    bool powerOn(bool cardReader);
    bool powerOff();
    bool sendStatus();
    // Row `row` of the list on screen (kRowClosed: closed without a choice).
    bool chooseRow(quint16 row);
    // Opens the list that row `text` of the list on screen links to (link type 4), as the
    // terminal does on its own without a telegram; false when no such row is on screen.
    bool openLinkedList(const QString &text);
    bool answerMessageBox(bool yes);
    // Characters on the keypad, then confirm (or cancel).
    bool type(const QByteArray &characters, bool cancel = false);
    // An order-screen key string; more than kPairsPerSegment pairs go in segments, each after
    // the host's go-ahead for the previous one.
    bool sendPairs(const QList<telegram::Pair> &pairs);
    bool readTransponder(quint8 result, const QByteArray &code = {});
    bool printerResult(quint16 error);
    bool sendFax(const QByteArray &drawing);
    bool sendRaw(const QByteArray &telegram);

    // Host telegrams are run unless the terminal was switched off (see unreachable()).
    // Checksums reported at power-on and in the status report; 0 when nothing is stored.
    quint16 listChecksum() const;
    quint16 macroChecksum() const;
    const QMap<QString, StoredList> &lists() const { return stored; }
    const QMap<int, QList<wire::Command>> &macros() const { return macroBodies; }
    const HandheldScreen &screen() const { return display; }
    bool poweredOn() const { return on; }
    // Telegrams received from the host since construction.
    int repliesReceived() const { return replies; }
    // Macros run since the last forgetMacrosRun(), in order.
    const QList<int> &macrosRun() const { return ranMacros; }
    void forgetMacrosRun() { ranMacros.clear(); }
    // Bytes the host sent to the terminal's Bluetooth printer.
    const QByteArray &printerOutput() const { return printed; }
    // Updates begun by the host (its order to drop the stored lists).
    int updates() const { return updateCount; }
    // Reminders of a waiting message (command 22) received since construction.
    int reminders() const { return reminderCount; }
    // Segments still waiting for the host's go-ahead.
    int pendingSegments() const { return int(segments.size()); }

    // CRC-16 (CCITT, polynomial 1021, initial value FFFF) of `bytes`.
    static quint16 crc16(QByteArrayView bytes);

Q_SIGNALS:
    // A host telegram was run: the screen or the stores may have changed.
    void changed();
    // A host telegram came while the terminal was switched off: it is not run, and the base
    // station reports the terminal as not answering.
    void unreachable();

private:
    void run(const wire::Command &c, int depth);
    void runMacro(int number, int depth);
    void listCommand(const wire::Command &c);
    void showList(const QString &id, const QString &title);
    bool sendNextSegment();
    bool transmit(const QByteArray &telegram);

    quint16 terminal;
    Sender send;
    HandheldScreen display;
    QMap<QString, StoredList> stored;
    QMap<QString, StoredList> runtime;
    QMap<int, QList<wire::Command>> macroBodies;
    QString openListId;
    bool openListRuntime = false;
    StoredList openList;
    QList<QByteArray> segments;
    QList<int> ranMacros;
    QByteArray printed;
    int replies = 0;
    int updateCount = 0;
    int reminderCount = 0;
    bool on = false;
    bool switchedOff = false; // by powerOff, until the next powerOn
};

} // namespace quarvo::sim
