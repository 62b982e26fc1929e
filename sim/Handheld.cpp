/*
 * Simulates one handheld terminal. Host telegrams come in through hostTelegram, and their commands
 * drive a HandheldScreen, the list and macro store, the touch-pad keys and a log of printed data.
 * User actions such as touches, keys, list picks, typed text, power and fax build telegrams that
 * go out through the Sender given at construction. With a store file set, stored lists and macros
 * are written by a single-shot timer after a burst of changes and again on destruction; runtime
 * lists live only until power-off. While openListId is set, run diverts a list's commands to
 * listCommand until EndList. A key string longer than kPairsPerSegment pairs goes out in segments,
 * each next one only after the host's GoAhead.
 */
#include "Handheld.h"

#include "common/TouchCodes.h"
#include "link/QvoDriver.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

constexpr int kMaxMacroDepth = 8;   // a macro calling itself must not hang the terminal
// The byte in a row that separates its visible text from its link type and target.
constexpr char kLinkMark = 3;
constexpr char kEscape = 27;
// The link type whose target is another list, opened when its row is picked.
constexpr quint8 kLinkOpensList = 4;
// TouchpadKey actions: 6 shows the key's list, 2 runs the macro named by the key's parameter.
constexpr int kActionOpenList = 6;
constexpr int kActionRunMacro = 2;

// A missing argument reads as 0 here and as a null text or empty bytes in the two readers below,
// so a short command acts as if it were padded.
int intArg(const wire::Command &c, int i)
{
    return i < c.args.size() ? c.args[i].toInt() : 0;
}

QString textArg(const wire::Command &c, int i)
{
    if (i >= c.args.size())
        return {};
    const QVariant &v = c.args[i];
    // Raw bytes are read as Latin-1; any other variant goes through toString.
    return v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
}

QByteArray bytesArg(const wire::Command &c, int i)
{
    if (i >= c.args.size())
        return {};
    const QVariant &v = c.args[i];
    // The reverse of textArg: a text argument is turned into Latin-1 bytes.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toLatin1();
}

// Writes the tag, then each argument in decimal followed by a comma, so tag 'H' with 3 and 12
// gives "H3,12,". The result goes into the list definition, and through it into the checksum.
void appendInts(QByteArray &out, char tag, const wire::Command &c)
{
    out.append(tag);
    for (qsizetype i = 0; i < c.args.size(); ++i)
        out.append(QByteArray::number(c.args[i].toInt())).append(',');
}

// A row as sent: visible text, then optionally the link mark, the link type and its target.
Handheld::Row parseRow(const QByteArray &raw, int style)
{
    Handheld::Row row;
    row.style = style;
    const qsizetype mark = raw.indexOf(kLinkMark);
    // With no mark, or a mark as the last byte, the row is plain text up to any mark. For example,
    // "Tea", then byte 3, byte 4 and "Drinks" gives text Tea, link type 4 and target Drinks.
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
    // Single-shot, so a write happens kStoreDelayMs after the first change of a burst and covers
    // the whole burst.
    storeTimer.setSingleShot(true);
    storeTimer.setInterval(kStoreDelayMs);
    connect(&storeTimer, &QTimer::timeout, this, &Handheld::saveStore);
}

Handheld::~Handheld()
{
    // Writes any change still pending when the terminal is destroyed.
    saveStore();
}

// CRC-16 with polynomial 0x1021, start value 0xFFFF, high bit first and no final XOR.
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

// An empty store reports 0. Otherwise each list's id and definition, each followed by a zero byte,
// go into one CRC in the order the lists are iterated.
quint16 Handheld::listChecksum() const
{
    if (stored.lists.isEmpty())
        return 0;
    QByteArray all;
    for (auto it = stored.lists.begin(); it != stored.lists.end(); ++it)
        all.append(it.key().toLatin1()).append('\0').append(it->definition).append('\0');
    return crc16(all);
}

