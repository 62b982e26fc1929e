#pragma once

#include "Handheld.h"

#include <QJsonObject>
#include <QString>

namespace quarvo::web {

class TerminalHub;

// The drawing pad: 160 x 80 dots, one bit each, rows from the top, the leftmost dot in a byte's
// highest bit.
constexpr int kPadWidth = 160;
constexpr int kPadHeight = 80;
constexpr int kDrawingBytes = kPadWidth * kPadHeight / 8;
// Rows one scroll action may move a list by, either way (a long list takes several).
constexpr int kMaxScrollRows = 100;

// What became of one action a page sent (docs/browser-handheld.md, "Actions").
struct ActionResult
{
    enum class Kind { Sent, NotSent, Refused };
    Kind kind = Kind::Refused;
    QString reason; // for the waiter, when not sent or refused
};

// Runs `action` on terminal `number` of `hub` as the waiter's touch or key on the handheld, after
// checking that it is well formed and that the terminal takes it there and then: the host gets
// only what the handheld itself would send. Nothing is run while the host is not linked
// (NotSent), nor on a terminal switched off except its power key. `mexKey`: the scan code of the
// MEX key (0: the terminals have none).
ActionResult runAction(const QJsonObject &action, TerminalHub &hub, int number, bool hostLinked, int mexKey);

// Whether `c` is a character the page may type on the on-screen keyboard (printable Latin-1).
bool typeable(QChar c);

} // namespace quarvo::web
