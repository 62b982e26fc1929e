/*
 * Keeps the window log as a capped deque, newest first, and sends each entry to the view when one
 * is set. Disk-log lines get a time stamp that is cached per second, are UTF-8 encoded into the
 * unwritten buffer and reach the file in flush(). A buffer over kWriteAtBytes, a thread without an
 * event loop or the single-shot timer triggers that flush. File failures are reported to the
 * window log only once until the file opens again.
 */
#include "log/Logger.h"

#include "common/PrivateFiles.h"
#include "log/OperatorUi.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

QString groupedThousands(qint64 n)
{
    // Worked: 1234567 has 7 digits; dots go in at 4 and then 1, giving "1.234.567".
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits;
}

} // namespace

QString diskLogLine(const QString &testo, bool comeHex)
{
    if (comeHex) {
        QString line = u"("_s + QString::number(testo.size()) + u" bytes) "_s;
        line.reserve(line.size() + testo.size() * 3);
        for (QChar c : testo) {
            // A character beyond Latin-1 is dumped as "?" (3F), so each character stays two hex
            // digits.
            const uint code = c.unicode() > 0xFF ? uint('?') : c.unicode();
            line += QLatin1Char(' ');
            // Worked: "A" adds " 41" and "é" adds " E9".
            line += QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
        return line;
    }
    const auto marked = [](QChar c) { return (c.unicode() & 0xFF) == 0x80; };
    // Nearly every line has no such character: it is then shared, not copied.
    if (std::none_of(testo.begin(), testo.end(), marked))
        return testo;
    QString line = testo;
    for (QChar &c : line)
        if (marked(c))
            c = QChar(ushort((c.unicode() & 0xFF00) | 0x3F));
    return line;
}

Logger::Logger(const Clock &clk, QString logFolder) : clock(clk), folder(std::move(logFolder))
{
    writeTimer.setSingleShot(true);
    writeTimer.setInterval(kWriteDelayMs);
    // Single shot, so one timer start gives at most one flush.
    writeTimer.callOnTimeout([this] { flush(); });
}

Logger::~Logger()
{
    flush();
}

QString Logger::diskLogPath() const
{
    // An empty folder means the current directory.
    return QDir(folder.isEmpty() ? u"."_s : folder).filePath(kFileName);
}

void Logger::addWindowEntry(const QString &testo)
{
    // The disk log's stamp without its date: "hh:mm.ss - ".
    QString entry = QString::fromLatin1(QByteArrayView(currentStamp()).sliced(6)) + testo + u"\r\n\r\n"_s;
    // Newest at the front; the cap then drops from the back, the oldest.
    entries.push_front(entry);
    if (entries.size() > std::size_t(kWindowLogCap))
        entries.pop_back();
    // Without a view the entry is only kept in the deque.
    if (ui)
        ui->logEntryAdded(entries.front());
}

void Logger::AddLog(const QString &testo)
{
    addWindowEntry(testo);
    AddDiskLog(u"(MainLog) "_s + testo, true, false);
}

const QByteArray &Logger::currentStamp()
{
    const qint64 second = clock.msecsSinceEpoch() / 1000;
    // The empty check makes the first call build the stamp even if the clock returns second -1.
    if (second == stampEpochSecond && !stamp.isEmpty())
        return stamp;
    const QDateTime at = clock.now();
    const QDate date = at.date();
    // Worked: 45296 seconds into the day gives 12 hours, 754 % 60 = 34 minutes and 56 seconds,
    // i.e. "12:34.56".
    const int inDay = at.time().msecsSinceStartOfDay() / 1000;
    const auto two = [](int n) { return QByteArray::number(n).rightJustified(2, '0'); };
    stamp = two(date.day()) + '/' + two(date.month()) + ' ' + two(inDay / 3600) + ':' + two(inDay / 60 % 60) +
            '.' + two(inDay % 60) + " - ";
    stampEpochSecond = second;
    return stamp;
}

void Logger::AddDiskLog(const QString &testo, bool conOra, bool comeHex)
{
    if (!diskLogOn)
        return;
    if (conOra)
        unwritten += currentStamp();
    const QString line = diskLogLine(testo, comeHex);
    // UTF-8 straight into the buffer: no byte array of its own per line.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype at = unwritten.size();
    // requiredSpace is an upper bound; with 2 bytes for CR LF the encoder never writes past the
    // end, and the surplus is cut below.
    unwritten.resize(at + utf8.requiredSpace(line.size()) + 2);
    char *end = utf8.appendToBuffer(unwritten.data() + at, line);
    *end++ = '\r';
    *end++ = '\n';
    // Shrinks the buffer to what the encoder actually wrote.
    unwritten.truncate(end - unwritten.constData());
    // Without a running event loop (start-up, tools) no timer would come: written at once.
    if (unwritten.size() >= kWriteAtBytes || QThread::currentThread()->loopLevel() == 0)
        flush();
    else if (!writeTimer.isActive())
        writeTimer.start();
}

void Logger::flush()
{
    // Stops a pending timer so it does not fire on an empty buffer.
    writeTimer.stop();
    if (unwritten.isEmpty())
        return;
    // QFile's own buffer is passed on at once: what was written survives the process.
    const bool written = file.write(unwritten) == unwritten.size() && file.flush();
    // Kept lines are dropped either way: a file that cannot be written must not fill the memory.
    unwritten.clear();
    if (!written)
        reportFileProblem(u"scrittura"_s, file.errorString());
}

bool Logger::openFile()
{
    file.setFileName(diskLogPath());
    if (openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append)) {
        // A successful open re-arms reporting, so a later failure is shown again.
        fileProblemReported = false;
        return true;
    }
    reportFileProblem(u"apertura"_s, file.errorString());
    return false;
}