quint16 Handheld::macroChecksum() const
{
    if (stored.macros.isEmpty())
        return 0;
    // Each macro is summed as its encoded TelegramOut frame, with terminal 0 and the macro number
    // as instruction, so a change in any command or argument changes the sum.
    QByteArray all;
    for (auto it = stored.macros.begin(); it != stored.macros.end(); ++it)
        all.append(wire::encode(wire::Frame::telegramOut(0, quint8(it.key()), it.value())));
    return crc16(all);
}

// A file that cannot be loaded leaves an empty store, and the reason is kept in storeProblem.
void Handheld::keepStoreIn(const QString &file)
{
    storeFile = file;
    storeProblem.clear();
    if (const auto content = store::load(file, storeProblem))
        stored = *content;
    else
        stored = {};
}

bool Handheld::saveStore()
{
    if (!storeChanged || storeFile.isEmpty())
        return true;
    storeProblem = store::save(storeFile, stored);
    // A write that failed is tried again at the next change, and at the end.
    storeChanged = !storeProblem.isEmpty();
    return !storeChanged;
}

void Handheld::hostTelegram(const wire::Frame &telegram)
{
    // A switched-off handheld handles no telegram and only signals that it cannot be reached.
    if (switchedOff) {
        Q_EMIT unreachable();
        return;
    }
    ++replies;
    // A macro definition opens with SetName, and the code of the name's first character is the
    // macro number, so a name "A" gives macro 65. The rest of the commands become the body,
    // replacing any macro of that number; the body is stored, not run.
    if (telegram.instruction == InstrDefineMacro) {
        if (!telegram.commands.isEmpty() && telegram.commands.first().id == cmd::SetName) {
            const QString name = textArg(telegram.commands.first(), 0);
            if (!name.isEmpty()) {
                stored.macros.insert(name.front().unicode(), telegram.commands.mid(1));
                storeChanged = true;
            }
        }
    } else {
        // printCount counts the telegrams that printed something, not the pieces they printed.
        const qsizetype before = printed.size();
        for (const wire::Command &c : telegram.commands)
            run(c, 0);
        if (printed.size() > before)
            ++printCount;
    }
    // Each write waits for the disk: a burst of telegrams is written once, after it.
    if (storeChanged && !storeFile.isEmpty() && !storeTimer.isActive())
        storeTimer.start();
    Q_EMIT changed();
}

void Handheld::runMacro(int number, int depth)
{
    // Every call is recorded, even of an unknown macro or one past the depth limit; the record is
    // cleared when the terminal next transmits.
    ranMacros.append(number);
    const auto it = stored.macros.constFind(number);
    // Depth grows by one with each nested call, so a macro that calls itself stops after
    // kMaxMacroDepth levels.
    if (it == stored.macros.constEnd() || depth >= kMaxMacroDepth)
        return;
    // The body is copied, so a DropStore inside it that clears the macros does not pull the
    // commands out from under the loop.
    const QList<wire::Command> body = it.value();
    for (const wire::Command &c : body)
        run(c, depth + 1);
}

void Handheld::listCommand(const wire::Command &c)
{
    switch (c.id) {
    case cmd::PrintText:
    case cmd::SetName: {
        // The texts of a list are one stream in which CR ends a row: a row may come in pieces,
        // several rows in one text, and an empty row is a row like any other. A CR that opens the
        // list ends nothing.
        const QByteArray raw = bytesArg(c, 0);
        openList.definition.append(raw);
        // The first byte after a CR starts a new row in the current row style. For example,
        // "Title\rA\rB" makes Title the title and A a row, while B waits for more text or EndList.
        for (char ch : raw) {
            if (!openRow) {
                openRow = QByteArray();
                openRowStyle = openListRowStyle;
            }
            if (ch != '\r')
                openRow->append(ch);
            else if (openListStarted)
                endListRow();
            openListStarted = true;
        }
        break;
    }
    // Header and row-style commands go only into the definition, where they change the checksum; a
    // row style also applies to rows started after it.
    case cmd::ListHeader:
        appendInts(openList.definition, 'H', c);
        break;
    case cmd::ListRowStyle:
        appendInts(openList.definition, 'S', c);
        openListRowStyle = intArg(c, 0);
        break;
    case cmd::EndList:
        // An empty unfinished row is dropped at EndList, but a row ended by a CR is kept even when
        // empty.
        if (openRow && !openRow->isEmpty())
            endListRow();
        // A runtime list never reaches the store file.
        if (openListRuntime) {
            runtime.insert(openListId, openList);
        } else {
            stored.lists.insert(openListId, openList);
            storeChanged = true;
        }
        // A null id ends list mode. An empty id is still a valid one, which is why BeginList turns
        // a null argument into an empty string.
        openListId.clear();
        break;
    default:
        break;
    }
}

