#pragma once

#include <QtGlobal>

namespace quarvo {

// Codes the terminal reports after scan::Touch: the buttons and touch areas of the host's screens
// (docs/macros.md) and the keys of the on-screen keyboard. One list for the host and the virtual
// terminal.
namespace touch {
enum : quint8 {
    // the table menu (macro MENUTAVOLI)
    TableList = 50,
    TableNumber = 51,
    TableStatus = 52,
    // the order screen (macros ORDINIMENU1 and ORDINIMENU2)
    ScrollDown = 50,
    ScrollUp = 51,
    Sequence = 52,
    Menu = 53,
    Ok = 54,
    Canc = 55,
    ResetCard = 56,
    List = 57,
    FirstDishRow = 60,       // + the visible row, the row of a stroke
    FirstSequenceField = 80, // + the visible row
    // the on-screen keyboard (macros TASTIERA0 and TASTIERA1); the other keys report their character
    KeyboardClear = 8,
    KeyboardOk = 13,
    KeyboardEnd = 17,
};
} // namespace touch

} // namespace quarvo
