#pragma once

#include "dialogue/DialogueContext.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <functional>

namespace quarvo {

struct ContentContext;

// The handler of every telegram the terminals send (the driver's ReceivedTelegram): finds the
// terminal's session, opens one reply screen telegram, handles the telegram by its instruction
// and, for key strings, by the session's dialogue state, and sends the reply on every path. A
// fault inside a handler goes to the central error report and the reply is still sent.
class Dispatcher : public QObject
{
    Q_OBJECT
public:
    using StateHandler = std::function<void(Turn &)>;

    // `ctx`'s members must outlive the dispatcher. Every state gets its handler here;
    // setStateHandler replaces one, and a state left without one logs its input and ignores it.
    explicit Dispatcher(const DialogueContext &ctx, QObject *parent = nullptr);
    ~Dispatcher() override;

    // Makes `handler` answer key strings in `state` (0..40; other values are ignored).
    void setStateHandler(qint32 state, StateHandler handler);
    const DialogueContext &context() const { return ctx; }

public Q_SLOTS:
    // Handles one telegram completely, reply included. Never throws.
    void ReceivedTelegram(const QByteArray &telegram);
    // Sends each of `terminals` that has a session one screen telegram with the screen of its
    // session's state (RipristinaSchermata): their replies went with a lost link. Never throws.
    void RestoreScreens(const QList<qint32> &terminals);

private:
    void trace(const QByteArray &telegram) const;
    void dispatch(qint32 terminal, const QByteArray &telegram);
    void powerOn(Turn &t);
    void powerOff(Turn &t);
    void status(Turn &t);
    void bluetooth(Turn &t);
    void transponder(Turn &t);
    void keyboard(Turn &t);
    void notBuilt(Turn &t) const;
    ContentContext contentContext() const;

    DialogueContext ctx;
    std::array<StateHandler, 41> handlers;
};

} // namespace quarvo
