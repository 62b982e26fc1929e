#pragma once

namespace quarvo {

class CQvo;
class Logger;
class QvoDriver;
struct ScreenMetrics;

// Puts the open table's pending screen-update sequence on the terminal, appending to
// the telegram open on `qvo`, and empties it. An "R" anywhere redraws the whole order area from the
// dish lines instead. A command with numbers out of range is logged and skipped; a missing
// argument, a non-numeric argument or an unknown command is logged, drops the rest of the
// sequence, cancels the telegram (Cmd76) and opens a new screen telegram.
void StampaOrdini(CQvo &s, QvoDriver &qvo, Logger &log, const ScreenMetrics &schermo);

} // namespace quarvo
