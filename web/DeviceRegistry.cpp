/*
 * Keeps the registry file as JSON holding the devices and the open codes, each a list of terminal,
 * hex digest and time, plus a count of wrong codes in a row. Every change goes through update():
 * it takes a lock file, reads the whole state again, drops codes whose expiry has passed, lets the
 * change edit the state, and writes it back whole through QSaveFile only when the change returns
 * true. terminalOf() reads from a cached copy instead, which refresh() reloads when the file's
 * time stamp or size differ from those last seen. Each failing read or write leaves its message in
 * problem for error().
 */
#include "DeviceRegistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace quarvo::web {

namespace {

// Hex text of the SHA-256 of the UTF-8 bytes, so a stored entry matches a typed code or token by
// plain byte comparison.
QByteArray digest(const QString &secret)
{
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// `key` names the digest's field, "token" for devices and "code" for codes, the same names load()
// reads back; times are written as UTC ISO text.
QJsonArray toJson(const auto &entries, const char *key)
{
    QJsonArray a;
    for (const auto &e : entries)
        a.append(QJsonObject{{u"terminal"_s, e.terminal},
                             {QLatin1StringView(key), QString::fromLatin1(e.digest)},
                             {u"at"_s, e.at.toUTC().toString(Qt::ISODate)}});
    return a;
}

} // namespace

DeviceRegistry::DeviceRegistry(QString file, const Clock &c) : path(std::move(file)), clock(c) {}

bool DeviceRegistry::load(State &state)
{
    // Reset first, so a file that does not exist yet reads as no devices, no codes and no
    // failures, and counts as success.
    state = {};
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        problem = u"cannot read %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll(), &parseError).object();
    // A damaged file returns false, so update() never writes over it.
    if (parseError.error != QJsonParseError::NoError) {
        problem = u"%1 is damaged: %2"_s.arg(path, parseError.errorString());
        return false;
    }
    const auto read = [](const QJsonArray &a, const QString &key) {
        QList<Entry> out;
        for (const QJsonValue &v : a)
            out.append({v[u"terminal"_s].toInt(), v[key].toString().toLatin1(),
                        QDateTime::fromString(v[u"at"_s].toString(), Qt::ISODate)});
        return out;
    };
    state.devices = read(o[u"devices"_s].toArray(), u"token"_s);
    state.codes = read(o[u"codes"_s].toArray(), u"code"_s);
    state.failures = o[u"failures"_s].toInt();
    return true;
}

bool DeviceRegistry::save(const State &state)
{
    QSaveFile f(path);
    const QByteArray text = QJsonDocument(QJsonObject{{u"devices"_s, toJson(state.devices, "token")},
                                                      {u"codes"_s, toJson(state.codes, "code")},
                                                      {u"failures"_s, state.failures}})
                                .toJson();
    // Owner-only permissions are set before anything is written; when any step fails nothing is
    // committed and the old file stays as it was.
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || f.write(text) != text.size() ||
        !f.commit()) {
        problem = u"cannot write %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    // The next terminalOf() reads the file again, even within the file system's time stamp step.
    cachedSize = -2;
    return true;
}

template <typename Change> bool DeviceRegistry::update(Change change)
{
    // The lock keeps the running server and the operator's commands from reading and writing the
    // file at the same time; another holder is waited for up to 5 seconds.
    QLockFile lock(path + u".lock"_s);
    if (!lock.tryLock(5000)) {
        problem = u"%1 is locked by another program"_s.arg(path);
        return false;
    }
    State state;
    if (!load(state))
        return false;
    const QDateTime now = clock.now();
    // Expired codes are dropped on every update, but the drop only reaches the file when the
    // change asks to save.
    state.codes.removeIf([&](const Entry &e) { return e.at <= now; });
    // A change that returns false has nothing to write; update() still reports success, and the
    // caller's refusal, if any, stands.
    if (!change(state))
        return true;
    return save(state);
}

auto DeviceRegistry::newCode(int terminal) -> Outcome<QString>
{
    Outcome<QString> out;
    const bool ok = update([&](State &s) {
        if (std::any_of(s.devices.begin(), s.devices.end(),
                        [&](const Entry &e) { return e.terminal == terminal; })) {
            out.refusal = u"terminal %1 is held by a paired device; revoke it first"_s.arg(terminal);
            return false;
        }
        // Six digits with leading zeros: 4821 becomes "004821".
        const QString code = u"%1"_s.arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
        s.codes.removeIf([&](const Entry &e) { return e.terminal == terminal; });
        s.codes.append({terminal, digest(code), clock.now().addSecs(kCodeMinutes * 60)});
        s.failures = 0;
        out.value = code;
        return true;
    });
    // The file could not be read or written, so a code set inside the change was never stored: it
    // is withdrawn and the file's problem is given instead.
    if (!ok) {
        out.value.reset();
        out.refusal = problem;
    }
    return out;
}

auto DeviceRegistry::pair(const QString &code) -> Outcome<Paired>
{
    Outcome<Paired> out;
    const bool ok = update([&](State &s) {
        // Trimmed so spaces typed around the code still match.
        const QByteArray d = digest(code.trimmed());
        const auto it =
            std::find_if(s.codes.begin(), s.codes.end(), [&](const Entry &e) { return e.digest == d; });
        if (it == s.codes.end()) {
            out.refusal = u"Codice non valido o scaduto"_s;
            // Returning true saves the count. With 4 failures already, a fifth wrong code voids
            // the open codes of every terminal and restarts the count at 0.
            if (++s.failures >= kMaxFailures) {
                s.codes.clear();
                s.failures = 0;
            }
            return true;
        }
        const int terminal = it->terminal;
        // The code is used up here, before the holder check, so it is gone even when the pairing
        // is refused below.
        s.codes.erase(it);
        s.failures = 0;
        if (std::any_of(s.devices.begin(), s.devices.end(),
                        [&](const Entry &e) { return e.terminal == terminal; })) {
            out.refusal = u"Palmare %1 già associato a un altro dispositivo"_s.arg(terminal);
            return true;
        }
        // 32 random bytes, filled as 8 32-bit words, in unpadded base64url: 43 characters. Only
        // its digest is stored; the browser gets the token once.
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const QString token = QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        s.devices.append({terminal, digest(token), clock.now()});
        out.value = Paired{token, terminal};
        return true;
    });
    if (!ok) {
        out.value.reset();
        out.refusal = u"Associazione non riuscita"_s;
    }
    return out;
}

// Reloads only when the time stamp or size differ from the last load; a missing file has a null
// stamp and size -1. A failed load keeps the previous cache.
bool DeviceRegistry::refresh()
{
    const QFileInfo info(path);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (stamp == cachedStamp && size == cachedSize)
        return true;
    State s;
    if (!load(s))
        return false;
    cached = s;
    cachedStamp = stamp;
    cachedSize = size;
    return true;
}

std::optional<int> DeviceRegistry::terminalOf(const QString &token)
{
    // An empty token never matches, and an unreadable file refuses every token.
    if (token.isEmpty() || !refresh())
        return std::nullopt;
    const QByteArray d = digest(token);
    for (const Entry &e : cached.devices)
        if (e.digest == d)
            return e.terminal;
    return std::nullopt;
}

QList<DeviceRegistry::Device> DeviceRegistry::devices()
{
    State s;
    QList<Device> out;
    if (load(s))
        for (const Entry &e : s.devices)
            out.append({e.terminal, e.at});
    return out;
}

bool DeviceRegistry::revoke(int terminal)
{
    bool found = false;
    // The change returns whether a device was removed, so the file is rewritten only then.
    update([&](State &s) {
        found = s.devices.removeIf([&](const Entry &e) { return e.terminal == terminal; }) > 0;
        return found;
    });
    return found;
}

} // namespace quarvo::web
