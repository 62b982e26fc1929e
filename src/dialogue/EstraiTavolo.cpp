/*
 * Turns the table-menu answer in a key string into a table index or a marker value. EstraiTavolo
 * reads the telegram's scan and key codes and branches on the first key code: a pick from the
 * table list, a table code typed on the keypad (handled by typedTable), or a request for the
 * status list (handled by statusList). Any other input counts as cancelled or not understood.
 * Everything runs inside one try block, so a fault from the driver or the host server goes to the
 * central error report and is not thrown out.
 */
#include "dialogue/EstraiTavolo.h"

#include "common/Conversions.h"
#include "common/KeyCodes.h"
#include "common/NullSafe.h"
#include "common/OleDate.h"
#include "common/TouchCodes.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "log/ErrorReport.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The codes of the hidden tables; a piece that is not a whole number hides nothing.
QList<qint32> hiddenTables(const QString &tavoliIgnorati)
{
    QList<qint32> codes;
    for (const QString &piece : tavoliIgnorati.split(u','))
        if (qint32 code = 0; TryCLng(piece.trimmed(), code) && !piece.contains(u'.'))
            codes << code;
    return codes;
}

void statusList(Turn &t)
{
    QvoDriver &qvo = t.ctx.qvo;
    t.log(u" Richiesto stato tavoli"_s);
    RecordSet rs = t.ctx.hotelServer.TableOccupancy(hiddenTables(t.ctx.dati.TavoliIgnorati));
    t.log(u" Generazione ed invio lista stato tavoli"_s);
    qvo.BeginRuntimeList(u"TOCC"_s);
    qvo.PrintText(u"STATO TAVOLI  (* = occ.)\r"_s);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        // A table whose TAVPRINC is 1 or more is read from the "_2" columns (PROGR_2,
        // ORAOCCUPAZ_2), and any other table from "_1". A null TAVPRINC counts as 0, so it reads
        // "_1".
        const QString own = NullToLng(rs.Field(u"TAVPRINC"_s), 0) >= 1 ? u"_2"_s : u"_1"_s;
        // A null or zero PROGR column marks the table as free.
        const bool occupied = NullToLng(rs.Field(u"PROGR"_s + own), 0) >= 1;
        QString name = NullToStr(rs.Field(u"POSIZIONE"_s), QString());
        // Only a null POSIZIONE falls back to the numeric CODICE. An empty but non-null name stays
        // empty.
        if (rs.Field(u"POSIZIONE"_s).isNull())
            name = QString::number(NullToLng(rs.Field(u"CODICE"_s), 0));
        // Occupied rows start with "*  " and end with the occupation time as "(hh:mm)". Free rows
        // start with six spaces instead.
        QString row = (occupied ? u"*  "_s : u"      "_s) + name;
        if (occupied)
            row += u"  ("_s +
                   fromOleDate(NullToDate(rs.Field(u"ORAOCCUPAZ"_s + own), 0)).toString(u"hh:mm"_s) + u")"_s;
        qvo.PrintText(row + u"\r"_s);
    }
    qvo.EndList();
    t.log(u" Apertura lista stato tavoli"_s);
    // The list is only opened on the terminal after EndList has closed the upload of "TOCC".
    Screen(t).showList(u"TOCC"_s);
}

// The cancelled choice: 255, or past the last table of a list longer than 254 rows.
qint32 tavoloAnnullato(const Turn &t)
{
    // Example: with 10 tables this gives 255, and with 300 tables it gives 301. Either way the
    // cancel value can never equal a real table index.
    return std::max(qint32(kTavoloAnnullato), t.ctx.dati.Tavoli.Count() + 1);
}