void Handheld::endListRow()
{
    // The first row ended becomes the title; an empty text is stored non-null so the title counts
    // as set. Every later row goes into the list's rows.
    const Row row = parseRow(openRow.value_or(QByteArray()), openRowStyle);
    openRow.reset();
    if (openList.title.isNull())
        openList.title = row.text.isNull() ? u""_s : row.text;
    else
        openList.rows.append(row);
}

void Handheld::setName(const QByteArray &bytes)
{
    // ESC 250 n announces block n of the touch-pad layout in the next SetName: the terminal keeps
    // it and shows nothing.
    if (bytes.size() == 3 && bytes[0] == kEscape && quint8(bytes[1]) == 250) {
        // Any block but 0 makes the next SetName be swallowed; block 0 does not.
        layoutBlock = bytes[2];
        return;
    }
    if (layoutBlock != 0) {
        layoutBlock = 0;
        return;
    }
    display.printText(QString::fromLatin1(bytes));
}

void Handheld::run(const wire::Command &c, int depth)
{
    // While a list is open, its five commands go to listCommand instead of the screen; every other
    // command runs as usual.
    if (!openListId.isNull() && (c.id == cmd::PrintText || c.id == cmd::SetName || c.id == cmd::ListHeader ||
                                 c.id == cmd::ListRowStyle || c.id == cmd::EndList)) {
        listCommand(c);
        return;
    }
    switch (c.id) {
    case cmd::BeginList:
    case cmd::BeginRuntimeList:
        openListId = textArg(c, 0);
        // A missing id becomes empty but not null, so list mode still starts.
        if (openListId.isNull())
            openListId = u""_s;
        openListRuntime = c.id == cmd::BeginRuntimeList;
        openListRowStyle = 0;
        openListStarted = false;
        openRow.reset();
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
    case cmd::SetName:
        setName(bytesArg(c, 0));
        break;
    case cmd::CallMacro:
        runMacro(intArg(c, 0), depth);
        break;
    case cmd::ShowList:
        // A ShowList from the host drops any pending answer prefix; argument 3 is the title and
        // argument 1 picks the font.
        answer = {};
        showList(textArg(c, 0), textArg(c, 3), HandheldScreen::fontOf(intArg(c, 1)));
        break;
    case cmd::InputField:
        display.showInputField({intArg(c, 0), textArg(c, 1), {}, false});
        keypadTyped.clear();
        break;
    case cmd::TextPrompt:
        display.showInputField({0, textArg(c, 0), {}, true});
        keyboardPairs.clear();
        break;
    case cmd::MessageBox:
        display.showMessageBox({intArg(c, 0), textArg(c, 1), textArg(c, 2)});
        break;
    case cmd::Button: {
        // Zero characters are removed from the label.
        const QString label = textArg(c, 4).remove(QChar(0));
        display.addButton(intArg(c, 0), intArg(c, 1), intArg(c, 2), intArg(c, 3), label, textArg(c, 5));
        break;
    }
    case cmd::TouchpadKey:
        // An action of 0 removes the key's definition.
        if (intArg(c, 1) == 0)
            keys.remove(intArg(c, 0));
        else
            keys.insert(intArg(c, 0), {intArg(c, 1), intArg(c, 2), textArg(c, 3)});
        break;
    case cmd::DefineString:
        display.defineString(intArg(c, 0), textArg(c, 1));
        break;
    case cmd::BluetoothPrinterData:
        printed.append(bytesArg(c, 0));
        break;
    case cmd::ScrollDown:
        display.scrollDown();
        break;
    case cmd::ScrollUp:
        display.scrollUp();
        break;
    case cmd::MoveRows:
        display.moveRows(intArg(c, 0), intArg(c, 1), intArg(c, 2));
        break;
    case cmd::TouchArea:
        display.addTouchArea(QRect(QPoint(intArg(c, 0), intArg(c, 1)), QPoint(intArg(c, 2), intArg(c, 3))));
        break;
    case cmd::BeginTouchKey:
        display.beginTouchKey();
        break;
    case cmd::EndTouchKey:
        display.endTouchKey();
        break;
    case cmd::KeyString:
        // A key string while a host-sent list is shown makes rows picked from it go out as order
        // rows instead of list choices; answers for the terminal's own lists are left as they are.
        if (display.shownList() && !answer.ownList)
            answer.orderRows = true;
        break;
    case cmd::Reminder:
        ++reminderCount;
        break;
    case cmd::DropStore:
        // 1 clears the lists and counts an update, 2 clears the macros, and any other value does
        // nothing.
        if (intArg(c, 0) == 1) {
            stored.lists.clear();
            storeChanged = true;
            ++updateCount;
        } else if (intArg(c, 0) == 2) {
            stored.macros.clear();
            storeChanged = true;
        }
        break;
    case cmd::UpdateDone:
        // The status goes out from the event loop, after the current telegram has been fully
        // handled.
        QTimer::singleShot(0, this, [this] { sendStatus(); });
        break;
    case cmd::GoAhead:
        // A GoAhead of 255, 255 releases the next pending key-string segment, also from the event
        // loop.
        if (intArg(c, 0) == 255 && intArg(c, 1) == 255 && !segments.isEmpty())
            QTimer::singleShot(0, this, [this] { sendNextSegment(); });
        break;
    default:
        break;
    }
}

