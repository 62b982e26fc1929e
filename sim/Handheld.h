#pragma once

#include "HandheldScreen.h"
#include "TerminalPeer.h"
#include "TerminalStore.h"
#include "TerminalTelegrams.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QTimer>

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
    using Row = StoredRow;
    using StoredList = sim::StoredList;
    // Key-string pairs that fit in one telegram; longer selections go in segments.
    static constexpr int kPairsPerSegment = 32;
    // Payload bytes of one fax segment.
    static constexpr int kFaxSegment = 200;

    // What a scancode key does, as TouchpadKey defined it (action 6 opens list `listId`, action 2
    // runs macro `parameter`).
    struct KeyFunction
    {
        int action = 0;
        int parameter = 0;
        QString listId;
    };

    // Changes to the stored lists and macros reach the disk this long after the first of them
    // (a list download of many telegrams is written once, off the telegram path), and at the latest
    // when the handheld is destroyed.
    static constexpr int kStoreDelayMs = 500;

    Handheld(quint16 number, Sender send, QObject *parent = nullptr);
    ~Handheld() override;

    quint16 number() const { return terminal; }
    void hostTelegram(const wire::Frame &telegram) override;

    // Keeps the stored lists and macros in `file` from now on (written as kStoreDelayMs says),
    // loading what it holds first (a file that cannot be read leaves the terminal empty, with
    // `storeError` saying why).
    void keepStoreIn(const QString &file);
    const QString &storeError() const { return storeProblem; }
    // Writes the stores now when they changed since the last write (a program that stops);
    // false when the write failed (storeError() says why; it is tried again later).
    bool saveStore();

    // The waiter's actions. Each sends its telegram(s); false when the base station could not.
    bool powerOn(bool cardReader);
    bool powerOff();
    bool sendStatus();
    // Row `row` of the list on screen as a choice of its own (kRowClosed: closed without a choice).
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

    // The waiter's touches and keys as the terminal itself handles them (docs/scenarios.md,
    // "Touches"). Each returns false when nothing answers there or nothing could be sent.
    // A touch at a display pixel.
    bool touch(const QPoint &pixel);
    // The button or touch key with this code, or the first whose label (blanks trimmed) is
    // `label`: its code is sent, or the list it links to opens, or on the on-screen keyboard the
    // key is added to the text.
    bool press(int code);
    bool press(const QString &label);
    // A scancode key: the list or macro the stored macros gave it, else its code is sent.
    bool pressKey(quint8 scancode);
    // Row `row` of the list on screen (kRowClosed: closed) reported as that list is answered: a
    // list the terminal opened after a key or button is reported after it; a row linking to a
    // list opens that list.
    bool pick(quint16 row);
    // The keypad: a character into the input field (or the number typed before a key), then
    // confirm or cancel.
    bool keypad(char c);
    bool confirmKeypad(bool cancel = false);
    // The list on screen scrolled by `rows` (negative: up) as by a finger, without a telegram;
    // false without a list.
    bool scrollList(int rows);
    const QMap<int, KeyFunction> &keyFunctions() const { return keys; }
    // Whether the list on screen was opened by the terminal (a button, a key), not by the host.
    bool listOpenedByTerminal() const { return display.shownList() && answer.ownList; }

    // Host telegrams are run unless the terminal was switched off (see unreachable()).
    // Checksums reported at power-on and in the status report; 0 when nothing is stored.
    quint16 listChecksum() const;
    quint16 macroChecksum() const;
    const QMap<QString, StoredList> &lists() const { return stored.lists; }
    const QMap<int, QList<wire::Command>> &macros() const { return stored.macros; }
    const HandheldScreen &screen() const { return display; }
    bool poweredOn() const { return on; }
    // Telegrams received from the host since construction.
    int repliesReceived() const { return replies; }
    // Macros run since the last forgetMacrosRun(), in order.
    const QList<int> &macrosRun() const { return ranMacros; }
    void forgetMacrosRun() { ranMacros.clear(); }
    // Bytes the host sent to the terminal's Bluetooth printer, and the number of prints (host
    // telegrams that carried printer bytes).
    const QByteArray &printerOutput() const { return printed; }
    int prints() const { return printCount; }
    // Updates begun by the host (its order to drop the stored lists).
    int updates() const { return updateCount; }
    // Reminders of a waiting message (command 22) received since construction.
    int reminders() const { return reminderCount; }
    // Segments still waiting for the host's go-ahead.
    int pendingSegments() const { return int(segments.size()); }

    // CRC-16 (CCITT, polynomial 1021, initial value FFFF) of `bytes`.
    static quint16 crc16(QByteArrayView bytes);

Q_SIGNALS:
    // A host telegram was run or the waiter changed the screen: the screen or the stores may
    // have changed.
    void changed();
    // A host telegram came while the terminal was switched off: it is not run, and the base
    // station reports the terminal as not answering.
    void unreachable();

private:
    // How the list on screen is answered: after the pairs of the key or button that opened it,
    // with its rows as order-screen rows (FE) or as a choice of its own (F7).
    struct ListAnswer
    {
        QList<telegram::Pair> prefix;
        bool orderRows = false;
        bool ownList = false; // opened by the terminal, not by the host
    };

    void run(const wire::Command &c, int depth);
    void runMacro(int number, int depth);
    void listCommand(const wire::Command &c);
    void endListRow();
    void setName(const QByteArray &bytes);
    void showList(const QString &id, const QString &title, HandheldScreen::Font font);
    const StoredList *findList(const QString &id) const;
    bool pressButton(const HandheldScreen::Button &b);
    bool sendNextSegment();
    bool transmit(const QByteArray &telegram);

    quint16 terminal;
    Sender send;
    HandheldScreen display;
    StoredContent stored;
    QMap<QString, StoredList> runtime;
    QMap<int, KeyFunction> keys;
    QString openListId;
    bool openListRuntime = false;
    int openListRowStyle = 0;
    bool openListStarted = false;      // a byte of the list's texts has come
    std::optional<QByteArray> openRow; // the row being received
    int openRowStyle = 0;
    StoredList openList;
    ListAnswer answer;
    QList<telegram::Pair> keyboardPairs; // keys touched on the on-screen keyboard
    QByteArray keypadTyped;
    int layoutBlock = 0; // the touch-pad layout block the next SetName carries
    QList<QByteArray> segments;
    QList<int> ranMacros;
    QByteArray printed;
    QString storeFile;
    QString storeProblem;
    bool storeChanged = false;
    QTimer storeTimer;
    int printCount = 0;
    int replies = 0;
    int updateCount = 0;
    int reminderCount = 0;
    bool on = false;
    bool switchedOff = false; // by powerOff, until the next powerOn
};

} // namespace quarvo::sim
