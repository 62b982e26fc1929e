#include "RecordingDriver.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

QString describeArg(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return u'"' + v.toString() + u'"';
    if (v.typeId() == QMetaType::QByteArray)
        return u"bytes["_s + QString::fromLatin1(v.toByteArray().toHex(' ')) + u']';
    return v.toString();
}

} // namespace

QString RecordingDriver::commandName(int id)
{
    switch (id) {
    case cmd::ClearWindow: return u"ClearWindow"_s;
    case cmd::GotoXY: return u"GotoXY"_s;
    case cmd::CallMacro: return u"CallMacro"_s;
    case cmd::PrintText: return u"PrintText"_s;
    case cmd::SetName: return u"SetName"_s;
    case cmd::SetTextStyle: return u"SetTextStyle"_s;
    case cmd::BeginList: return u"BeginList"_s;
    case cmd::EndList: return u"EndList"_s;
    case cmd::ShowList: return u"ShowList"_s;
    case cmd::BeginRuntimeList: return u"BeginRuntimeList"_s;
    case cmd::Button: return u"Button"_s;
    case cmd::TouchpadKey: return u"TouchpadKey"_s;
    case cmd::InputField: return u"InputField"_s;
    case cmd::DefineWindow: return u"DefineWindow"_s;
    case cmd::ListHeader: return u"ListHeader"_s;
    case cmd::ListRowStyle: return u"ListRowStyle"_s;
    case cmd::DefineString: return u"DefineString"_s;
    case cmd::MessageBox: return u"MessageBox"_s;
    case cmd::BluetoothPrinterData: return u"BluetoothPrinterData"_s;
    case kBeginTelegram: return u"BeginTelegram"_s;
    case kSendTelegram: return u"SendTelegram"_s;
    default: return u"Cmd"_s + QString::number(id);
    }
}

QString describe(const DriverCall &call)
{
    QStringList args;
    for (const QVariant &v : call.args)
        args.append(describeArg(v));
    return RecordingDriver::commandName(call.id) + u'(' + args.join(u", "_s) + u')';
}

QString describe(const Calls &calls)
{
    QStringList lines;
    for (const DriverCall &c : calls)
        lines.append(u"    "_s + describe(c));
    return lines.join(u'\n');
}

void PrintTo(const DriverCall &call, std::ostream *os)
{
    *os << describe(call).toStdString();
}

QString RecordingDriver::dump() const
{
    QString out;
    for (std::size_t i = 0; i < telegrams.size(); ++i) {
        const RecordedTelegram &t = telegrams[i];
        out += u"telegram "_s + QString::number(i) + u": terminal "_s + QString::number(t.terminal) +
               u", instruction "_s + QString::number(t.instruction) +
               (t.sent ? u", sent to "_s + QString::number(t.sentTo) : u", not sent"_s) + u'\n';
        if (!t.calls.empty())
            out += describe(t.calls) + u'\n';
    }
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
    open = false;
}

long RecordingDriver::Connect(long port, long baud)
{
    linkCalls.append(u"Connect("_s + QString::number(port) + u", "_s + QString::number(baud) + u')');
    return connectResult;
}

void RecordingDriver::Disconnect()
{
    linkCalls.append(u"Disconnect()"_s);
}

long RecordingDriver::GetListSelection(const QByteArray &telegram) const
{
    return listSelection ? listSelection(telegram) : -1;
}

void RecordingDriver::BeginTelegram(long terminal, long instruction)
{
    telegrams.push_back({terminal, instruction, {}, false, -1});
    open = true;
}

void RecordingDriver::SendTelegram(long terminal)
{
    if (!open) {
        strays.push_back({kSendTelegram, {qint32(terminal)}});
        return;
    }
    telegrams.back().sent = true;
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
