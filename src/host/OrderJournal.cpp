/*
 * Keeps tables' pending orders in an append-only log: each change appends a framed record (length,
 * CRC-32, body) holding a table's whole row or its removal, and open() replays the file into
 * `rows`, the last record of each table winning. A writer holds an exclusive flock on the file,
 * sets aside and cuts off a damaged tail, and rewrites the file with only the live rows once it
 * grows past compactAt. A read-only instance only loads. After loading, rows of the older SQLite
 * journal that the log lacks are taken over. Queries and changes throw QvoError unless open()
 * succeeded.
 */
#include "host/OrderJournal.h"

#include "common/Clock.h"
#include "common/Crc32.h"
#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "host/HostErrors.h"
#include "host/JournalLines.h"
#include "host/LegacyOrderJournal.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The file: this header, then records. A record is its body's length and CRC-32 (big-endian
// 32-bit each) and the body: a table's whole row, or its removal.
constexpr char kHeader[8] = {'Q', 'V', 'O', 'J', 'R', 'N', 'L', '1'};
constexpr qint64 kHeaderBytes = sizeof kHeader;
// Length and CRC, four bytes each.
constexpr qint64 kFrameBytes = 8;
constexpr qint32 kRowRecord = 1;
constexpr qint32 kRemoveRecord = 2;
// No row comes near this; a length beyond it is damage, not a record.
constexpr quint32 kLargestRecord = 256u << 20;
// The file is rewritten once it is past this and four times its live rows.
constexpr qint64 kSmallestRewrite = qint64(1) << 20;

// A record: its frame's place, then the body. The frame is filled in by framed().
QByteArray rowRecord(const PendingOrder &o, const QString &since)
{
    QByteArray bytes;
    bytes.reserve(kFrameBytes + 128 + (o.lines.size() + o.doubtfulLines.size()) * 160);
    JournalWriter out(bytes);
    // A 64-bit zero is exactly the eight frame bytes that framed() overwrites.
    out.number(0);
    out.count(kRowRecord);
    out.count(o.table);
    out.count(o.terminal);
    out.count(o.waiter);
    out.count(o.priceList);
    out.count(o.advance ? 1 : 0);
    out.count(o.heldByHost ? 1 : 0);
    out.count(o.attempts);
    out.text(o.batch);
    // Each line list becomes a length-prefixed block, which load() reads back as a QByteArray and
    // passes to linesFrom.
    appendLines(bytes, o.lines);
    out.text(o.doubtfulBatch);
    appendLines(bytes, o.doubtfulLines);
    out.text(o.lastError);
    // `since` is the text kept in Row, so a rewrite stores the same text that load() read.
    out.text(since);
    return bytes;
}

QByteArray removalRecord(qint32 table)
{
    QByteArray bytes;
    JournalWriter out(bytes);
    out.number(0);
    out.count(kRemoveRecord);
    out.count(table);
    return bytes;
}

// Fills in the frame of `record`: its body's length and CRC-32.
const QByteArray &framed(QByteArray &record)
{
    // The CRC and the length cover only the body after the frame.
    const QByteArrayView body = QByteArrayView(record).sliced(kFrameBytes);
    qToBigEndian(quint32(body.size()), record.data());
    qToBigEndian(CRC32(body), record.data() + 4);
    return record;
}

// Writes all of `bytes` at the end of `fd`; false with errno set when that failed.
bool writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that accepts no bytes is reported as a full disk, so a caller always finds
            // errno set.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
}

QString systemError(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

} // namespace

QString OrderJournal::fileIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"orders-journal.log"_s);
}

OrderJournal::OrderJournal(QString path, bool ro) : file(std::move(path)), readOnly(ro) {}

OrderJournal::~OrderJournal() { close(); }

void OrderJournal::close()
{
    // Closing the descriptor also drops its flock; the loaded rows are forgotten, and the next
    // open() reloads them from the file.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    opened = false;
    rows.clear();
    liveBytes = fileBytes = 0;
}

