#include "log/Logger.h"

#include "common/PrivateFiles.h"
#include "log/OperatorUi.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

QString groupedThousands(qint64 n)
{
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
            const uint code = c.unicode() > 0xFF ? uint('?') : c.unicode();
            line += QLatin1Char(' ');
            line += QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
        return line;
    }
    QString line = testo;
    for (QChar &c : line)
        if ((c.unicode() & 0xFF) == 0x80)
            c = QChar(ushort((c.unicode() & 0xFF00) | 0x3F));
    return line;
}

Logger::Logger(const Clock &clk, QString logFolder) : clock(clk), folder(std::move(logFolder)) {}

Logger::~Logger() = default;

QString Logger::diskLogPath() const
{
    return QDir(folder.isEmpty() ? u"."_s : folder).filePath(kFileName);
}

void Logger::addWindowEntry(const QString &testo)
{
    QString entry = clock.now().toString(u"hh:mm.ss"_s) + u" - "_s + testo + u"\r\n\r\n"_s;
    entries.push_front(entry);
    if (entries.size() > std::size_t(kWindowLogCap))
        entries.pop_back();
    if (ui)
        ui->logEntryAdded(entries.front());
}

void Logger::AddLog(const QString &testo)
{
    addWindowEntry(testo);
    AddDiskLog(u"(MainLog) "_s + testo, true, false);
}

void Logger::AddDiskLog(const QString &testo, bool conOra, bool comeHex)
{
    if (!diskLogOn)
        return;
    QString line = diskLogLine(testo, comeHex);
    if (conOra)
        line = clock.now().toString(u"dd/MM hh:mm.ss"_s) + u" - "_s + line;
    line += u"\r\n"_s;
    const QByteArray bytes = line.toUtf8();
    // Flushed line by line: the disk log is what is left to read after a crash.
    if (file.write(bytes) != bytes.size() || !file.flush())
        reportFileProblem(u"scrittura"_s, file.errorString());
}

bool Logger::openFile()
{
    file.setFileName(diskLogPath());
    if (openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append)) {
        fileProblemReported = false;
        return true;
    }
    reportFileProblem(u"apertura"_s, file.errorString());
    return false;
}

bool Logger::SetDiskLog(bool on)
{
    if (on == diskLogOn)
        return diskLogOn;
    if (on) {
        diskLogOn = openFile();
    } else {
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
    diskLogOn = false;
    file.close();
    QFile old(path);
    old.setPermissions(old.permissions() | QFileDevice::WriteOwner);
    if (!old.remove())
        reportFileProblem(u"cancellazione"_s, old.errorString());
    if (wasOn)
        diskLogOn = openFile();
}

QString Logger::SizeCaption() const
{
    const QFileInfo info(diskLogPath());
    const qint64 kb = info.exists() ? info.size() / 1024 : 0;
    return u"Log dettagliato su disco (dimensioni: "_s + groupedThousands(kb) + u" KB)"_s;
}

void Logger::reportFileProblem(const QString &what, const QString &reason)
{
    if (fileProblemReported)
        return;
    fileProblemReported = true;
    addWindowEntry(u"Errore di "_s + what + u" del log su disco "_s +
                   QDir::toNativeSeparators(diskLogPath()) + u": "_s + reason);
}

} // namespace quarvo
