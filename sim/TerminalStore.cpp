/*
 * Persists a handheld's stored lists and macros to one binary file with QDataStream and reads them
 * back. save writes a header (magic, version), every list with its rows, then every macro as an
 * encoded wire frame. load reads the same fields in the same order and rejects the whole file
 * unless the header, each macro frame and the exact end of the stream all check out. Writing goes
 * through QSaveFile, so the target is replaced only when the whole write succeeded.
 */
#include "TerminalStore.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace quarvo::sim::store {

namespace {

constexpr quint32 kMagic = 0x51564853; // "QVHS"
constexpr quint16 kVersion = 1;

// A macro is kept as the wire frame of its definition telegram, so its commands come back with
// the very argument types the host sent.
QByteArray macroFrame(int number, const QList<wire::Command> &body)
{
    // The frame carries terminal 0 and the macro number as its instruction; load takes the number
    // back from that instruction field, so the two must stay in step.
    return wire::encode(wire::Frame::telegramOut(0, quint8(number), body));
}

} // namespace

QString save(const QString &file, const StoredContent &content)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; without a
    // commit its destructor discards the temporary and the old file stays.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return u"cannot write %1: %2"_s.arg(file, out.errorString());
    QDataStream s(&out);
    // The stream version fixes how QString and QByteArray are encoded; load sets the same version
    // and must keep doing so.
    s.setVersion(QDataStream::Qt_6_4);
    // This order is the file format: magic, version, list count, then per list id, title,
    // definition, row count and rows. load reads it field for field.
    s << kMagic << kVersion << quint32(content.lists.size());
    for (auto it = content.lists.begin(); it != content.lists.end(); ++it) {
        s << it.key() << it->title << it->definition << quint32(it->rows.size());
        for (const StoredRow &r : it->rows)
            s << r.text << r.linkType << r.linkTarget << qint32(r.style);
    }
    s << quint32(content.macros.size());
    for (auto it = content.macros.begin(); it != content.macros.end(); ++it)
        s << macroFrame(it.key(), it.value());
    // A stream error is checked before commit, so a write that failed midway never replaces the
    // file.
    if (s.status() != QDataStream::Ok || !out.commit())
        return u"cannot write %1: %2"_s.arg(file, out.errorString());
    return {};
}

std::optional<StoredContent> load(const QString &file, QString &error)
{
    StoredContent content;
    QFile in(file);
    // A missing file means nothing is stored yet: the empty content comes back and `error` is left
    // untouched.
    if (!in.exists())
        return content;
    if (!in.open(QIODevice::ReadOnly)) {
        error = u"cannot read %1: %2"_s.arg(file, in.errorString());
        return std::nullopt;
    }
    QDataStream s(&in);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    quint32 count = 0;
    s >> magic >> version >> count;
    const auto bad = [&] {
        error = u"%1 is not a handheld store of this version or is damaged"_s.arg(file);
        return std::nullopt;
    };
    if (magic != kMagic || version != kVersion)
        return bad();
    // The loops stop as soon as the stream fails, for example on a truncated file; the status
    // check at the end turns that into bad().
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        QString id;
        StoredList list;
        quint32 rows = 0;
        s >> id >> list.title >> list.definition >> rows;
        for (quint32 r = 0; r < rows && s.status() == QDataStream::Ok; ++r) {
            StoredRow row;
            qint32 style = 0;
            s >> row.text >> row.linkType >> row.linkTarget >> style;
            row.style = style;
            list.rows.append(row);
        }
        content.lists.insert(id, list);
    }
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        QByteArray frame;
        s >> frame;
        wire::Decoder decoder;
        // Each stored byte array must decode to exactly one complete TelegramOut frame; anything
        // else rejects the whole file.
        const QList<wire::Frame> frames = decoder.feed(frame);
        if (frames.size() != 1 || frames[0].kind != wire::Kind::TelegramOut)
            return bad();
        content.macros.insert(frames[0].instruction, frames[0].commands);
    }
    // Bytes left over after the last macro also count as damage.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return bad();
    return content;
}

} // namespace quarvo::sim::store
