#pragma once

#include <QString>

namespace quarvo {

// What the host core shows the operator and asks of them. The desktop window with its tray icon
// and the headless console both implement it; the core never includes a widget header.
class OperatorUi
{
public:
    enum class Icon { Information, Question, Warning, Critical };
    struct Rgb
    {
        int r = 0, g = 0, b = 0;
        bool operator==(const Rgb &) const = default;
    };

    virtual ~OperatorUi() = default;

    // One new window-log entry, already formatted; it goes on top of the log. The view keeps at
    // most a few thousand entries and drops the oldest.
    virtual void logEntryAdded(const QString &entry) = 0;
    // The link status label and its colour.
    virtual void setStatus(const QString &text, Rgb colour) = 0;
    // Caption and enabled state of the connect button.
    virtual void setConnectButton(const QString &caption, bool enabled) = 0;
    // The disk-log check box: checked state and caption (which carries the file size).
    virtual void setDiskLogBox(bool checked, const QString &caption) = 0;
    // A Yes/No question; true for Yes. A front end without a person answers with `safeDefault`
    // and logs the question.
    virtual bool askYesNo(const QString &title, const QString &text, Icon icon, bool safeDefault) = 0;
    // A notice the operator confirms.
    virtual void inform(const QString &title, const QString &text, Icon icon) = 0;
    // Tray icon 1 (not connected) or 2 (connected), and its tooltip.
    virtual void setTrayIcon(int which, const QString &tooltip) = 0;
    // Shows the window and restores it to normal size; hides it (to the tray).
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
};

} // namespace quarvo
