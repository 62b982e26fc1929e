#pragma once

namespace quarvo::app {

// What the operator's controls do: the host implements it and the window calls it.
class OperatorControls
{
public:
    virtual ~OperatorControls() = default;

    virtual void cmdConnectClick() = 0;
    // The disk-log box was clicked; `on` is its new state.
    virtual void chkDiskLogClick(bool on) = 0;
    virtual void cmdRimuoviLogClick() = 0;
    virtual void cmdAggiornaPalmareClick() = 0;
    // The window is closing (after the operator confirmed, or by the program): run the shutdown.
    virtual void windowClosing() = 0;
};

} // namespace quarvo::app
