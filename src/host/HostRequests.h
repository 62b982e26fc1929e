#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quarvo {

class HostDatabase;

// What the management software writes for the host to pick up at its next poll (see SqlHostServer).

enum class HostRequest { ForceRefresh, Quit };

// The highest terminal number: a terminal's number travels in two bytes.
constexpr qint32 kMaxTerminal = 0xFFFF;

// A message for a handheld terminal (1 to kMaxTerminal), pending until a host takes it: the host
// whose identity is `host` (HostIdentity), or any host when `host` is "".
void postMessage(HostDatabase &db, qint32 terminal, const QString &from, const QString &text,
                 const QDateTime &when, const QString &host = {});
// The identities of the hosts that have terminal `terminal` registered as a message destination
// (a waiter logged in on it), in order.
QStringList hostsOfTerminal(HostDatabase &db, qint32 terminal);
// A forced list refresh or a quit request for every running host.
void postRequest(HostDatabase &db, HostRequest request, const QDateTime &when);

} // namespace quarvo
