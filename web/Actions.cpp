/*
 * Turns one action sent by a browser page into the input a simulated handheld would produce.
 * runAction first checks that the terminal exists, that the action name is known, that the host is
 * linked and that the terminal is on (except for power). It then checks the action's own fields
 * and calls the one Handheld or TerminalHub method that matches. A call that returns false becomes
 * a "Nessuna risposta" refusal. The helpers check integer fields, on-screen buttons and
 * order-screen rows before anything is sent.
 */
#include "Actions.h"

#include "TerminalHub.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo::web {

namespace {

using Kind = ActionResult::Kind;

ActionResult refused(const QString &reason)
{
    return {Kind::Refused, reason};
}

// An integer field within [low, high]; nullopt when missing, fractional or out of range.
std::optional<int> intField(const QJsonObject &o, const QString &key, int low, int high)
{
    // JSON numbers are doubles: 3.0 passes, 3.5 fails the qint64 round trip, and the string "3"
    // fails isDouble.
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < low || d > high)
        return std::nullopt;
    return int(d);
}

bool hasButton(const sim::HandheldScreen &screen, int code)
{
    // A character counts as having a button if it appears among either the screen's buttons or its
    // touch keys.
    for (const QList<sim::HandheldScreen::Button> *list : {&screen.buttons(), &screen.touchKeys()})
        for (const auto &b : *list)
            if (b.code == code)
                return true;
    return false;
}

// The on-screen keyboard's text, key by key, then its end key; nothing when a key is missing.
bool typeOnKeyboard(sim::Handheld &t, const QString &text)
{
    const auto &field = t.screen().inputField();
    if (!field || !field->keyboard)
        return false;
    // Every character is checked before any is pressed, so a text with one missing key sends
    // nothing instead of part of the text.
    for (QChar c : text)
        if (!typeable(c) || !hasButton(t.screen(), c.unicode()))
            return false;
    for (QChar c : text)
        t.press(c.unicode());
    return t.press(touch::KeyboardEnd);
}

// Whether the order screen is up and shows dish row `row` (0-based) of its order area.
bool isDishRow(const sim::HandheldScreen &screen, int row)
{
    // A list or a message box covers the order area.
    if (screen.shownList() || screen.messageBox())
        return false;
    const QRect area = sim::HandheldScreen::kOrderArea;
    // Walks the left edge of the order area down, pixel by pixel, looking for a touch that reports
    // this order row.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto touch = screen.touchAt({area.left(), y});
        if (touch.kind == sim::HandheldScreen::Touch::Kind::OrderRow && touch.value == row)
            return true;
    }
    return false;
}

} // namespace

bool typeable(QChar c)
{
    // Allows 0x20 to 0x7E and 0xA0 to 0xFF, which leaves out control characters, DEL and the range
    // 0x80 to 0x9F.
    return c.unicode() >= 0x20 && c.unicode() <= 0xFF && c.unicode() != 0x7F &&
           (c.unicode() < 0x80 || c.unicode() >= 0xA0);
}

