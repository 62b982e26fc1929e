#include "Handheld.h"

#include "link/QvoDriver.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

// Commands of our terminal beyond those the host's driver names (docs/scenarios.md).
constexpr int kCmdGoAhead = 37;     // (255, 255, 0): send the next segment of a selection
constexpr int kCmdUpdateDone = 157; // end of an update: report the new checksums
constexpr int kCmdDropStore = 168;  // 1: drop the stored lists; 2: drop the stored macros
constexpr int kCmdTextPrompt = 153; // the prompt of the on-screen keyboard
constexpr int kCmdReminder = 22;    // a message waits to be shown
constexpr int kMaxMacroDepth = 8;   // a macro calling itself must not hang the terminal
constexpr char kLinkMark = 3;

int intArg(const wire::Command &c, int i)
{
    return i < c.args.size() ? c.args[i].toInt() : 0;
}

QString textArg(const wire::Command &c, int i)
{
    if (i >= c.args.size())
        return {};
    const QVariant &v = c.args[i];
    return v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
}

QByteArray bytesArg(const wire::Command &c, int i)
{
    if (i >= c.args.size())
        return {};
    const QVariant &v = c.args[i];
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toLatin1();
}

void appendInts(QByteArray &out, char tag, const wire::Command &c)
{
    out.append(tag);
    for (qsizetype i = 0; i < c.args.size(); ++i)
        out.append(QByteArray::number(c.args[i].toInt())).append(',');
}

// A row as sent: visible text, then optionally the link mark, the link type and its target.
Handheld::Row parseRow(QByteArray raw)
{
    while (raw.endsWith('\r'))
        raw.chop(1);
    Handheld::Row row;
    const qsizetype mark = raw.indexOf(kLinkMark);
    if (mark < 0 || mark + 1 >= raw.size()) {
        row.text = QString::fromLatin1(raw.left(mark < 0 ? raw.size() : mark));
        return row;
    }
    row.text = QString::fromLatin1(raw.left(mark));
    row.linkType = quint8(raw[mark + 1]);
    row.linkTarget = QString::fromLatin1(raw.mid(mark + 2));
    return row;
}

} // namespace

Handheld::Handheld(quint16 number, Sender sender, QObject *parent)
    : QObject(parent), terminal(number), send(std::move(sender))
{
}

