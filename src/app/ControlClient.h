#pragma once

#include "app/ControlProtocol.h"

namespace quarvo::app {

// Sends one request to the host's control channel and waits for its answer line, blocking (for
// command-line tools). A host that cannot be reached or does not answer within `timeoutMs` gives
// ok = false with the reason.
ControlReply sendControlRequest(const QString &socketPath, const QString &request, int timeoutMs = 5000);

} // namespace quarvo::app
