/*
 * Encodes a table's order lines in the journal's byte form and decodes them back. appendLines
 * writes through JournalWriter a length-prefixed block holding a format number, a line count and
 * twenty fields per line. linesFrom reads that block's content without the length, which is what a
 * QDataStream reading the block as a QByteArray yields, and restores the seven fields the host
 * uses.
 */
#include "host/JournalLines.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QDataStream>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr int kFormat = 1;
// A line is stored with the twenty arguments of the management system's add-order-line operation;
// those the host does not use are written as the constants they always held (the sixth 10, the
// others 0 or a null text) and skipped when read.
constexpr qint64 kUnusedSixth = 10;

} // namespace

void appendLines(QByteArray &bytes, const QList<OrderLineArgs> &lines)
{
    const qsizetype lengthAt = bytes.size();
    JournalWriter out(bytes);
    // Four bytes hold the length's place; `lengthAt` remembers where, so bytes already in `bytes`
    // before the block are left alone.
    out.count(0); // the length, once known
    out.count(kFormat);
    out.count(qint32(lines.size()));
    for (const OrderLineArgs &l : lines) {
        out.number(l.cancelledLineId);
        out.number(l.piatto);
        out.text(l.descrizione);
        out.real(l.quant);
        out.number(l.seq);
        out.number(kUnusedSixth);
        out.number(0);
        out.number(0);
        out.text(l.tcode);
        out.number(l.idPoolMenu);
        out.number(0);
        out.text(l.idContoSep);
        out.raw(l.faxMessage);
        for (int i = 0; i < 3; ++i)
            out.number(0);
        out.text(QString());
        for (int i = 0; i < 3; ++i)
            out.number(0);
    }
    // The length leaves out its own four bytes: with no lines, the format and count alone give 8.
    qToBigEndian(quint32(bytes.size() - lengthAt - 4), bytes.data() + lengthAt);
}

QList<OrderLineArgs> linesFrom(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 format = 0;
    qint32 count = 0;
    in >> format >> count;
    // A failed read, a format other than 1 or a negative count all mean the bytes are not such
    // lines; the format read goes into the message.
    if (in.status() != QDataStream::Ok || format != kFormat || count < 0)
        throw QvoError(kDatabaseError, u"righe del giornale illeggibili (formato %1)"_s.arg(format));
    QList<OrderLineArgs> lines;
    const auto number = [&in](qint32 &field) {
        qint64 v = 0;
        in >> v;
        // Every number is stored as 64 bits and narrowed to 32 bits here.
        field = qint32(v);
    };
    const auto skipNumbers = [&in](int n) {
        for (qint64 unused = 0; n > 0; --n)
            in >> unused;
    };
    // The loop stops at the first stream error, and the check after it then throws, so no partial
    // list is ever returned.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        OrderLineArgs l;
        number(l.cancelledLineId);
        number(l.piatto);
        in >> l.descrizione >> l.quant;
        number(l.seq);
        skipNumbers(3);
        in >> l.tcode;
        number(l.idPoolMenu);
        skipNumbers(1);
        in >> l.idContoSep >> l.faxMessage;
        skipNumbers(3);
        QString unusedText;
        in >> unusedText;
        skipNumbers(3);
        lines.append(l);
    }
    if (in.status() != QDataStream::Ok)
        throw QvoError(kDatabaseError, u"righe del giornale troncate"_s);
    return lines;
}

} // namespace quarvo
