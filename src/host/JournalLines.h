#pragma once

#include "host/HostServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <bit>

namespace quarvo {

// Exactly the bytes QDataStream (Qt_6_0, big-endian, double precision) writes for the same values,
// without a stream device per call: the order journal writes on every telegram that changes a
// table's lines, and reads back with QDataStream.
class JournalWriter
{
public:
    explicit JournalWriter(QByteArray &b) : bytes(b) {}
    void number(qint64 v) { append(v); }
    void count(qint32 v) { append(v); }
    void real(double v) { append(std::bit_cast<quint64>(v)); }
    void text(const QString &s)
    {
        if (s.isNull()) {
            append(quint32(0xffffffff));
            return;
        }
        append(quint32(s.size() * 2));
        const qsizetype at = bytes.size();
        bytes.resize(at + s.size() * 2);
        qToBigEndian<quint16>(s.utf16(), s.size(), bytes.data() + at);
    }
    void raw(const QByteArray &a)
    {
        if (a.isNull()) {
            append(quint32(0xffffffff));
            return;
        }
        append(quint32(a.size()));
        bytes.append(a);
    }

private:
    template <typename T> void append(T v)
    {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(sizeof v));
        qToBigEndian(v, bytes.data() + at);
    }
    QByteArray &bytes;
};

// Appends a table's pending lines as the journal has always stored them (every field of every line,
// so that any byte value of a drawing survives), preceded by their length as QDataStream writes a
// QByteArray holding them.
void appendLines(QByteArray &bytes, const QList<OrderLineArgs> &lines);
// Throws QvoError (kDatabaseError) on bytes that are not such lines.
QList<OrderLineArgs> linesFrom(const QByteArray &bytes);

} // namespace quarvo
