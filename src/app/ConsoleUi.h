#pragma once

#include "log/OperatorUi.h"

#include <QTextStream>

namespace quarvo::app {

// The operator interface of a host running without a window (--headless): window-log entries,
// status changes and notices go to a text stream (standard output); a question gets its safe
// default and both the question and the answer are written out.
class ConsoleUi final : public OperatorUi
{
public:
    // `out` must outlive the interface.
    explicit ConsoleUi(QTextStream &stream) : out(stream) {}

    void logEntryAdded(const QString &entry) override;
    void setStatus(const QString &text, Rgb colour) override;
    void setConnectButton(const QString &caption, bool enabled) override;
    void setDiskLogBox(bool checked, const QString &caption) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon, bool safeDefault) override;
    void inform(const QString &title, const QString &text, Icon icon) override;
    void setTrayIcon(int which, const QString &tooltip) override;
    void showWindow() override {}
    void hideWindow() override {}

    // The last status label (the control channel reports it).
    const QString &status() const { return statusText; }

private:
    void line(const QString &text);

    QTextStream &out;
    QString statusText;
};

} // namespace quarvo::app
