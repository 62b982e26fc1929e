#pragma once

#include <QDateTime>
#include <QString>

namespace quarvo {

class HostDatabase;

// What the management software writes for the host to pick up at its next poll (see SqlHostServer).

enum class HostRequest { ForceRefresh, Quit };

// The highest terminal number: a terminal's number travels in two bytes.
constexpr long kMaxTerminal = 0xFFFF;

// A message for a handheld terminal (1 to kMaxTerminal), pending until a host takes it.
void postMessage(HostDatabase &db, long terminal, const QString &from, const QString &text, const QDateTime &when);
// A forced list refresh or a quit request for every running host.
void postRequest(HostDatabase &db, HostRequest request, const QDateTime &when);

} // namespace quarvo