bool OrderJournal::open()
{
    // A second open() does nothing; after close() it loads the file again.
    if (opened)
        return true;
    notice.clear();
    const QByteArray name = QFile::encodeName(file);
    if (readOnly) {
        // A reader takes no lock, and a missing file leaves fd at -1, read as an empty journal.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT) {
            error = u"impossibile aprire il giornale delle ordinazioni %1: %2"_s.arg(file, systemError(errno));
            return false;
        }
    } else {
        // The lock is the file's, not the name's: a writer that rewrote the file meanwhile
        // replaced it, and the new one is locked afresh.
        for (;;) {
            // Created owner-only: the waiters' orders are nobody else's business.
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd < 0) {
                error = u"impossibile aprire il giornale delle ordinazioni %1: %2"_s.arg(file, systemError(errno));
                return false;
            }
            // LOCK_NB makes a second writer fail at once instead of waiting.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                error = u"il giornale delle ordinazioni %1 è in uso da un altro processo"_s.arg(file);
                close();
                return false;
            }
            struct stat held {};
            struct stat named {};
            // When stat fails or names another inode, a rewrite replaced the file after it was
            // opened here, so this descriptor is closed and the current file is opened and locked
            // again.
            if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev)
                break;
            close();
        }
    }
    if (!load()) {
        close();
        return false;
    }
    if (!readOnly)
        QFile::remove(file + u".new"_s); // a rewrite that a killed run left unfinished
    opened = true;
    // With 300 KiB of live rows this gives max(1 MiB, 1200 KiB) = 1200 KiB.
    compactAt = std::max(kSmallestRewrite, 4 * liveBytes);
    // A failed takeover only adds to `notice`; open() still succeeds.
    takeOverLegacy();
    error.clear();
    return true;
}

bool OrderJournal::readAll(QByteArray &bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = u"giornale delle ordinazioni %1: %2"_s.arg(file, systemError(errno));
        return false;
    }
    // Sized from fstat; pread reads from the start without moving the file offset.
    bytes.resize(qsizetype(st.st_size));
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = u"lettura del giornale delle ordinazioni %1: %2"_s.arg(file, systemError(errno));
            return false;
        }
        if (n == 0)
            break; // shortened meanwhile: what is there is read
        done += n;
    }
    // If the file shrank meanwhile, only the bytes actually read are kept.
    bytes.truncate(qsizetype(done));
    return true;
}

