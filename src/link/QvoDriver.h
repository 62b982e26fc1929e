#pragma once

#include "common/Commands.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace quarvo {

// Instruction codes of the telegrams the host opens.
enum : int { InstrScreen = 16, InstrDefineMacro = 44 };

// GetListSelection of a list closed without a choice: beyond every row, so that lists longer than
// 254 rows keep all their rows (a selection of 255 or more beyond the list's rows is "closed").
enum : qint32 { kListClosed = 65535 };

// Link state as reported by GetLinkStatus: -1 searching for the base station, 0 connecting,
// 1 or more connected, -2 or less not connected.
enum : int { LinkSearching = -1, LinkConnecting = 0, LinkConnected = 1, LinkDown = -2 };

// The link's state, as QvoDriver::linkState() reads it from GetLinkStatus. Every state but Down
// is an open link: the driver is searching for, connecting to or linked with the base station.
enum class LinkState { Down, Searching, Connecting, Connected };

// The network driver: owns the link to the base station, composes outgoing telegrams command by
// command and reports received telegrams. All calls happen on the event-loop thread.
//
// A telegram is opened with BeginTelegram, filled with commands in call order and sent with
// SendTelegram. Every command is a dispatch id with its arguments (each argument a qint32, a
// QString or a QByteArray); the typed members below are the named commands. QString arguments are
// host text: the driver converts them to the terminal's 8-bit character set; QByteArray arguments
// travel unchanged.
class QvoDriver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~QvoDriver() override = default;

    // --- link ---
    // Starts the link on the given port at the given speed. 1 = started; -2 invalid port,
    // -4 port not accessible, -6/-8 no resources, any other value another failure.
    virtual qint32 Connect(qint32 port, qint32 baud) = 0;
    // After a failed Connect: the device and the system's reason, in a line for the operator; ""
    // when the driver has nothing to add to the result code.
    virtual QString ConnectFailure() const { return {}; }
    // Closes the link; harmless when it is not open.
    virtual void Disconnect() = 0;
    // See the Link* values above.
    virtual qint32 GetLinkStatus() const = 0;
    // GetLinkStatus as a LinkState.
    LinkState linkState() const;
    virtual qint64 StatNak1() const = 0;
    virtual qint64 StatNak2() const = 0;
    virtual qint64 StatNak3() const = 0;
    virtual qint64 StatNak6() const = 0;
    virtual qint64 StatRepeatedTelegrams() const = 0;
    virtual qint64 StatChecksumErrors() const = 0;

    // --- reading a received telegram (bytes: terminal low, terminal high, instruction, data) ---
    // Terminal number; 0 for a telegram shorter than two bytes.
    virtual qint32 GetTerminal(const QByteArray &telegram) const;
    // Instruction code; -1 for a telegram shorter than three bytes.
    virtual qint32 GetInstruction(const QByteArray &telegram) const;
    // 1-based row chosen in a list (up to 65534); kListClosed when the list was closed without a
    // choice; -1 when the telegram carries no list row.
    virtual qint32 GetListSelection(const QByteArray &telegram) const = 0;
    // Host text as the terminal will show it: characters it cannot show become "?".
    virtual QString ConvertText(const QString &text) const;

    // --- composing and sending ---
    virtual void BeginTelegram(qint32 terminal, qint32 instruction) = 0;
    virtual void SendTelegram(qint32 terminal) = 0;
    // Sends the open telegram as bulk work (a terminal update): it may wait behind replies to
    // other terminals, but never behind or ahead of another telegram of the same terminal. A
    // driver that cannot hold telegrams back sends it at once.
    virtual void SendBulkTelegram(qint32 terminal) { SendTelegram(terminal); }
    // Appends command `id` with its arguments to the open telegram.
    virtual void Cmd(int id, const QVariantList &args = {}) = 0;

    void PrintText(const QString &text) { Cmd(cmd::PrintText, {text}); }
    void GotoXY(qint32 column, qint32 row) { Cmd(cmd::GotoXY, {qint32(column), qint32(row)}); }
    // Selects window `window` of the display, placed at (x, y) and sized in pixels.
    void DefineWindow(qint32 window, qint32 x, qint32 y, qint32 width, qint32 height)
    {
        Cmd(cmd::DefineWindow, {qint32(window), qint32(x), qint32(y), qint32(width), qint32(height)});
    }
    void ClearWindow() { Cmd(cmd::ClearWindow); }
    void SetTextStyle(qint32 style, qint32 font, qint32 zero)
    {
        Cmd(cmd::SetTextStyle, {qint32(style), qint32(font), qint32(zero)});
    }
    void CallMacro(qint32 number) { Cmd(cmd::CallMacro, {qint32(number)}); }
    void SetName(const QString &name) { Cmd(cmd::SetName, {name}); }
    void BeginList(const QString &id) { Cmd(cmd::BeginList, {id}); }
    void BeginRuntimeList(const QString &id) { Cmd(cmd::BeginRuntimeList, {id}); }
    // The list's header of kind `kind`; the terminal takes four numbers, the middle two always 0
    // and the last 0 but in the start-up macro's.
    void ListHeader(qint32 kind, qint32 last = 0)
    {
        Cmd(cmd::ListHeader, {qint32(kind), qint32(0), qint32(0), qint32(last)});
    }
    // The style of the rows that follow (0 or 1 plain, another value grey); three more numbers, all 0.
    void ListRowStyle(qint32 style)
    {
        Cmd(cmd::ListRowStyle, {qint32(style), qint32(0), qint32(0), qint32(0)});
    }
    void EndList() { Cmd(cmd::EndList); }
    // Shows list `id` in characters of size `font` (0 small) under `title` ("" = the list's own);
    // the number after the size is always 0.
    void ShowList(const QString &id, qint32 font, const QString &title)
    {
        Cmd(cmd::ShowList, {id, qint32(font), qint32(0), title});
    }
    void InputField(qint32 maxLength, const QString &prompt)
    {
        Cmd(cmd::InputField, {qint32(maxLength), prompt});
    }
    void MessageBox(qint32 style, const QString &title, const QString &text)
    {
        Cmd(cmd::MessageBox, {qint32(style), title, text});
    }
    void DefineString(qint32 index, const QString &text) { Cmd(cmd::DefineString, {qint32(index), text}); }
    void BluetoothPrinterData(const QByteArray &bytes) { Cmd(cmd::BluetoothPrinterData, {bytes}); }

Q_SIGNALS:
    // A telegram arrived from a terminal (event 10).
    void ReceivedTelegram(const QByteArray &telegram);
    // A terminal stopped acknowledging (event 12).
    void NakTimeout(qint32 terminal);
    // The driver reports an error code: -1005, -1010, -1012 (event 14).
    void DriverError(qint32 code);
    // The link to the base station was lost; the driver searches for it again on its own.
    void LinkLost();
    // The base station was found again after LinkLost. `unanswered`: the terminals whose replies
    // went with the lost link (sent into it unacknowledged, or sent while searching), each once
    // in the order of its first lost reply; `droppedReplies`: how many replies that was.
    void LinkFound(const QList<qint32> &unanswered, qint32 droppedReplies);
    // A line for the disk log about the link (lost, found again, a fault on the wire).
    void linkEvent(const QString &text);
    // A line for the operator's window log about the base stations: one of several lost or
    // found, one terminal number heard on two of them.
    void linkNotice(const QString &text);
};

} // namespace quarvo
