/*
 * Exports the database as the restaurant file set. Exporter builds every file's rows in memory:
 * table-backed files come from their FileFormat queries, printers.csv from two settings, and the
 * hidden files from the text folder. exportRestaurant collects all of that before it creates or
 * touches the target folder. It then writes each file atomically and deletes any set file it had
 * no rows for.
 */
#include "CsvFile.h"
#include "RestaurantFileSet.h"
#include "RestaurantFiles.h"
#include "WaiterPassword.h"

#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "content/ListLoader.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

using namespace files;

class Exporter
{
public:
    Exporter(HostDatabase &database, const ExportOptions &o) : db(database), options(o) {}

    // The rows of every file that has something to say, by file name.
    std::map<QString, QList<QStringList>> collect()
    {
        std::map<QString, QList<QStringList>> out;
        // Each of these files always gets an entry, even with no rows, so it is written as a
        // header-only file and never removed.
        for (const QString &name : {kWaiters, kTables, kTableJoins, kCategories, kDishes, kVariations,
                                    kMenuPools, kAgencies, kCards, kSettings})
            out[name] = plainRows(restaurantFile(name));
        out[kPrinters] = printers();
        // A hidden file gets an entry only when a text folder is given and holds its source file.
        // Otherwise there is no entry, and exportRestaurant removes any old copy.
        for (const auto &[name, source] : {std::pair{kHiddenTables, kHiddenTablesFile},
                                           std::pair{kHiddenCategories, kHiddenCategoriesFile}})
            if (const QFile file(QDir(options.filesFolder).filePath(source));
                !options.filesFolder.isEmpty() && file.exists())
                out[name] = hiddenCodes(file.fileName());
        return out;
    }

private:
    // One row per stored row of the file's table; the columns without a database column of their
    // own are filled here from the other tables.
    QList<QStringList> plainRows(const FileFormat &format)
    {
        QStringList selected;
        for (const CsvColumn &c : format.columns)
            if (c.column)
                selected << QString::fromUtf16(c.column);
        // The key column is the first column's database column, or CODICE when that column has
        // none. For table_joins.csv, whose "table" column has no database column, the key is
        // TAVOLI's CODICE.
        const QString key =
            QString::fromUtf16(format.columns.first().column ? format.columns.first().column : u"CODICE");
        if (!selected.contains(key))
            selected.prepend(key);
        // The password column has no database column of its own, so PASSWD is selected for
        // password().
        if (format.name == kWaiters)
            selected << u"PASSWD"_s;
        RecordSet rs = db.query(u"SELECT %1 FROM %2%3 ORDER BY %4"_s.arg(
            selected.join(u", "_s), format.table,
            format.scope.isEmpty() ? QString() : u" WHERE "_s + format.scope, format.orderBy));
        // The extra queries run only for the files that use them, and other files get an empty
        // hash.
        const QHash<qlonglong, QMap<int, double>> prices =
            format.name == kDishes || format.name == kVariations ? dishPrices()
                                                                 : QHash<qlonglong, QMap<int, double>>();
        const QHash<qlonglong, QStringList> members =
            format.name == kMenuPools ? poolMembers() : QHash<qlonglong, QStringList>();
        QList<QStringList> rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            QStringList row;
            const qlonglong code = rs.Field(key).toLongLong();
            for (const CsvColumn &c : format.columns) {
                const QString header = QString::fromUtf16(c.header);
                if (c.column)
                    row << formatCsvValue(c, rs.Field(QString::fromUtf16(c.column)));
                else if (header == u"password"_s)
                    row << password(rs.Field(u"PASSWD"_s), code);
                else if (header.startsWith(u"price_"_s))
                    row << (prices.value(code).contains(header.mid(6).toInt())
                                ? formatCsvValue(c, prices.value(code).value(header.mid(6).toInt()))
                                : QString());
                else if (header == u"dishes"_s)
                    row << members.value(code).join(u' ');
                else
                    row << QString::number(code); // the joined table of table_joins.csv
            }
            rows << row;
        }
        // Engines sort text by their own collations; the file reads the same from either.
        if (format.columns.first().type != CsvType::Whole)
            std::sort(rows.begin(), rows.end(),
                      [](const QStringList &a, const QStringList &b) { return a.first() < b.first(); });
        return rows;
    }

    QString password(const QVariant &stored, qlonglong waiter)
    {
        // Without --passwords the field is empty, which on import keeps the stored password.
        if (!options.passwords)
            return {};
        // A waiter with no stored password gets the marker, which on import removes the password,
        // so the export imports back as stored.
        if (stored.isNull())
            return kNoPassword;
        try {
            return decodeWaiterPassword(stored.toString());
        } catch (const QvoError &e) {
            // The decoder's own text would quote the stored password.
            throw QvoError(e.number, u"the stored password of waiter %1 cannot be decoded"_s.arg(waiter));
        }
    }

    QHash<qlonglong, QMap<int, double>> dishPrices()
    {
        QHash<qlonglong, QMap<int, double>> prices;
        RecordSet rs = db.query(u"SELECT CODICEPIATTO, CODICELISTINO, PREZZO FROM LISTINIPIATTI"_s);
        // The result maps each dish code to its price per list number. A QMap is enough because a
        // dish has at most a few lists.
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            prices[rs.Field(u"CODICEPIATTO"_s).toLongLong()].insert(
                int(rs.Field(u"CODICELISTINO"_s).toLongLong()), rs.Field(u"PREZZO"_s).toDouble());
        return prices;
    }

    QHash<qlonglong, QStringList> poolMembers()
    {
        QHash<qlonglong, QStringList> members;
        // Ordered by pool and then dish, so each pool's dish list comes out ascending, e.g. "12 15
        // 40".
        RecordSet rs =
            db.query(u"SELECT IDPOOLMENU, IDPIATTO FROM PIATTIPOOLMENU ORDER BY IDPOOLMENU, IDPIATTO"_s);
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            members[rs.Field(u"IDPOOLMENU"_s).toLongLong()] << rs.Field(u"IDPIATTO"_s).toString();
        return members;
    }

    QString setting(const QString &key)
    {
        // The key is bound as a parameter. A missing key yields an empty string, the same as an
        // empty value.
        RecordSet rs = db.query(u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = ?"_s, {key});
        rs.MoveFirst();
        return rs.Eof() ? QString() : rs.Field(u"VALORE"_s).toString();
    }

    // What the host makes of the two printer settings: pieces "N_NAME" joined by "|".
    QList<QStringList> printers()
    {
        std::map<qlonglong, QString> byNumber;
        // The default printer becomes number 1. A list piece also numbered 1 replaces it, because
        // the list is read afterwards.
        if (const QString first = setting(kDefaultPrinterKey); !first.isEmpty())
            byNumber[1] = first;
        // Empty pieces are skipped, and a piece whose number does not parse or that has no "_" is
        // dropped. With default "Till" and list "2_Bar|3_Kitchen", the rows are (1,Till), (2,Bar),
        // (3,Kitchen), ascending because of the std::map.
        for (const QString &piece : setting(kPrinterListKey).split(u'|', Qt::SkipEmptyParts)) {
            const QStringList parts = piece.split(u'_');
            bool ok = false;
            const qlonglong number = parts.first().trimmed().toLongLong(&ok);
            if (ok && parts.size() >= 2)
                byNumber[number] = parts[1];
        }
        QList<QStringList> rows;
        for (const auto &[number, name] : byNumber)
            rows << QStringList{QString::number(number), name};
        return rows;
    }

    // The codes of a hidden-table or hidden-category file (lines that are not codes are left out,
    // as the host leaves them out).
    static QList<QStringList> hiddenCodes(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw QvoError(kRefused, u"cannot read %1: %2"_s.arg(path, file.errorString()));
        static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
        QList<QStringList> rows;
        // The lines may end in CRLF, LF or CR. Blank and non-numeric lines are dropped, and codes
        // are written again, so " 07 " becomes "7".
        for (const QString &line : QString::fromUtf8(file.readAll()).split(lineBreak)) {
            bool ok = false;
            const int code = line.trimmed().toInt(&ok);
            if (ok)
                rows << QStringList{QString::number(code)};
        }
        return rows;
    }

    HostDatabase &db;
    const ExportOptions options;
};

} // namespace

