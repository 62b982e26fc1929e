/*
 * Builds the Bluetooth printout of a bill as Latin-1 byte strings, one element per printed copy of
 * a page. Each page text starts with the receipt heading when the document is "RFBT", then the
 * table line and that page's bill lines. It ends with "SEGUE >>" or, on the last page, the total,
 * the footer note of a non-receipt, the table and the waiter. Each copy is the fixed printer
 * set-up sequences followed by that page text.
 */
#include "session/BluetoothBill.h"

#include "host/HostDocuments.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr char kEsc = 27;
constexpr char kCr = 13;
constexpr char kTab = 9;
// Longer descriptions are cut to 19 characters plus "...", keeping the column at 22.
constexpr qsizetype kColonnaDescrizione = 22;
// The footer note is printed in pieces of this many characters.
constexpr qsizetype kPezzoNota = 29;

// The printer's set-up at the top of every page: the character set and the line spacing the
// terminal's printer expects before any text.
const QList<QByteArray> &impostazioni()
{
    static const QList<QByteArray> sequenze{
        QByteArray("\x1b\xae\x00\x02\x00\x00", 6),
        QByteArray("\x1b\xaf\x01\x00", 4),
    };
    return sequenze;
}

// The printer prints single-byte Latin-1; characters outside it become "?".
QByteArray riga(const QString &testo)
{
    // Lines end with CR alone, no LF.
    return testo.toLatin1() + kCr;
}

QString quantita(double q)
{
    // Four spaces match the width of a one- or two-digit quantity: 3 gives " 3x ", 1.5 gives "1.5x
    // ".
    if (q == 0)
        return u"    "_s;
    const QString n = q == std::trunc(q) ? QString::number(qint64(q)) : QString::number(q);
    return n.rightJustified(2) + u"x "_s;
}

QString descrizione(const QString &d)
{
    return d.size() > kColonnaDescrizione ? d.left(19) + u"..."_s : d;
}

QByteArray rigaConImporto(const QString &testo, double importo, const QLocale &locale)
{
    // A tab separates the text from the amount.
    return testo.toLatin1() + kTab + ImportoBT(importo, locale).toLatin1() + kCr;
}

} // namespace

QString ImportoBT(double importo, const QLocale &locale)
{
    QLocale l = locale;
    // Clearing OmitGroupSeparator forces grouping even if the caller's locale turned it off.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Pads but never truncates: with "." grouping and "," decimals, 5 gives "  5,00" and 1234.5
    // gives "1.234,50".
    return l.toString(importo, 'f', 2).rightJustified(6);
}

BluetoothPrintout ComponiContoBT(const HostBill &conto, const BluetoothBillHeader &h, const QLocale &locale)
{
    const bool ricevuta = h.tipoDoc == u"RFBT"_s;
    const qint32 righe = conto.LineCount();
    // Any other document puts all its lines on one page; at least 1 avoids a division by zero for
    // an empty bill.
    const qint32 perPagina = ricevuta ? kRighePaginaRFBT : std::max(righe, 1);
    // Worked: 40 receipt lines give (40+16)/17 = 3 pages; an empty bill still gives one page with
    // the total.
    const qint32 pagine = std::max(1, (righe + perPagina - 1) / perPagina);
    const qint32 copie = ricevuta ? 2 : 1;

    BluetoothPrintout out;
    for (qint32 pagina = 1; pagina <= pagine; ++pagina) {
        QByteArray testo;
        if (ricevuta)
            testo += riga(u"RICEVUTA "_s + QString::number(h.numDoc) + u" DEL "_s +
                          locale.toString(h.oggi, QLocale::ShortFormat));
        testo += riga(u"TAVOLO "_s + h.nomeTav);
        const qint32 prima = (pagina - 1) * perPagina;
        for (qint32 i = prima; i < std::min(righe, prima + perPagina); ++i) {
            const BillLine l = conto.Line(i);
            testo += rigaConImporto(quantita(l.Quant) + descrizione(l.Descrizione), l.Importo, locale);
        }
        if (pagina < pagine) {
            testo += riga(u"                     SEGUE >>"_s);
        } else {
            testo += rigaConImporto(u"TOTALE"_s, conto.Total(), locale);
            // An empty note adds no line; a 60-character note prints as 29, 29 and 2 characters.
            if (!ricevuta)
                for (qsizetype k = 0; k < h.notePiede.size(); k += kPezzoNota)
                    testo += riga(h.notePiede.mid(k, kPezzoNota));
            testo += riga(u"Tavolo: "_s + h.nomeTav);
            testo += riga(u"Cameriere: "_s + h.cameriere);
        }
        // Copies follow page by page: page 1 copy 1, page 1 copy 2, page 2 copy 1, and so on.
        for (qint32 copia = 1; copia <= copie; ++copia) {
            out.append({u" Stampa BT: pagina "_s + QString::number(pagina) + u", copia "_s + QString::number(copia),
                        impostazioni() + QList<QByteArray>{testo}});
        }
    }
    return out;
}

} // namespace quarvo