quint16 Handheld::crc16(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (char b : bytes) {
        crc ^= quint16(quint8(b)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

quint16 Handheld::listChecksum() const
{
    if (stored.isEmpty())
        return 0;
    QByteArray all;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        all.append(it.key().toLatin1()).append('\0').append(it->definition).append('\0');
    return crc16(all);
}

quint16 Handheld::macroChecksum() const
{
    if (macroBodies.isEmpty())
        return 0;
    QByteArray all;
    for (auto it = macroBodies.begin(); it != macroBodies.end(); ++it)
        all.append(wire::encode(wire::Frame::telegramOut(0, quint8(it.key()), it.value())));
    return crc16(all);
}

void Handheld::hostTelegram(const wire::Frame &telegram)
{
    if (switchedOff) {
        Q_EMIT unreachable();
        return;
    }
    ++replies;
    if (telegram.instruction == InstrDefineMacro) {
        if (!telegram.commands.isEmpty() && telegram.commands.first().id == cmd::SetName) {
            const QString name = textArg(telegram.commands.first(), 0);
            if (!name.isEmpty())
                macroBodies.insert(name.front().unicode(), telegram.commands.mid(1));
        }
    } else {
        for (const wire::Command &c : telegram.commands)
            run(c, 0);
    }
    Q_EMIT changed();
}

void Handheld::runMacro(int number, int depth)
{
    ranMacros.append(number);
    const auto it = macroBodies.constFind(number);
    if (it == macroBodies.constEnd() || depth >= kMaxMacroDepth)
        return;
    const QList<wire::Command> body = it.value();
    for (const wire::Command &c : body)
        run(c, depth + 1);
}

void Handheld::listCommand(const wire::Command &c)
{
    switch (c.id) {
    case cmd::PrintText:
    case cmd::SetName: {
        const QByteArray raw = bytesArg(c, 0);
        openList.definition.append(raw);
        // A row may hold several CR-terminated rows.
        for (const QByteArray &part : raw.split('\r')) {
            if (part.isEmpty())
                continue;
            const Row row = parseRow(part);
            if (openList.title.isNull())
                openList.title = row.text;
            else
                openList.rows.append(row);
        }
        break;
    }
    case cmd::ListHeader:
        appendInts(openList.definition, 'H', c);
        break;
    case cmd::ListRowStyle:
        appendInts(openList.definition, 'S', c);
        break;
    case cmd::EndList:
        (openListRuntime ? runtime : stored).insert(openListId, openList);
        openListId.clear();
        break;
    default:
        break;
    }
}

void Handheld::run(const wire::Command &c, int depth)
{
    if (!openListId.isNull() && (c.id == cmd::PrintText || c.id == cmd::SetName || c.id == cmd::ListHeader ||
                                 c.id == cmd::ListRowStyle || c.id == cmd::EndList)) {
        listCommand(c);
        return;
    }
    switch (c.id) {
    case cmd::BeginList:
    case cmd::BeginRuntimeList:
        openListId = textArg(c, 0);
        if (openListId.isNull())
            openListId = u""_s;
        openListRuntime = c.id == cmd::BeginRuntimeList;
        openList = StoredList{};
        break;
    case cmd::ClearWindow:
        display.clearWindow();
        break;
    case cmd::DefineWindow:
        display.defineWindow(intArg(c, 0), QRect(intArg(c, 1), intArg(c, 2), intArg(c, 3), intArg(c, 4)));
        break;
    case cmd::GotoXY:
        display.gotoXY(intArg(c, 0), intArg(c, 1));
        break;
    case cmd::SetTextStyle:
        display.setTextStyle(intArg(c, 0), intArg(c, 1));
        break;
    case cmd::PrintText:
        display.printText(textArg(c, 0));
        break;
    case cmd::CallMacro:
        runMacro(intArg(c, 0), depth);
        break;
    case cmd::ShowList:
        showList(textArg(c, 0), textArg(c, 3));
        break;
    case cmd::InputField:
        display.showInputField({intArg(c, 0), textArg(c, 1)});
        break;
    case kCmdTextPrompt:
        display.showInputField({0, textArg(c, 0)});
        break;
    case cmd::MessageBox:
        display.showMessageBox({intArg(c, 0), textArg(c, 1), textArg(c, 2)});
        break;
    case cmd::Button: {
        const QString label = textArg(c, 4).remove(QChar(0));
        display.addButton({QRect(intArg(c, 0), intArg(c, 1), intArg(c, 2), HandheldScreen::kCellHeight),
                           intArg(c, 3), label, textArg(c, 5)});
        break;
    }
    case cmd::BluetoothPrinterData:
        printed.append(bytesArg(c, 0));
        break;
    case kCmdReminder:
        ++reminderCount;
        break;
    case kCmdDropStore:
        if (intArg(c, 0) == 1) {
            stored.clear();
            ++updateCount;
        } else if (intArg(c, 0) == 2)
            macroBodies.clear();
        break;
    case kCmdUpdateDone:
        QTimer::singleShot(0, this, [this] { sendStatus(); });
        break;
    case kCmdGoAhead:
        if (intArg(c, 0) == 255 && intArg(c, 1) == 255 && !segments.isEmpty())
            QTimer::singleShot(0, this, [this] { sendNextSegment(); });
        break;
    default:
        break;
    }
}

void Handheld::showList(const QString &id, const QString &title)
{
    HandheldScreen::ShownList shown;
    shown.id = id;
    const StoredList *found = runtime.contains(id)  ? &*runtime.constFind(id)
                              : stored.contains(id) ? &*stored.constFind(id)
                                                    : nullptr;
    if (found) {
        shown.title = found->title;
        for (const Row &r : found->rows)
            shown.rows.append(r.text);
    }
    if (!title.isEmpty())
        shown.title = title;
    display.showList(shown);
}

bool Handheld::transmit(const QByteArray &telegram)
{
    ranMacros.clear();
    return send(telegram);
}

bool Handheld::powerOn(bool cardReader)
{
    on = true;
    switchedOff = false;
    segments.clear();
    return transmit(telegram::powerOn(terminal, cardReader, listChecksum(), macroChecksum()));
}

bool Handheld::powerOff()
{
    on = false;
    switchedOff = true;
    segments.clear();
    display = HandheldScreen();
    return transmit(telegram::powerOff(terminal));
}

bool Handheld::sendStatus()
{
    return transmit(telegram::statusReport(terminal, listChecksum(), macroChecksum()));
}

bool Handheld::chooseRow(quint16 row)
{
    display.closeList();
    return transmit(wire::listSelectionTelegram(terminal, row));
}

bool Handheld::openLinkedList(const QString &text)
{
    constexpr quint8 kLinkOpensList = 4;
    const auto &shown = display.shownList();
    if (!shown)
        return false;
    const StoredList *list = runtime.contains(shown->id)  ? &*runtime.constFind(shown->id)
                             : stored.contains(shown->id) ? &*stored.constFind(shown->id)
                                                          : nullptr;
    if (!list)
        return false;
    for (const Row &r : list->rows) {
        if (r.text == text && r.linkType == kLinkOpensList) {
            showList(r.linkTarget, QString());
            Q_EMIT changed();
            return true;
        }
    }
    return false;
}

bool Handheld::answerMessageBox(bool yes)
{
    display.closeMessageBox();
    return transmit(telegram::keyString(terminal, telegram::messageBoxAnswer(yes)));
}

bool Handheld::type(const QByteArray &characters, bool cancel)
{
    display.closeInputField();
    return transmit(telegram::keyString(terminal, telegram::typed(characters, cancel)));
}

bool Handheld::sendPairs(const QList<telegram::Pair> &pairs)
{
    for (const telegram::Pair &p : pairs) {
        if (p.scan == telegram::kScanOrderRow || p.scan == telegram::kScanListChoice)
            display.closeList();
        else if (p.scan == telegram::kScanTyped)
            display.closeInputField();
        else if (p.scan == telegram::kScanMessageBox)
            display.closeMessageBox();
    }
    segments = telegram::keyStringSegments(terminal, pairs, kPairsPerSegment);
    ranMacros.clear();
    return sendNextSegment();
}

bool Handheld::sendNextSegment()
{
    return !segments.isEmpty() && send(segments.takeFirst());
}

bool Handheld::readTransponder(quint8 result, const QByteArray &code)
{
    return transmit(telegram::transponder(terminal, result, code));
}

bool Handheld::printerResult(quint16 error)
{
    return transmit(telegram::bluetoothResult(terminal, error));
}

bool Handheld::sendFax(const QByteArray &drawing)
{
    bool ok = true;
    for (const QByteArray &segment : telegram::faxSegments(terminal, 1, drawing, kFaxSegment))
        ok = transmit(segment) && ok;
    return ok;
}

bool Handheld::sendRaw(const QByteArray &telegram)
{
    return transmit(telegram);
}

} // namespace quarvo::sim
