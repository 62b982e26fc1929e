/*
 * Renders the loaded lists of a Dati as disk-log text. Lines collect in `lines`, and flush() joins
 * them with CR LF into one element of the returned list. The first piece holds waiters, receipt
 * destinations, tables and categories; then come the dishes in groups of 50, and last the scancode
 * table and the function keys. Each entry reads "[index] code - name", where index is the 1-based
 * position that the other lists and the scancodes refer to.
 */
#include "content/ListSummary.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

const QString kCrLf = u"\r\n"_s;

// The order of the function scancodes in the disk-log summary.
const char16_t *const kSummaryKeys[] = {u"VAR",   u"DESCR", u"FUNZ", u"MEX",     u"PR",    u"PC",
                                        u"RF",    u"SC",    u"PRBT", u"PRBTSC",  u"RFBT",  u"SEQ",
                                        u"PCARD", u"LCARD", u"CSEP", u"CODICEP", u"SOTTOC"};

QString entryLine(qint32 index, qint32 code)
{
    return u"        [%1] %2 - "_s.arg(QString::number(index), QString::number(code));
}

} // namespace

QStringList ListSummary(const Dati &d)
{
    QStringList pieces;
    QStringList lines;
    const auto flush = [&]() {
        pieces << lines.join(kCrLf);
        lines.clear();
    };
    lines << u"  LISTE CARICATE:"_s << u"    - CAMERIERI"_s;
    for (qint32 i = 1; i <= d.Camerieri.Count(); ++i)
        lines << entryLine(i, d.Camerieri(i).Id) + d.Camerieri(i).Nominativo;
    lines << u"    - DESTINAZIONI SCONTRINI"_s;
    for (qint32 i = 1; i <= d.DestScontrini.Count(); ++i)
        lines << entryLine(i, d.DestScontrini(i).Id) + d.DestScontrini(i).Descrizione;
    lines << u"    - TAVOLI"_s;
    for (qint32 i = 1; i <= d.Tavoli.Count(); ++i)
        lines << entryLine(i, d.Tavoli(i).Codice) + d.Tavoli(i).Posizione;
    lines << u"    - CATEGORIE"_s;
    // One line per kind of dish list; for example, "P (3): 4 9 12" for three plain dish indices.
    const auto indexList = [](const QString &caption, const OneBased<qint32> &indices) {
        QString line = u"          %1 (%2):"_s.arg(caption, QString::number(indices.Count()));
        for (qint32 index : indices)
            line += u" "_s + QString::number(index);
        return line;
    };
    for (qint32 i = 1; i <= d.Categorie.Count(); ++i) {
        const TCategoria &c = d.Categorie(i);
        lines << entryLine(i, c.Codice) + c.Categoria + u" (SC "_s + QString::number(c.ScanCode) + u")"_s
              << indexList(u"P"_s, c.Piatti) << indexList(u"PM"_s, c.PiattiMenu)
              << indexList(u"V"_s, c.Variazioni);
    }
    flush();
    lines << u"    - PIATTI"_s;
    for (qint32 i = 1; i <= d.Piatti.Count(); ++i) {
        const TPiatto &p = d.Piatti(i);
        QString line = entryLine(i, p.Codice);
        if (p.Variazione)
            line += u"(V) "_s;
        else if (p.Menu)
            line += u"(M) "_s;
        line +=
            p.Descrizione + u" (C %1/SC %2)"_s.arg(QString::number(p.Categoria), QString::number(p.ScanCode));
        if (p.Menu) {
            line += u" (PPM:"_s;
            // Each pool's dish indices follow in turn, separated by " /".
            for (qint32 k = 1; k <= p.Pool.Count(); ++k) {
                if (k > 1)
                    line += u" /"_s;
                for (qint32 index : p.Pool(k).Piatti)
                    line += u" "_s + QString::number(index);
            }
            line += u")"_s;
        }
        lines << line;
        // Flushes after every 50th dish. With exactly 100 dishes, the flush at dish 100 empties
        // `lines`, and the check below then avoids an empty piece.
        if (i % 50 == 0)
            flush();
    }
    if (!lines.isEmpty())
        flush();
    QString scanCodes = u"  SCANCODES:"_s;
    // Lists all kSize slots: 0 is free, a positive value is a dish index and a negative value a
    // negated category index.
    for (qint32 n = 1; n <= ScanCodeTable::kSize; ++n)
        scanCodes += u"  [%1] %2"_s.arg(QString::number(n), QString::number(d.ScanCodes(n)));
    lines << scanCodes;
    QStringList special;
    // Keys come in kSummaryKeys order, not the order in which they were added.
    for (const char16_t *key : kSummaryKeys) {
        const QString name = QString::fromUtf16(key);
        special << u"[%1] %2"_s.arg(name, QString::number(d.SpecialScanCodes.Value(name)));
    }
    lines << u"  SPECIAL SCANCODES:  "_s + special.join(u" / "_s);
    flush();
    return pieces;
}

} // namespace quarvo
