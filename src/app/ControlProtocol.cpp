/*
 * Encodes and decodes answer lines and turns one request line into a call on a ControlTarget. The
 * text must decode as UTF-8; it is then split into words and matched against the fixed commands
 * and their allowed arguments. Every exception becomes an error reply, so the server always has
 * one line to send back.
 */
#include "app/ControlProtocol.h"

#include "common/QvoError.h"

#include <QStringConverter>
#include <QStringList>
#include <QStringDecoder>

#include <exception>

using namespace Qt::StringLiterals;

namespace quarvo::app {

QByteArray ControlReply::line() const
{
    QString flat = text;
    // Line breaks inside the text become spaces, so the answer stays a single line; the client
    // reads only up to its first '\n'.
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return (ok ? "ok " : "error ") + flat.toUtf8() + '\n';
}

ControlReply ControlReply::parse(const QByteArray &raw)
{
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // The text starts after the word and its space: "ok connected" gives "connected", and a bare
    // "ok" gives empty text.
    if (line == "ok" || line.startsWith("ok "))
        return {true, QString::fromUtf8(line.mid(3))};
    if (line == "error" || line.startsWith("error "))
        return {false, QString::fromUtf8(line.mid(6))};
    // Only the first 80 bytes of an unrecognised answer are quoted.
    return {false, u"unreadable answer: "_s + QString::fromUtf8(line.left(80))};
}

namespace {

ControlReply dispatch(const QStringList &words, ControlTarget &target, bool &quitRequested)
{
    const QString &command = words.first();
    const auto noArguments = [&words] { return words.size() == 1; };
    if (command == u"status"_s && noArguments())
        return target.controlStatus();
    if (command == u"connect"_s && noArguments())
        return target.controlConnect();
    // Two words can only mean "--yes" here, so the size alone passes the confirmation.
    if (command == u"disconnect"_s && (noArguments() || (words.size() == 2 && words[1] == u"--yes"_s)))
        return target.controlDisconnect(words.size() == 2);
    if (command == u"update-terminals"_s && noArguments())
        return target.controlUpdateTerminals();
    if (command == u"stats"_s && (noArguments() || (words.size() == 2 && words[1] == u"--reset"_s)))
        return target.controlStats(words.size() == 2);
    if (command == u"quit"_s && noArguments()) {
        quitRequested = true;
        return {true, u"closing"_s};
    }
    static const QStringList known{u"status"_s,           u"connect"_s, u"disconnect"_s,
                                   u"update-terminals"_s, u"stats"_s,   u"quit"_s};
    // A known command with bad arguments gets its own message, for example "status now" gives
    // "wrong arguments for status".
    if (known.contains(command))
        return {false, u"wrong arguments for %1"_s.arg(command)};
    return {
        false,
        u"unknown command \"%1\" (status, connect, disconnect [--yes], update-terminals, stats [--reset], quit)"_s
            .arg(command.left(40))};
}

} // namespace

ControlReply runControlRequest(const QByteArray &line, ControlTarget &target, bool &quitRequested)
{
    quitRequested = false;
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(line);
    if (utf8.hasError())
        return {false, u"request is not UTF-8 text"_s};
    // simplified collapses runs of whitespace, so "  stats   --reset " gives the two words "stats"
    // and "--reset".
    const QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {false, u"empty request"_s};
    try {
        return dispatch(words, target, quitRequested);
    } catch (const QvoError &e) {
        // A request that failed never leaves a shutdown requested for the caller.
        quitRequested = false;
        return {false, u"failed: %1 - %2"_s.arg(e.number).arg(e.text)};
    } catch (const std::exception &e) {
        quitRequested = false;
        return {false, u"failed: "_s + QString::fromLocal8Bit(e.what())};
    } catch (...) {
        quitRequested = false;
        return {false, u"failed"_s};
    }
}

} // namespace quarvo::app
