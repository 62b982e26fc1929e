#pragma once

#include <QByteArray>
#include <QString>

namespace quarvo::app {

// The control channel's line protocol. A request is one UTF-8 line of at most kMaxRequest bytes:
//   status | connect | disconnect [--yes] | update-terminals | stats [--reset] | quit
// and gets one answer line: "ok TEXT" or "error TEXT". A connection may carry several requests.
inline constexpr qsizetype kMaxRequest = 256;

struct ControlReply
{
    bool ok = false;
    QString text;
    bool operator==(const ControlReply &) const = default;
    // "ok TEXT" / "error TEXT" with a line end, as it travels.
    QByteArray line() const;
    // Reads an answer line (line end optional); a line that is neither gives ok = false.
    static ControlReply parse(const QByteArray &line);
};

// What the control channel can do to the running host. The handlers are called on the event loop
// and may throw; the server answers an exception with an error line.
class ControlTarget
{
public:
    virtual ~ControlTarget() = default;
    // One line: link status, connect button, disk log, sessions.
    virtual ControlReply controlStatus() = 0;
    // Connects the network unless it is already connected or connecting.
    virtual ControlReply controlConnect() = 0;
    // Disconnects. Without `confirmed` the operator is asked first, as with the button.
    virtual ControlReply controlDisconnect(bool confirmed) = 0;
    // The "update terminals" button.
    virtual ControlReply controlUpdateTerminals() = 0;
    // Telegrams handled, host time per telegram and resident memory, as key=value words; with
    // `reset` the telegram figures start afresh after this answer.
    virtual ControlReply controlStats(bool reset) = 0;
    // Closes the host without asking; called after the answer to "quit" has been sent.
    virtual void controlQuit() = 0;
};

// Parses and runs one request line (without its line end). `quitRequested` is set for a valid
// "quit" (the caller answers first, then calls controlQuit). Never throws.
ControlReply runControlRequest(const QByteArray &line, ControlTarget &target, bool &quitRequested);

} // namespace quarvo::app