ActionResult runAction(const QJsonObject &action, TerminalHub &hub, int number, bool hostLinked, int mexKey)
{
    sim::Handheld *t = hub.terminal(number);
    if (!t)
        return refused(u"Palmare inesistente"_s);
    const QString name = action.value(u"action"_s).toString();
    static const QStringList known{u"touch"_s,      u"key"_s,     u"keypad"_s,  u"confirm"_s, u"cancel"_s,
                                   u"close-list"_s, u"scroll"_s,  u"text"_s,    u"answer"_s,  u"power"_s,
                                   u"card"_s,       u"printer"_s, u"drawing"_s, u"stroke"_s,  u"mex"_s};
    // An unknown name is refused before the link is checked, so it gets Refused even with no host.
    if (!known.contains(name))
        return refused(u"Azione sconosciuta"_s);
    if (!hostLinked)
        return {Kind::NotSent, u"Host non collegato"_s};
    // Power is the only action taken on a switched-off terminal.
    if (name == u"power")
        return hub.setPower(number, action.value(u"on"_s).toBool(), action.value(u"cardReader"_s).toBool())
                   ? ActionResult{Kind::Sent, {}}
                   : ActionResult{Kind::NotSent, u"Host non collegato"_s};
    if (!t->poweredOn())
        return refused(u"Palmare spento"_s);

    bool done = false;
    if (name == u"touch") {
        const auto x = intField(action, u"x"_s, 0, sim::HandheldScreen::kWidth - 1);
        const auto y = intField(action, u"y"_s, 0, sim::HandheldScreen::kHeight - 1);
        if (!x || !y)
            return refused(u"Tocco fuori dallo schermo"_s);
        done = t->touch({*x, *y});
    } else if (name == u"key") {
        const auto code = intField(action, u"code"_s, 1, 99);
        if (!code)
            return refused(u"Tasto inesistente"_s);
        done = t->pressKey(quint8(*code));
    } else if (name == u"keypad") {
        const QString c = action.value(u"char"_s).toString();
        // Only one digit or a comma is a keypad key.
        if (c.size() != 1 || !(c[0].isDigit() || c[0] == u','))
            return refused(u"Tasto inesistente"_s);
        done = t->keypad(char(c[0].toLatin1()));
    } else if (name == u"confirm" || name == u"cancel") {
        done = t->confirmKeypad(name == u"cancel");
    } else if (name == u"close-list") {
        // Closing a list is only sent when a list is shown.
        done = t->screen().shownList() && t->pick(sim::telegram::kRowClosed);
    } else if (name == u"scroll") {
        const auto rows = intField(action, u"rows"_s, -kMaxScrollRows, kMaxScrollRows);
        if (!rows)
            return refused(u"Scorrimento non valido"_s);
        done = t->scrollList(*rows);
    } else if (name == u"text") {
        const QString text = action.value(u"text"_s).toString();
        if (text.size() > 60)
            return refused(u"Testo troppo lungo"_s);
        done = typeOnKeyboard(*t, text);
    } else if (name == u"stroke") {
        const auto row = intField(action, u"row"_s, 0, sim::HandheldScreen::kOrderArea.height() - 1);
        const auto kind = intField(action, u"kind"_s, 0, 4);
        if (!row || !kind)
            return refused(u"Tratto non valido"_s);
        // A stroke is only sent on a dish row the order screen shows at that moment; kind may be 0
        // to 4.
        done = isDishRow(t->screen(), *row) &&
               t->sendPairs({sim::telegram::stroke(quint8(*row), quint8(*kind))});
    } else if (name == u"card") {
        // A card read by hand: the reader's ten characters.
        static const QRegularExpression card(u"^[0-9A-Z]{10}$"_s);
        // Upper-casing lets the page send lower-case letters.
        const QString code = action.value(u"code"_s).toString().toUpper();
        if (!card.match(code).hasMatch())
            return refused(u"Codice card di dieci cifre o lettere"_s);
        done = t->readTransponder(128, code.toLatin1());
    } else if (name == u"printer") {
        done = hub.answerReceipt(number, action.value(u"printed"_s).toBool());
    } else if (name == u"drawing") {
        // A bad base64 text gives an empty array and is refused; a drawing may be at most
        // kDrawingBytes, which is 160 * 80 / 8 = 1600 bytes.
        const QByteArray drawing = QByteArray::fromBase64(action.value(u"bytes"_s).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (drawing.isEmpty() || drawing.size() > kDrawingBytes)
            return refused(u"Disegno non valido"_s);
        done = t->sendFax(drawing);
    } else if (name == u"mex") {
        // A key of its own whose scan code is the MEX code, not the keypad's key of that number.
        done = mexKey > 0 && t->sendPairs({{quint8(mexKey), quint8(mexKey)}});
    } else if (name == u"answer") {
        // An answer is only sent while a message box is shown.
        done = t->screen().messageBox() && t->answerMessageBox(action.value(u"yes"_s).toBool());
    }
    return done ? ActionResult{Kind::Sent, {}} : refused(u"Nessuna risposta"_s);
}

} // namespace quarvo::web