// A typed table code, optionally followed by a separator and a sub-account code.
qint32 typedTable(Turn &t, const QByteArray &s, const QByteArray &k, QString &sottoconto)
{
    QString code;
    bool separator = false;
    // Index 0 is skipped because it holds the touch code that chose the number field. Only keypad
    // scan codes add characters, and the loop stops at the shorter of the two arrays.
    for (qsizetype i = 1; i < s.size() && i < k.size(); ++i) {
        if (quint8(s[i]) != scan::Keypad)
            continue;
        const QChar c = QChar(char16_t(quint8(k[i])));
        // The first comma or full stop switches typing to the sub-account. Any later separator is
        // kept as part of the sub-account text.
        if (separator)
            sottoconto += c;
        else if (c != u',' && c != u'.')
            code += c;
        else
            separator = true;
    }
    // The confirm key's own character ends whichever text was being typed.
    (separator ? sottoconto : code).chop(1);
    // Example: typing 1, 2, comma, 3 and then the confirm key gives code "12" and sottoconto "3",
    // once the confirm character has been chopped.
    qint32 result = kTavoloNonTrovato;
    // A code that does not parse, or is negative, stays 0 (not found). A lookup below 0 is also
    // raised to 0, so nothing negative is ever returned from here.
    if (const qint32 codice = CLngDef(code, -1); codice > -1)
        result = std::max(indexOfCodice(t.ctx.dati.Tavoli, codice), qint32(kTavoloNonTrovato));
    if (result >= 1) {
        QString line = u" Selezionato tavolo "_s + code + u"/["_s + QString::number(result) + u"]"_s;
        if (!sottoconto.isEmpty())
            line += u" (sottoconto \""_s + sottoconto + u"\")"_s;
        t.log(line + u" digitandone il codice"_s);
    } else {
        t.log(u" Digitato codice tavolo inesistente o nullo ("_s + code + u")"_s);
    }
    // A confirm with no code typed counts as cancelled, not as not found, even though the log
    // above has already reported an empty code.
    return code.isEmpty() ? tavoloAnnullato(t) : result;
}

} // namespace

void EstraiTavolo(Turn &t, QString &sottoconto, qint32 &risultato)
{
    try {
        // Cleared first, so a return that is not understood, or a fault, leaves no earlier
        // sub-account behind.
        sottoconto.clear();
        const QByteArray s = GetScanCodes(t.ctx.qvo, t.tele);
        const QByteArray k = GetKeyCodes(t.ctx.qvo, t.tele);
        const bool understood = [&] {
            // No scan codes at all, or a first code that is not a touch, is treated as a cancel
            // rather than as an inconsistency.
            if (s.isEmpty() || quint8(s[0]) != scan::Touch) {
                risultato = tavoloAnnullato(t);
                t.log(u" Input da TouchPad o lista => Ignorato"_s);
                return true;
            }
            // Empty key codes are switched on as 0, which falls to the default and so is not
            // understood.
            switch (k.isEmpty() ? 0 : quint8(k[0])) {
            case touch::TableList: {
                // A pick without its row (or with row 0) must not pass for the status-list result.
                const qint32 riga = t.ctx.qvo.GetListSelection(t.tele);
                if (riga < 1)
                    return false;
                risultato = riga;
                // The closed-list test only chooses the log line. risultato keeps the row either
                // way, and the caller decides what a row past the list means.
                if (listaChiusa(risultato, t.ctx.dati.Tavoli.Count()))
                    t.log(u" Selezione tavolo da lista annullata"_s);
                else
                    t.log(u" Selezionato tavolo ["_s + QString::number(risultato) + u"] da lista"_s);
                return true;
            }
            case touch::TableNumber:
                // k is not empty here because k[0] matched. Its last key code decides the outcome:
                // confirm, one of the two cancel keys, or anything else, which is not understood.
                switch (quint8(k.back())) {
                case key::Confirm:
                    risultato = typedTable(t, s, k, sottoconto);
                    return true;
                case key::Cancel:
                case key::Cancel2:
                    risultato = tavoloAnnullato(t);
                    t.log(u" Selezione tavolo tramite digitazione codice annullata"_s);
                    return true;
                default:
                    return false;
                }
            case touch::TableStatus:
                statusList(t);
                risultato = kTavoloStatoTavoli;
                return true;
            default:
                return false;
            }
        }();
        // Returning here leaves risultato exactly as the caller set it and skips the split-table
        // default.
        if (!understood) {
            t.log(
                u" EstraiTavolo: incongruenza nei dati in ingresso (impossibile interpretare selezione tavolo)"_s);
            return;
        }
        // With split tables, an empty sub-account becomes "0" for every understood result,
        // including cancel and the status list.
        if (sottoconto.isEmpty() && t.ctx.dati.settings.TavoliFrazionati)
            sottoconto = u"0"_s;
    } catch (...) {
        t.ctx.errors.reportCurrentException(u"formMain.EstraiTavolo("_s + QString::number(t.terminal) +
                                            u")"_s);
    }
}

} // namespace quarvo
