#pragma once

#include <QtGlobal>

namespace quarvo {

// A key-string telegram carries pairs of a scan code (what kind of input) and a key code (which
// one); docs/scenarios.md shows the pairs of each action. One list for the host and the virtual
// terminal.
namespace scan {
enum : quint8 {
    SegmentFollows = 246, // as the last byte: the selection goes on in the next telegram
    ListChoice = 247,     // a row of a list the host showed (low, high), or one the terminal opened
    Key = 248,            // a touch-pad key 1..99
    Stroke = 249,         // a stroke on a dish row: row 60 + n, then its kind
    Keypad = 250,         // a character typed on the numeric keypad
    MsgBoxAnswer = 251,   // the answer to a message box
    RowExtension = 252,   // the high bytes of a row beyond 254
    Touch = 253,          // a button, touch key or touch area (see touch::)
    OrderRow = 254,       // a row of a list taken into the key string
    ListClosed = 255,     // a list closed without a choice
};
} // namespace scan

// Key codes that are not characters.
namespace key {
enum : quint8 {
    MsgBoxConfirmed = 1, // after scan::MsgBoxAnswer; any other code refuses
    Confirm = 3,         // after scan::Keypad: the typed text is complete
    Cancel = 4,          // after scan::Keypad: the typed text is dropped
    Cancel2 = 5,
    Comma = 44,
    RowExtended = 0, // after scan::OrderRow: the row follows in scan::RowExtension pairs
    RowClosed = 255, // after scan::OrderRow or scan::ListChoice: the list was closed
};
} // namespace key

} // namespace quarvo