bool OrderJournal::load()
{
    rows.clear();
    liveBytes = fileBytes = 0;
    if (fd < 0)
        return true; // a reader without a file: nothing pending
    QByteArray bytes;
    if (!readAll(bytes))
        return false;
    if (bytes.isEmpty() && !readOnly) {
        // A writer starting a new or empty file writes the header first.
        if (!writeAll(fd, kHeader, kHeaderBytes)) {
            error = u"scrittura del giornale delle ordinazioni %1: %2"_s.arg(file, systemError(errno));
            return false;
        }
        fileBytes = kHeaderBytes;
        return true;
    }
    if (bytes.isEmpty())
        return true; // the writer is creating it
    if (!bytes.startsWith(QByteArrayView(kHeader, kHeaderBytes))) {
        error = u"%1 non è un giornale delle ordinazioni"_s.arg(file);
        return false;
    }
    qint64 at = kHeaderBytes;
    QString damage;
    while (at < bytes.size()) {
        const qint64 left = bytes.size() - at;
        if (left < kFrameBytes) {
            damage = u"record incompleto"_s;
            break;
        }
        const auto length = qFromBigEndian<quint32>(bytes.constData() + at);
        const auto crc = qFromBigEndian<qint32>(bytes.constData() + at + 4);
        // A length over kLargestRecord or beyond the bytes left ends the replay as an incomplete
        // record.
        if (length > kLargestRecord || qint64(length) > left - kFrameBytes) {
            damage = u"record incompleto"_s;
            break;
        }
        const QByteArray body = bytes.mid(at + kFrameBytes, length);
        if (CRC32(body) != crc) {
            damage = u"record alterato"_s;
            break;
        }
        // QDataStream reads the same big-endian layout JournalWriter wrote; a removal's body is
        // only its kind and table.
        QDataStream in(body);
        in.setVersion(QDataStream::Qt_6_0);
        qint32 kind = 0;
        qint32 table = 0;
        in >> kind >> table;
        Row row;
        if (kind == kRowRecord) {
            qint32 advance = 0;
            qint32 heldByHost = 0;
            QByteArray lines;
            QByteArray doubtfulLines;
            PendingOrder &o = row.order;
            o.table = table;
            in >> o.terminal >> o.waiter >> o.priceList >> advance >> heldByHost >> o.attempts >> o.batch >> lines >>
                o.doubtfulBatch >> doubtfulLines >> o.lastError >> row.since;
            o.advance = advance != 0;
            o.heldByHost = heldByHost != 0;
            o.since = QDateTime::fromString(row.since, Qt::ISODate);
            try {
                o.lines = linesFrom(lines);
                o.doubtfulLines = linesFrom(doubtfulLines);
            } catch (const QvoError &e) {
                damage = e.text;
                break;
            }
        } else if (kind != kRemoveRecord) {
            damage = u"record di tipo %1 sconosciuto"_s.arg(kind);
            break;
        }
        // A body that runs short or has bytes left over also counts as damage.
        if (in.status() != QDataStream::Ok || !in.atEnd()) {
            damage = u"record illeggibile"_s;
            break;
        }
        const qint64 recordBytes = kFrameBytes + length;
        // Each record replaces its table's earlier state: rows of 500 and 600 bytes followed by a
        // 16-byte removal leave the table absent and liveBytes unchanged, while the file still
        // holds all 1116 bytes.
        if (const auto old = rows.find(table); old != rows.end()) {
            liveBytes -= old->second.bytes;
            rows.erase(old);
        }
        if (kind == kRowRecord) {
            row.bytes = recordBytes;
            liveBytes += recordBytes;
            rows.emplace(table, std::move(row));
        }
        at += recordBytes;
    }
    // fileBytes ends at the last whole record, which is where a writer cuts and appends.
    fileBytes = at;
    if (damage.isEmpty() || readOnly)
        return true; // a reader leaves out what a writer may be appending right now
    // A power cut can leave the end of the file unwritten. What cannot be read is kept aside for
    // whoever looks into it, and the file goes on from its last whole record.
    const QString stem = file + u".damaged-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem;
    // Up to 999 numbered names are tried; NewOnly then refuses any name still taken.
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = stem + u'-' + QString::number(n);
    QFile kept(aside);
    if (!openPrivateFile(kept, QIODevice::WriteOnly | QIODevice::NewOnly) ||
        kept.write(bytes.constData() + at, bytes.size() - at) != bytes.size() - at || !kept.flush()) {
        error = u"giornale delle ordinazioni %1 danneggiato dal byte %2 (%3), e la parte danneggiata non si "
                u"può mettere da parte in %4: %5"_s.arg(file)
                    .arg(at)
                    .arg(damage, aside, kept.errorString());
        return false;
    }
    kept.close();
    // The file is cut to its last whole record only after the tail is saved, so the next append
    // follows a readable record.
    if (::ftruncate(fd, at) != 0) {
        error = u"giornale delle ordinazioni %1: %2"_s.arg(file, systemError(errno));
        return false;
    }
    notice = u"giornale delle ordinazioni danneggiato dal byte %1 (%2): %3 byte messi da parte in %4"_s.arg(at)
                 .arg(damage)
                 .arg(bytes.size() - at)
                 .arg(aside);
    return true;
}

