/*
 * A driver that records what the code under test sends instead of sending it. BeginTelegram opens
 * a telegram record. Cmd calls go into the open record, or into strays when none is open.
 * SendTelegram closes the record and notes the terminal it went to. Connect and Disconnect are
 * logged as text. The results and faults these return are steered by connectResult,
 * disconnectFault and listSelection. dump and the describe functions render everything as readable
 * text for failure messages.
 */
#include "RecordingDriver.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

// Strings are quoted and byte arrays shown as space-separated hex, since telegram bytes are rarely
// printable; other types use QVariant::toString.
QString describeArg(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return u'"' + v.toString() + u'"';
    if (v.typeId() == QMetaType::QByteArray)
        return u"bytes["_s + QString::fromLatin1(v.toByteArray().toHex(' ')) + u']';
    return v.toString();
}

} // namespace

// A linear search of a table built once. It includes the kBeginTelegram and kSendTelegram ids, so
// a stray SendTelegram prints by name. An unknown id prints as "Cmd" plus its number, e.g.
// "Cmd200".
QString RecordingDriver::commandName(int id)
{
    static const struct
    {
        int id;
        QString name;
    } names[] = {
        {cmd::ClearWindow, u"ClearWindow"_s},
        {cmd::GotoXY, u"GotoXY"_s},
        {cmd::CallMacro, u"CallMacro"_s},
        {cmd::PrintText, u"PrintText"_s},
        {cmd::SetName, u"SetName"_s},
        {cmd::SetTextStyle, u"SetTextStyle"_s},
        {cmd::BeginList, u"BeginList"_s},
        {cmd::EndList, u"EndList"_s},
        {cmd::ShowList, u"ShowList"_s},
        {cmd::BeginRuntimeList, u"BeginRuntimeList"_s},
        {cmd::Button, u"Button"_s},
        {cmd::TouchpadKey, u"TouchpadKey"_s},
        {cmd::InputField, u"InputField"_s},
        {cmd::DefineWindow, u"DefineWindow"_s},
        {cmd::ListHeader, u"ListHeader"_s},
        {cmd::ListRowStyle, u"ListRowStyle"_s},
        {cmd::DefineString, u"DefineString"_s},
        {cmd::MessageBox, u"MessageBox"_s},
        {cmd::BluetoothPrinterData, u"BluetoothPrinterData"_s},
        {kBeginTelegram, u"BeginTelegram"_s},
        {kSendTelegram, u"SendTelegram"_s},
    };
    for (const auto &n : names)
        if (n.id == id)
            return n.name;
    return u"Cmd"_s + QString::number(id);
}

QString describe(const DriverCall &call)
{
    QStringList args;
    for (const QVariant &v : call.args)
        args.append(describeArg(v));
    // E.g. a PrintText call with the string abc renders as PrintText("abc").
    return RecordingDriver::commandName(call.id) + u'(' + args.join(u", "_s) + u')';
}

QString describe(const Calls &calls)
{
    QStringList lines;
    // One indented line per call; an empty list yields an empty string.
    for (const DriverCall &c : calls)
        lines.append(u"    "_s + describe(c));
    return lines.join(u'\n');
}

// Lets GoogleTest print a DriverCall readably when an assertion on calls fails.
void PrintTo(const DriverCall &call, std::ostream *os)
{
    *os << describe(call).toStdString();
}

QString RecordingDriver::dump() const
{
    QString out;
    for (std::size_t i = 0; i < telegrams.size(); ++i) {
        const RecordedTelegram &t = telegrams[i];
        // One header line per telegram, giving its index, terminal and instruction, plus either
        // the terminal it was sent to or "not sent".
        out += u"telegram "_s + QString::number(i) + u": terminal "_s + QString::number(t.terminal) +
               u", instruction "_s + QString::number(t.instruction) +
               (t.sent ? u", sent to "_s + QString::number(t.sentTo) : u", not sent"_s) + u'\n';
        if (!t.calls.empty())
            out += describe(t.calls) + u'\n';
    }
    // The stray and link sections appear only when they hold something.
    if (!strays.empty())
        out += u"outside any telegram:\n"_s + describe(strays) + u'\n';
    if (!linkCalls.isEmpty())
        out += u"link: "_s + linkCalls.join(u", "_s) + u'\n';
    return out;
}

void RecordingDriver::clear()
{
    telegrams.clear();
    strays.clear();
    linkCalls.clear();
    // Closing the open telegram here means a Cmd after clear counts as a stray rather than landing
    // in a discarded record.
    open = false;
}

qint32 RecordingDriver::Connect(qint32 port, qint32 baud)
{
    linkCalls.append(u"Connect("_s + QString::number(port) + u", "_s + QString::number(baud) + u')');
    return connectResult;
}

void RecordingDriver::Disconnect()
{
    // The fault hook runs before logging, so if it throws, no Disconnect() entry is recorded.
    if (disconnectFault)
        disconnectFault();
    linkCalls.append(u"Disconnect()"_s);
}

qint32 RecordingDriver::GetListSelection(const QByteArray &telegram) const
{
    // With no hook set, every telegram reports no selection (-1).
    return listSelection ? listSelection(telegram) : -1;
}

void RecordingDriver::BeginTelegram(qint32 terminal, qint32 instruction)
{
    // A new record starts with no calls, unsent, with sentTo -1. Beginning again while one is open
    // leaves the earlier record unsent.
    telegrams.push_back({terminal, instruction, {}, false, -1});
    open = true;
}

void RecordingDriver::SendTelegram(qint32 terminal)
{
    if (!open) {
        // A send with nothing open is kept as a stray under the kSendTelegram id, with the
        // terminal as its only argument.
        strays.push_back({kSendTelegram, {qint32(terminal)}});
        return;
    }
    telegrams.back().sent = true;
    // The terminal sent to is stored apart from the one given at BeginTelegram, so a mismatch
    // stays visible.
    telegrams.back().sentTo = terminal;
    open = false;
}

void RecordingDriver::Cmd(int id, const QVariantList &args)
{
    if (open)
        telegrams.back().calls.push_back({id, args});
    else
        strays.push_back({id, args});
}

} // namespace quarvo::test
