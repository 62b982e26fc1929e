#pragma once

#include <functional>

namespace quarvo::app {

// What the operator's controls do; the host fills these in and the window calls them. An unset
// action does nothing.
struct OperatorActions
{
    std::function<void()> connectClicked;          // cmdConnect
    std::function<void(bool on)> diskLogClicked;   // chkDiskLog, with its new state
    std::function<void()> removeLogClicked;        // cmdRimuoviLog
    std::function<void()> updateTerminalsClicked;  // cmdAggiornaPalmare
    // The window is closing (after the operator confirmed, or by the program): run the shutdown.
    std::function<void()> closing;
};

} // namespace quarvo::app