bool Logger::SetDiskLog(bool on)
{
    // Same state: nothing is reopened or closed.
    if (on == diskLogOn)
        return diskLogOn;
    if (on) {
        // A failed open leaves the log off.
        diskLogOn = openFile();
    } else {
        // Written out while the file is still open; lines kept after this are dropped by the early
        // return in AddDiskLog.
        flush();
        diskLogOn = false;
        file.close();
    }
    return diskLogOn;
}

void Logger::RemoveDiskLog()
{
    const QString path = diskLogPath();
    if (!QFileInfo::exists(path))
        return;
    const bool wasOn = diskLogOn;
    // Kept lines are discarded, not written to the file about to be deleted.
    unwritten.clear();
    writeTimer.stop();
    diskLogOn = false;
    file.close();
    QFile old(path);
    // Adds owner write permission first, so a read-only file can be removed.
    old.setPermissions(old.permissions() | QFileDevice::WriteOwner);
    if (!old.remove())
        reportFileProblem(u"cancellazione"_s, old.errorString());
    // Reopening in append mode creates the new empty file.
    if (wasOn)
        diskLogOn = openFile();
}

QString Logger::SizeCaption() const
{
    const QFileInfo info(diskLogPath());
    // Integer KB: a 3000-byte file with 100 bytes kept gives 3. With no file the kept bytes are
    // not counted.
    const qint64 kb = info.exists() ? (info.size() + unwritten.size()) / 1024 : 0;
    return u"Log dettagliato su disco (dimensioni: "_s + groupedThousands(kb) + u" KB)"_s;
}

void Logger::reportFileProblem(const QString &what, const QString &reason)
{
    // Only the first problem is shown until openFile() succeeds again.
    if (fileProblemReported)
        return;
    fileProblemReported = true;
    addWindowEntry(u"Errore di "_s + what + u" del log su disco "_s +
                   QDir::toNativeSeparators(diskLogPath()) + u": "_s + reason);
}

} // namespace quarvo
