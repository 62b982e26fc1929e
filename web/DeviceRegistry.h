#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quarvo::web {

// Which browser may play which terminal, kept in one file shared by the running quarvoweb and the
// operator's commands (`quarvoweb pair|devices|revoke`): one-time pairing codes and the devices'
// tokens. Only SHA-256 digests of codes and tokens are written; the file is replaced whole under
// a lock file, readable by its owner only. A terminal number is held by at most one device.
class DeviceRegistry
{
public:
    static constexpr int kCodeMinutes = 5;
    // Wrong codes in a row after which every open code is void (a guessing browser).
    static constexpr int kMaxFailures = 5;

    struct Device
    {
        int terminal = 0;
        QDateTime paired;
    };
    struct Paired
    {
        QString token; // the device keeps it; it is not stored
        int terminal = 0;
    };
    // A result or the reason why not (for the operator or the page).
    template <typename T> struct Outcome
    {
        std::optional<T> value;
        QString refusal;
    };

    DeviceRegistry(QString file, const Clock &clock);

    // A new code for `terminal`, replacing an open one for it; refused while a device holds it.
    Outcome<QString> newCode(int terminal);
    // Pairs the browser that typed `code`: a token for the code's terminal, the code used up.
    Outcome<Paired> pair(const QString &code);
    // The terminal `token` was paired to; nullopt for a token unknown or revoked.
    std::optional<int> terminalOf(const QString &token);
    QList<Device> devices();
    // Forgets the device of `terminal`; false when there was none.
    bool revoke(int terminal);
    // Why the file could not be read or written the last time; "" when it could.
    const QString &error() const { return problem; }

private:
    struct Entry
    {
        int terminal = 0;
        QByteArray digest; // hex SHA-256 of the token or code
        QDateTime at;      // paired, or the code's expiry
    };
    struct State
    {
        QList<Entry> devices;
        QList<Entry> codes;
        int failures = 0;
    };
    bool load(State &state);
    bool save(const State &state);
    // Runs `change` on the file's state under the lock and writes it back when it says so.
    template <typename Change> bool update(Change change);
    bool refresh();

    QString path;
    const Clock &clock;
    State cached; // for terminalOf(), read again when the file changes
    QDateTime cachedStamp;
    qint64 cachedSize = -1;
    QString problem;
};

} // namespace quarvo::web