ExportResult exportRestaurant(HostDatabase &db, const QString &folder, const ExportOptions &options)
{
    if (!db.open())
        throw QvoError(kNotReady, db.lastError());
    // Everything, including password decoding and reading the hidden files, is done before
    // makePrivateFolder. A failure there leaves the folder untouched.
    const auto contents = Exporter(db, options).collect();
    QString why;
    if (!makePrivateFolder(folder, &why))
        throw QvoError(kRefused, why);
    ExportResult result;
    // Files are handled in the set's order. A throw partway through leaves the files already
    // written in place.
    for (const FileFormat &format : restaurantFiles()) {
        const auto found = contents.find(format.name);
        if (found == contents.end()) {
            // One left from an earlier export would be imported with this one's files.
            if (QFile stale(QDir(folder).filePath(format.name)); stale.exists()) {
                if (!stale.remove())
                    throw QvoError(kRefused,
                                   u"cannot remove %1: %2"_s.arg(stale.fileName(), stale.errorString()));
                result.removed << format.name;
            }
            continue;
        }
        const QByteArray bytes = writeCsv(format.headers(), found->second);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
        // failed write leaves the previous file intact. Permissions are set before any bytes are
        // written.
        QSaveFile file(QDir(folder).filePath(format.name));
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
            file.write(bytes) != bytes.size() || !file.commit())
            throw QvoError(kRefused, u"cannot write %1: %2"_s.arg(file.fileName(), file.errorString()));
        result.written << format.name;
    }
    return result;
}

} // namespace quarvo