void OrderJournal::takeOverLegacy()
{
    // The legacy file is looked for in the log's own folder.
    const QString legacy = LegacyOrderJournal::fileIn(QFileInfo(file).absolutePath());
    if (!QFileInfo::exists(legacy))
        return;
    QString why;
    const std::optional<QList<PendingOrder>> old = LegacyOrderJournal::read(legacy, readOnly, why);
    const auto tell = [this](const QString &text) { notice += (notice.isEmpty() ? u""_s : u"; "_s) + text; };
    if (!old) {
        tell(u"il giornale delle ordinazioni di una versione precedente non si legge (%1): le sue ordinazioni "
             u"non sono state riprese"_s.arg(why));
        return;
    }
    int taken = 0;
    try {
        for (const PendingOrder &o : *old) {
            if (rows.contains(o.table))
                continue; // the log is the newer
            if (readOnly) {
                // A reader adds the rows only in memory, with zero bytes, since nothing is
                // written.
                rows.emplace(o.table, Row{o, o.since.toString(Qt::ISODate), 0});
            } else {
                // A writer appends each row as a log record; a write error throws, which ends the
                // takeover with the rows already written kept in the log and the legacy file left
                // in place.
                writeRow(Row{o, o.since.toString(Qt::ISODate), 0});
                ++taken;
            }
        }
    } catch (const QvoError &e) {
        tell(u"ordinazioni del giornale di una versione precedente non riprese: "_s + e.text);
        return;
    }
    if (readOnly)
        return;
    // On disk before the old file goes.
    if (::fdatasync(fd) != 0 || !LegacyOrderJournal::remove(legacy)) {
        // When syncing or removal fails, the legacy file stays and the number of tables taken is
        // reported.
        tell(u"giornale delle ordinazioni di una versione precedente ripreso (%1 tavoli) ma non rimosso: %2"_s.arg(taken)
                 .arg(legacy));
        return;
    }
    tell(u"giornale delle ordinazioni di una versione precedente ripreso: %1 tavoli"_s.arg(taken));
}

void OrderJournal::requireOpen() const
{
    // The message carries the reason the last open() failed.
    if (!opened)
        throw QvoError(kNotReady, u"giornale delle ordinazioni non aperto: %1"_s.arg(error));
}

void OrderJournal::requireWritable() const
{
    requireOpen();
    if (readOnly)
        throw QvoError(kRefused, u"giornale delle ordinazioni aperto in sola lettura"_s);
}

// Always throws, as kDatabaseError, naming the step and the system error.
void OrderJournal::fail(const char *what, int errorNumber) const
{
    throw QvoError(kDatabaseError, u"giornale delle ordinazioni (%1): %2"_s.arg(QString::fromUtf8(what),
                                                                                systemError(errorNumber)));
}

bool OrderJournal::append(QByteArray record, int &errorNumber)
{
    framed(record);
    if (writeAll(fd, record.constData(), record.size())) {
        // fileBytes follows the end of the last whole record, the point a failed write is cut back
        // to.
        fileBytes += record.size();
        return true;
    }
    errorNumber = errno;
    // A record cut short (the disk is full) goes, so that the next one follows a whole record.
    // When even that fails the journal stops here: a record after a torn one could not be read.
    if (::ftruncate(fd, fileBytes) != 0) {
        // After close(), every later call throws kNotReady through requireOpen with this message.
        close();
        error = u"scrittura interrotta e non annullata: %1"_s.arg(systemError(errorNumber));
    }
    return false;
}

void OrderJournal::writeRow(Row row)
{
    QByteArray record = rowRecord(row.order, row.since);
    // The size includes the frame, as load() counts it.
    row.bytes = record.size();
    int errorNumber = 0;
    // `rows` changes only after the record is written, so a failed write leaves memory as it was.
    if (!append(std::move(record), errorNumber))
        fail("scrittura", errorNumber);
    const qint32 table = row.order.table;
    if (const auto old = rows.find(table); old != rows.end()) {
        liveBytes += row.bytes - old->second.bytes;
        old->second = std::move(row);
    } else {
        liveBytes += row.bytes;
        rows.emplace(table, std::move(row));
    }
    // With compactAt at 1 MiB, a 1.2 MiB file compacts with 200 KiB live (more than 0.8 MiB) but
    // not with 400 KiB live (1.6 MiB).
    if (fileBytes >= compactAt && fileBytes > 4 * liveBytes)
        compact();
}

void OrderJournal::put(const PendingOrder &o, const Clock &clock)
{
    requireWritable();
    Row row{o, {}, 0};
    // A table already pending keeps its first time, attempt count and last error, so put()
    // replaces only the order itself.
    if (const auto old = rows.find(o.table); old != rows.end()) {
        row.order.since = old->second.order.since;
        row.order.attempts = old->second.order.attempts;
        row.order.lastError = old->second.order.lastError;
        row.since = old->second.since;
    } else {
        // A new table is stamped now and starts with no attempts and no error.
        row.since = stamp(clock);
        row.order.since = stampTime;
        row.order.attempts = 0;
        row.order.lastError.clear();
    }
    writeRow(std::move(row));
}

