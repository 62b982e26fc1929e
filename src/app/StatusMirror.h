#pragma once

#include "log/OperatorUi.h"

namespace quarvo::app {

// Passes everything on to the operator's real interface and remembers the status label and the
// disk-log box, so the control channel can report them whichever front end is running.
class StatusMirror final : public OperatorUi
{
public:
    // `inner` must outlive the mirror.
    explicit StatusMirror(OperatorUi &ui) : inner(ui) {}

    void logEntryAdded(const QString &entry) override { inner.logEntryAdded(entry); }
    void setStatus(const QString &text, Rgb colour) override
    {
        statusText = text;
        inner.setStatus(text, colour);
    }
    void setConnectButton(const QString &caption, bool enabled) override { inner.setConnectButton(caption, enabled); }
    void setDiskLogBox(bool checked, const QString &caption) override
    {
        diskLogChecked = checked;
        inner.setDiskLogBox(checked, caption);
    }
    bool askYesNo(const QString &title, const QString &text, Icon icon, bool safeDefault) override
    {
        return inner.askYesNo(title, text, icon, safeDefault);
    }
    void inform(const QString &title, const QString &text, Icon icon) override { inner.inform(title, text, icon); }
    void setTrayIcon(int which, const QString &tooltip) override { inner.setTrayIcon(which, tooltip); }
    void showWindow() override { inner.showWindow(); }
    void hideWindow() override { inner.hideWindow(); }

    QString statusText;
    bool diskLogChecked = false;

private:
    OperatorUi &inner;
};

} // namespace quarvo::app
