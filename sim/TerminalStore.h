#pragma once

#include "link/WireCodec.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quarvo::sim {

// A row of a stored list as the host sent it: visible text, then optionally a link.
struct StoredRow
{
    QString text;
    quint8 linkType = 0; // 0: no link
    QString linkTarget;
    int style = 0; // the ListRowStyle in force when the row came
    bool operator==(const StoredRow &) const = default;
};

struct StoredList
{
    QString title;
    QList<StoredRow> rows; // data rows, row 1 first
    QByteArray definition; // every byte the host defined it with, for the checksum
    bool operator==(const StoredList &) const = default;
};

// What a handheld keeps in its memory across power-offs: the stored lists and macros.
struct StoredContent
{
    QMap<QString, StoredList> lists;
    QMap<int, QList<wire::Command>> macros;
    bool operator==(const StoredContent &) const = default;
};

// The store of a handheld on disk (`quarvosim --store DIR`): one file per terminal, written whole
// and replaced at once, so a crash leaves the old or the new content, never half of it.
namespace store {

// "" when written, otherwise why not.
QString save(const QString &file, const StoredContent &content);
// The content of `file`; an empty content when the file does not exist; nullopt (with `error`)
// when it exists but cannot be read back whole.
std::optional<StoredContent> load(const QString &file, QString &error);

} // namespace store
} // namespace quarvo::sim
