#pragma once

#include <QtGlobal>

namespace quarvo {

// Styles of a run-time list's rows (QvoDriver::ListRowStyle): how the terminal draws a row and
// whether the waiter may choose it. One list for every list the host builds.
namespace rowstyle {
enum : qint32 {
    Choice = 1, // a row the waiter may choose
    Card = 2,   // a choice that pays with a card
    Info = 6,   // a row that only informs
};
} // namespace rowstyle

} // namespace quarvo
