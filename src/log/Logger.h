#pragma once

#include "common/Clock.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>

#include <deque>

namespace quarvo {

class OperatorUi;

// The two logs: the window log the operator reads (newest entry first, capped) and the detailed
// disk log "QvoHost.log", written only while it is switched on. Writing never throws and never
// stops the caller: a file that cannot be opened or written is reported once in the window log.
//
// While an event loop runs, disk-log lines are kept in memory, in order, and written to the file
// by a timer at most kWriteDelayMs after the first line kept, or at once when kWriteAtBytes are
// kept; flush() and the destructor write them now. Without a running loop each line is written at
// once. A process that is killed loses the lines of that last interval only.
class Logger
{
public:
    static constexpr int kWindowLogCap = 3000;
    static constexpr QLatin1String kFileName{"QvoHost.log"};
    static constexpr int kWriteDelayMs = 100;
    static constexpr qsizetype kWriteAtBytes = 64 * 1024;

    // `folder` holds the disk log; it is not touched until the disk log is switched on.
    Logger(const Clock &clock, QString folder);
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Where window-log entries are shown; may be null (entries are still kept).
    void setView(OperatorUi *view) { ui = view; }

    // Window-log entry "hh:nn.ss - text" + CR LF CR LF, also copied to the disk log with
    // "(MainLog) ". The oldest entry is dropped beyond kWindowLogCap.
    void AddLog(const QString &testo);
    // Disk-log line, with "dd/mm hh:nn.ss - " when `conOra`, as a hex dump when `comeHex`.
    // Dropped while the disk log is off.
    void AddDiskLog(const QString &testo, bool conOra = true, bool comeHex = false);
    // Writes the disk-log lines kept so far to the file (normal stop, fatal error). Never throws.
    void flush();

    // Disk log on (stream open) or off.
    bool DiskLog() const { return diskLogOn; }
    // Opens (append, created owner-only when missing) or closes the disk log. Returns the new state, which
    // stays off when the file cannot be opened.
    bool SetDiskLog(bool on);
    // Deletes the disk log file when it exists (read-only included), with the lines not yet
    // written; when the log was on it goes on in a new empty file. A file that cannot be deleted
    // is reported in the window log.
    void RemoveDiskLog();
    // "Log dettagliato su disco (dimensioni: N KB)" for the current file and the lines not yet
    // written, N grouped by thousands with "." as the Italian format does ("1.234"); 0 when there
    // is no file.
    QString SizeCaption() const;
    QString diskLogPath() const;

    // The window log's entries, newest first (at most kWindowLogCap).
    const std::deque<QString> &windowEntries() const { return entries; }

private:
    void addWindowEntry(const QString &testo);
    bool openFile();
    void reportFileProblem(const QString &what, const QString &reason);
    // `stamp` = "dd/mm hh:nn.ss - " of the clock's now, made again only when the second changed:
    // a telegram leaves some eight lines, and the local time costs more than a line.
    const QByteArray &currentStamp();

    const Clock &clock;
    QString folder;
    OperatorUi *ui = nullptr;
    std::deque<QString> entries;
    QFile file;
    QByteArray unwritten;
    QTimer writeTimer;
    qint64 stampEpochSecond = -1; // the clock's second (msecsSinceEpoch / 1000) of `stamp`
    QByteArray stamp;
    bool diskLogOn = false;
    bool fileProblemReported = false;
};

// The disk-log text of one line, without time stamp: `comeHex` gives "(N bytes)" and each
// character's 8-bit code as " HH" (a character beyond Latin-1 counts as "?"); otherwise the
// text with every UTF-16 code unit whose low byte is 0x80 turned into low byte 0x3F.
QString diskLogLine(const QString &testo, bool comeHex);

} // namespace quarvo
