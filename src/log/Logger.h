#pragma once

#include "common/Clock.h"

#include <QFile>
#include <QString>

#include <deque>

namespace quarvo {

class OperatorUi;

// The two logs: the window log the operator reads (newest entry first, capped) and the detailed
// disk log "QvoHost.log", written only while it is switched on. Writing never throws and never
// stops the caller: a file that cannot be opened or written is reported once in the window log.
class Logger
{
public:
    static constexpr int kWindowLogCap = 3000;

    // `folder` holds the disk log; it is not touched until the disk log is switched on.
    Logger(const Clock &clock, QString folder);
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Where window-log entries are shown; may be null (entries are still kept).
    void setView(OperatorUi *view) { ui = view; }

    // Window-log entry "hh:nn.ss - text", also copied to the disk log with "(MainLog) ".
    void AddLog(const QString &testo);
    // Disk-log line, with "dd/mm hh:nn.ss - " when `conOra`, as a hex dump when `comeHex`.
    void AddDiskLog(const QString &testo, bool conOra = true, bool comeHex = false);

    // Disk log on (stream open) or off.
    bool DiskLog() const { return diskLogOn; }
    // Opens (append, created when missing) or closes the disk log. Returns the new state, which
    // stays off when the file cannot be opened.
    bool SetDiskLog(bool on);
    // Deletes the disk log file when it exists; when the log was on it goes on in a new empty file.
    void RemoveDiskLog();
    // "Log dettagliato su disco (dimensioni: N KB)" for the current file.
    QString SizeCaption() const;
    QString diskLogPath() const;

    // The window log's entries, newest first (at most kWindowLogCap).
    const std::deque<QString> &windowEntries() const { return entries; }

private:
    void reportFileProblem(const QString &what);

    const Clock &clock;
    QString folder;
    OperatorUi *ui = nullptr;
    std::deque<QString> entries;
    QFile file;
    bool diskLogOn = false;
    bool fileProblemReported = false;
};

} // namespace quarvo
