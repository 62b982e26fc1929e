/*
 * Writes the operator interface to a text stream, one flushed line per entry. A status line
 * appears only when its text changes, a question returns its safe default, and window-only calls
 * do nothing.
 */
#include "app/ConsoleUi.h"

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {
// Questions and notices span several lines in a message box; one line reads better in a journal.
QString oneLine(QString text)
{
    // The two-character line end is replaced first, so "a\r\nb" becomes "a b" and not "a  b" with
    // a stray carriage return.
    return text.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
}
} // namespace

void ConsoleUi::line(const QString &text)
{
    out << text << '\n';
    out.flush();
}

void ConsoleUi::logEntryAdded(const QString &entry)
{
    line(entry.trimmed());
}

void ConsoleUi::setStatus(const QString &text, Rgb)
{
    // The colour is ignored, and setting the same label again adds no line, so repeated calls with
    // an unchanged status stay out of the journal.
    if (text == statusText)
        return;
    statusText = text;
    line(u"[stato] "_s + text);
}

void ConsoleUi::setConnectButton(const QString &, bool) {}

void ConsoleUi::setDiskLogBox(bool, const QString &) {}

bool ConsoleUi::askYesNo(const QString &title, const QString &text, Icon, bool safeDefault)
{
    line(u"[domanda] %1: %2 -> %3 (risposta predefinita, nessun operatore)"_s.arg(
        title, oneLine(text), safeDefault ? u"Sì"_s : u"No"_s));
    return safeDefault;
}

void ConsoleUi::inform(const QString &title, const QString &text, Icon)
{
    line(u"[avviso] %1: %2"_s.arg(title, oneLine(text)));
}

void ConsoleUi::setTrayIcon(int, const QString &) {}

} // namespace quarvo::app