// A runtime list hides a stored list with the same id.
const Handheld::StoredList *Handheld::findList(const QString &id) const
{
    if (const auto it = runtime.constFind(id); it != runtime.constEnd())
        return &*it;
    if (const auto it = stored.lists.constFind(id); it != stored.lists.constEnd())
        return &*it;
    return nullptr;
}

void Handheld::showList(const QString &id, const QString &title, HandheldScreen::Font font)
{
    HandheldScreen::ShownList shown;
    shown.id = id;
    shown.font = font;
    if (const StoredList *found = findList(id)) {
        shown.title = found->title;
        for (const Row &r : found->rows) {
            shown.rows.append(r.text);
            shown.rowStyles.append(r.style);
        }
    }
    // A non-empty title argument replaces the list's own title; an unknown id shows an empty list.
    if (!title.isEmpty())
        shown.title = title;
    display.showList(shown);
}

// Every outgoing telegram clears the record of macros run.
bool Handheld::transmit(const QByteArray &telegram)
{
    ranMacros.clear();
    return send(telegram);
}

bool Handheld::powerOn(bool cardReader)
{
    on = true;
    switchedOff = false;
    // Power on and power off both drop unsent key-string segments. Powering off also clears the
    // screen, the runtime lists and the touch-pad keys, but not the store.
    segments.clear();
    return transmit(telegram::powerOn(terminal, cardReader, listChecksum(), macroChecksum()));
}