const QString &OrderJournal::stamp(const Clock &clock)
{
    // The ISO text has whole seconds, so both text and time are reused within one clock second;
    // stampTime is parsed from that text, so the time held in memory matches what load() reads
    // after a restart.
    const qint64 secs = clock.msecsSinceEpoch() / 1000;
    if (stampText.isNull() || secs != stampSecs) {
        stampText = clock.now().toString(Qt::ISODate);
        stampTime = QDateTime::fromString(stampText, Qt::ISODate);
        stampSecs = secs;
    }
    return stampText;
}

void OrderJournal::remove(qint32 table)
{
    requireWritable();
    const auto row = rows.find(table);
    // An unknown table writes nothing.
    if (row == rows.end())
        return;
    int errorNumber = 0;
    if (!append(removalRecord(table), errorNumber))
        fail("rimozione", errorNumber);
    // A removal record is never live, so only the old row's bytes leave liveBytes.
    liveBytes -= row->second.bytes;
    rows.erase(row);
}

void OrderJournal::passToHost(qint32 table, const QString &reason)
{
    requireWritable();
    const auto row = rows.find(table);
    if (row == rows.end())
        return;
    // Changes a copy, so a failed write leaves the row as it was; only heldByHost and lastError
    // change.
    Row changed = row->second;
    changed.order.heldByHost = true;
    changed.order.lastError = reason;
    writeRow(std::move(changed));
}

void OrderJournal::recordAttempt(qint32 table, const QString &reason)
{
    requireWritable();
    const auto row = rows.find(table);
    if (row == rows.end())
        return;
    Row changed = row->second;
    // The attempt count grows by one per call, with the reason kept as lastError.
    ++changed.order.attempts;
    changed.order.lastError = reason;
    writeRow(std::move(changed));
}

void OrderJournal::compact()
{
    // Until the next try the file may grow to twice its size.
    compactAt = 2 * fileBytes;
    QByteArray bytes(kHeader, kHeaderBytes);
    bytes.reserve(liveBytes + kHeaderBytes);
    for (const auto &[table, row] : rows) {
        QByteArray record = rowRecord(row.order, row.since);
        bytes.append(framed(record));
    }
    const QString next = file + u".new"_s;
    const QByteArray nextName = QFile::encodeName(next);
    // O_TRUNC drops whatever an earlier rewrite left under this name.
    const int nextFd = ::open(nextName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (nextFd < 0)
        return;
    // Written and on disk before it replaces the file; locked before anyone can open it by name.
    if (::flock(nextFd, LOCK_EX | LOCK_NB) != 0 || !writeAll(nextFd, bytes.constData(), bytes.size()) ||
        ::fdatasync(nextFd) != 0 || ::rename(nextName.constData(), QFile::encodeName(file).constData()) != 0) {
        ::close(nextFd);
        ::unlink(nextName.constData());
        // Any failure keeps the old file and descriptor in use, with nothing lost.
        return;
    }
    ::close(fd);
    fd = nextFd;
    fileBytes = bytes.size();
    // The threshold is reset from the live size, as in open().
    compactAt = std::max(kSmallestRewrite, 4 * liveBytes);
}

std::optional<PendingOrder> OrderJournal::find(qint32 table) const
{
    requireOpen();
    const auto row = rows.find(table);
    if (row == rows.end())
        return std::nullopt;
    // A copy of the order; nullopt for a table not pending.
    return row->second.order;
}

QList<PendingOrder> OrderJournal::all() const
{
    requireOpen();
    QList<PendingOrder> pending;
    pending.reserve(qsizetype(rows.size()));
    for (const auto &[table, row] : rows)
        pending.append(row.order);
    // Ties by table: the rows are in table order already.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingOrder &a, const PendingOrder &b) { return a.since < b.since; });
    return pending;
}

} // namespace quarvo
