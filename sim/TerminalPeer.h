#pragma once

#include "link/WireCodec.h"

namespace quarvo::sim {

// A handheld as the base station sees it: it is handed every telegram the host sends it.
class TerminalPeer
{
public:
    virtual ~TerminalPeer() = default;
    // One telegram from the host (kind TelegramOut), commands in call order.
    virtual void hostTelegram(const wire::Frame &telegram) = 0;
};

} // namespace quarvo::sim