bool Handheld::powerOff()
{
    on = false;
    switchedOff = true;
    segments.clear();
    display = HandheldScreen();
    runtime.clear();
    keys.clear();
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
    const auto &shown = display.shownList();
    // Only a row of the shown list with exactly this text and a list link opens its target;
    // nothing is sent to the host.
    const StoredList *list = shown ? findList(shown->id) : nullptr;
    if (!list)
        return false;
    for (const Row &r : list->rows) {
        if (r.text == text && r.linkType == kLinkOpensList) {
            showList(r.linkTarget, QString(), shown->font);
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
    keypadTyped.clear();
    return transmit(telegram::keyString(terminal, telegram::typed(characters, cancel)));
}

bool Handheld::sendPairs(const QList<telegram::Pair> &pairs)
{
    // Each pair closes the screen element it answers before anything is sent.
    for (const telegram::Pair &p : pairs) {
        if (p.scan == scan::OrderRow || p.scan == scan::ListChoice)
            display.closeList();
        else if (p.scan == scan::Keypad)
            display.closeInputField();
        else if (p.scan == scan::MsgBoxAnswer)
            display.closeMessageBox();
    }
    // Splits the pairs into telegrams of at most kPairsPerSegment pairs; only the first goes out
    // now, and the rest wait for GoAhead.
    segments = telegram::keyStringSegments(terminal, pairs, kPairsPerSegment);
    ranMacros.clear();
    return sendNextSegment();
}

bool Handheld::sendNextSegment()
{
    // False when no segment is left or the sender refuses it.
    return !segments.isEmpty() && send(segments.takeFirst());
}

bool Handheld::touch(const QPoint &pixel)
{
    using Kind = HandheldScreen::Touch::Kind;
    const HandheldScreen::Touch t = display.touchAt(pixel);
    switch (t.kind) {
    case Kind::None:
        return false;
    case Kind::Code:
        return pressButton(*t.button);
    case Kind::ListRow:
        return pick(quint16(t.value));
    case Kind::ListScroll:
        display.scrollList(t.value);
        Q_EMIT changed();
        return true;
    case Kind::BoxAnswer:
        return answerMessageBox(t.value == 1);
    case Kind::OrderRow:
        return sendPairs(telegram::stroke(quint8(t.value), 0));
    case Kind::SequenceField:
        // Sequence field n is sent as touch code FirstSequenceField + n.
        return sendPairs({telegram::touchArea(quint8(touch::FirstSequenceField + t.value))});
    }
    return false;
}

bool Handheld::press(int code)
{
    // Buttons are searched before touch keys, and the first match is pressed. It is passed as a
    // copy, since pressButton may change the screen's lists.
    for (const QList<HandheldScreen::Button> *list : {&display.buttons(), &display.touchKeys()})
        for (const HandheldScreen::Button &b : *list)
            if (b.code == code)
                return pressButton(HandheldScreen::Button(b));
    return false;
}

bool Handheld::press(const QString &label)
{
    for (const QList<HandheldScreen::Button> *list : {&display.buttons(), &display.touchKeys()})
        for (const HandheldScreen::Button &b : *list)
            if (b.label.trimmed() == label)
                return pressButton(HandheldScreen::Button(b));
    return false;
}

bool Handheld::pressButton(const HandheldScreen::Button &b)
{
    // With an on-screen keyboard field open, each button adds a pair and types into the field.
    // Clear resets both the pairs and the field, End or OK sends all the pairs at once, and any
    // other code shows as the character with that code.
    if (display.inputField() && display.inputField()->keyboard) {
        if (b.code == touch::KeyboardClear) {
            keyboardPairs.clear();
            display.clearField();
            Q_EMIT changed();
            return true;
        }
        keyboardPairs.append(telegram::touchArea(quint8(b.code)));
        if (b.code == touch::KeyboardEnd || b.code == touch::KeyboardOk) {
            display.closeInputField();
            return sendPairs(std::exchange(keyboardPairs, {}));
        }
        display.typeIntoField(QChar(char16_t(b.code)));
        Q_EMIT changed();
        return true;
    }
    // A button without a known list sends its code at once. Otherwise the list is shown and the
    // code waits in answer, to be sent in front of the picked row.
    if (b.listId.isEmpty() || !findList(b.listId))
        return sendPairs({telegram::touchArea(quint8(b.code))});
    // A button in a touch area belongs to the order screen: its list's rows go into the key string.
    const bool inTouchArea = std::any_of(display.touchAreas().begin(), display.touchAreas().end(),
                                         [&](const QRect &a) { return a.contains(b.area); });
    showList(b.listId, QString(), HandheldScreen::Font::Large);
    answer = {{telegram::touchArea(quint8(b.code))}, inTouchArea, true};
    Q_EMIT changed();
    return true;
}

bool Handheld::pressKey(quint8 scancode)
{
    // Digits typed right before a key go with it (a quantity), without a confirm.
    QList<telegram::Pair> pairs = telegram::typed(std::exchange(keypadTyped, {}));
    // typed always ends with one more pair after the digits, the confirm; dropping it lets the
    // digits go out with the key as a quantity.
    pairs.removeLast();
    pairs.append(telegram::scancodeKey(scancode));
    const auto it = keys.constFind(scancode);
    // A key bound to a known list shows it and keeps the pairs as the answer prefix, and a macro
    // key runs its macro on the terminal; any other key sends the pairs.
    if (it != keys.constEnd() && it->action == kActionOpenList && findList(it->listId)) {
        showList(it->listId, QString(), HandheldScreen::Font::Large);
        answer = {pairs, true, true};
        Q_EMIT changed();
        return true;
    }
    if (it != keys.constEnd() && it->action == kActionRunMacro) {
        runMacro(it->parameter, 0);
        Q_EMIT changed();
        return true;
    }
    return sendPairs(pairs);
}

bool Handheld::scrollList(int rows)
{
    if (!display.shownList())
        return false;
    display.scrollList(rows);
    Q_EMIT changed();
    return true;
}

bool Handheld::pick(quint16 row)
{
    const auto &shown = display.shownList();
    // Rows count from 1 up to the number shown; kRowClosed is always accepted and sends the
    // closing answer.
    if (!shown || (row != telegram::kRowClosed && (row < 1 || row > shown->rows.size())))
        return false;
    const QList<telegram::Pair> rowPairs =
        answer.orderRows ? telegram::orderRow(row) : telegram::listChoice(row);
    if (row != telegram::kRowClosed) {
        const StoredList *list = findList(shown->id);
        // A row that links to a known list opens that list and adds its own pairs to the prefix,
        // so the final answer carries every row picked along the way.
        const Row *r = list && row <= list->rows.size() ? &list->rows[row - 1] : nullptr;
        if (r && r->linkType == kLinkOpensList && findList(r->linkTarget)) {
            answer.prefix += rowPairs;
            showList(r->linkTarget, QString(), shown->font);
            Q_EMIT changed();
            return true;
        }
    }
    // The prefix is taken and answer reset before the pairs are sent.
    const QList<telegram::Pair> pairs = std::exchange(answer, {}).prefix + rowPairs;
    display.closeList();
    return sendPairs(pairs);
}

bool Handheld::keypad(char c)
{
    // With a field shown, the character must be accepted by it; without a field, the digits are
    // still collected for the next key or confirm.
    if (display.inputField() && !display.typeIntoField(QChar::fromLatin1(c)))
        return false;
    keypadTyped.append(c);
    Q_EMIT changed();
    return true;
}

bool Handheld::confirmKeypad(bool cancel)
{
    return type(std::exchange(keypadTyped, {}), cancel);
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
    // Every segment is transmitted even after one fails, and the result is false if any of them
    // failed.
    for (const QByteArray &segment : telegram::faxSegments(terminal, 1, drawing, kFaxSegment))
        ok = transmit(segment) && ok;
    return ok;
}

bool Handheld::sendRaw(const QByteArray &telegram)
{
    return transmit(telegram);
}

} // namespace quarvo::sim
