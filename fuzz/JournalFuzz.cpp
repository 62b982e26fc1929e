/*
 * Writes the journal header and then the input bytes into a fresh file. It opens the file with a
 * reader, then with a writer, then once more, and checks that each open succeeds and that all
 * three see the same rows. The last open must report no notice, so whatever the writer set aside
 * is not found again.
 */
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "host/OrderJournal.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

namespace {

// Rows match, in order, when sameWork agrees and the host flag, attempt count, last error and
// since time are equal; a size difference fails at once.
bool sameRows(const QList<PendingOrder> &a, const QList<PendingOrder> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const PendingOrder &x = a[i];
        const PendingOrder &y = b[i];
        if (!x.sameWork(y) || x.heldByHost != y.heldByHost || x.attempts != y.attempts ||
            x.lastError != y.lastError || x.since != y.since)
            return false;
    }
    return true;
}

} // namespace

int journalReader(const std::uint8_t *data, std::size_t size)
{
    QTemporaryDir dir;
    require(dir.isValid(), "a temporary folder");
    const QString file = OrderJournal::fileIn(dir.path());
    // The journal's header, then the input as its records.
    QFile f(file);
    require(f.open(QIODevice::WriteOnly), "the journal file is written");
    f.write("QVOJRNL1");
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    // The input as hex goes into each failure message, since raw journal bytes may not be
    // printable.
    const QString shown = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).toHex());

    OrderJournal reader(file, true);
    require(reader.open(), "a reader opens any journal", reader.lastError() + u"\n"_s + shown);
    const QList<PendingOrder> read = reader.all();

    {
        // The writer is scoped so that it is destroyed before the final open reads the file.
        OrderJournal writer(file);
        require(writer.open(), "a writer opens what a reader opened", writer.lastError() + u"\n"_s + shown);
        require(sameRows(writer.all(), read), "the writer keeps every row the reader read", shown);
    }
    OrderJournal again(file);
    require(again.open(), "the journal opens again", again.lastError() + u"\n"_s + shown);
    require(again.openNotice().isEmpty(), "a damaged end is set aside once", again.openNotice() + u"\n"_s + shown);
    require(sameRows(again.all(), read), "the rows stay as they were read", shown);
    return 0;
}

} // namespace quarvo::fuzz
