// Order input: rows chosen from the lists over the order screen (dishes, variations,
// categories, the function menu, tables, price lists).
#include "dialogue/OrderWalk.h"

#include "common/Conversions.h"
#include "common/Currency.h"
#include "common/DialogueState.h"
#include "common/KeyCodes.h"
#include "common/Lookups.h"
#include "common/Macros.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "content/ListIds.h"
#include "dialogue/Confirmations.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

void OrderWalk::listRow(quint8 key)
{
    // For an ordinary row the key code itself is the row number.
    qint32 row = key;
    if (key == key::RowExtended) {
        if (i + 2 >= sc.size() || i + 2 >= kc.size() || quint8(sc[i + 1]) != scan::RowExtension ||
            quint8(sc[i + 2]) != scan::RowExtension) {
            inconsistent(u"list entry senza numero di riga"_s);
            return;
        }
        // The two extension key codes are the low and high bytes of the row. Example: 44 and 1
        // give 44 + 256 = 300. i moves past them so the caller does not read them again.
        row = qint32(quint8(kc[i + 1])) + 256 * qint32(quint8(kc[i + 2]));
        i += 2;
    } else if (key == key::RowClosed) {
        log(u" Chiusa lista"_s);
        // Closing a list clears every pending list, so no later row is read against it.
        funzioni = tavoli = listini = false;
        categoria = -1;
        variazioni = -1;
        return;
    }
    // The flags are tested in a fixed order: function menu, table move, price list, variation,
    // category menu, dish. The one-shot flags are cleared before their handler runs, so a row is
    // only read once.
    if (funzioni) {
        funzioni = false;
        menuFunzioni(row);
    } else if (tavoli) {
        tavoli = false;
        spostaTavolo(row);
    } else if (listini) {
        listini = false;
        log(u" Menu listini -> Listino "_s + QString::number(row));
        if (row >= 1 && row <= 4)
            s.table().setListino(row);
        else
            inconsistent(u"listino fuori dai limiti"_s);
    } else if (variazioni >= 1 && d.Categorie.Contains(variazioni)) {
        const TCategoria &c = d.Categorie(variazioni);
        log(u" Variazione ["_s + QString::number(variazioni) + u"]["_s + QString::number(row) + u"]"_s);
        if (!c.Variazioni.Contains(row)) {
            inconsistent(u"list entry fuori dai limiti della lista"_s);
            return;
        }
        if (s.table().AggiungiPiatto(1, c.Variazioni(row), -1, QString(), -1, 0))
            redraw = true;
    } else if (categoria == 0) {
        const qint32 c = menuCategory(row);
        log(u" Categoria ["_s + QString::number(c) + u"]"_s);
        if (c < 1)
            inconsistent(u"list entry fuori dai limiti della lista"_s);
        else
            categoria = c;
    } else if (categoria >= 1 && d.Categorie.Contains(categoria)) {
        const TCategoria &c = d.Categorie(categoria);
        log(u" Piatto ["_s + QString::number(categoria) + u"]["_s + QString::number(row) + u"]"_s);
        if (!c.Piatti.Contains(row))
            inconsistent(u"list entry fuori dai limiti della lista"_s);
        else
            aggiungiPiatto(c.Piatti(row), 1);
    } else {
        inconsistent(u"list entry senza alcuna lista corrente specificata"_s);
    }
}

qint32 OrderWalk::menuCategory(qint32 row) const
{
    qint32 seen = 0;
    // Only categories with dishes, among the first kMaxCategoryLists, get a row. Example: if
    // category 1 is empty and categories 2 and 3 have dishes, row 1 gives 2, row 2 gives 3 and row
    // 3 gives -1.
    const qint32 last = std::min(d.Categorie.Count(), kMaxCategoryLists);
    for (qint32 c = 1; c <= last; ++c)
        if (d.Categorie(c).NumPiatti() > 0 && ++seen == row)
            return c;
    return -1;
}

void OrderWalk::menuFunzioni(qint32 row)
{
    switch (row) {
    case 1: {
        log(u" Menu funzioni -> Riepilogo Comande"_s);
        qvo.BeginRuntimeList(u"RIEP"_s);
        qvo.PrintText(u"RIEPILOGO COMANDE\r"_s);
        // The summary is split on CRLF and empty lines are dropped, so each list row is one
        // non-empty line.
        const QStringList lines = s.table().riepilogoComande().split(u"\r\n"_s, Qt::SkipEmptyParts);
        for (const QString &line : lines)
            qvo.PrintText(line + u"\r"_s);
        qvo.EndList();
        qvo.ShowList(u"RIEP"_s, 1, QString());
        return;
    }
    case 2:
        log(u" Menu funzioni -> Totale Conto"_s);
        Screen(t).notice(u"TOTALE CONTO"_s, FormatCurrency(s.table().totaleConto()));
        return;
    case 3:
        log(u" Menu funzioni -> Addebita a camera"_s);
        s.setStatoCor(OS_TRASFACAMERA1);
        leave();
        return;
    case 4:
        log(u" Menu funzioni -> Addebita a camera = tavolo"_s);
        cameraUgualeTavolo();
        return;
    case 5:
        log(u" Menu funzioni -> Libera tavolo"_s);
        if (!cameriere() || !cameriere()->LiberaTavolo) {
            log(u" Cameriere corrente non autorizzato a liberare tavoli => Operazione annullata"_s);
            Screen(t).notice(u"Operazione non consentita"_s,
                             u"Il cameriere corrente non è autorizzato a liberare tavoli."_s);
            return;
        }
        startDialogue(OS_LIBERATAVOLO, macro::LIBERATAVOLO);
        return;
    case 6:
        log(u" Menu funzioni -> Sposta tavolo"_s);
        // This only sets the flag. The next list row is taken as the destination table by
        // spostaTavolo.
        tavoli = true;
        return;
    case 7:
        log(u" Menu funzioni -> Marca tavolo"_s);
        t.ctx.hotelServer.MarkTable(d.Tavoli(s.table().tableIndex()).Codice);
        Screen(t).notice(u"CONFERMA"_s, u"Operazione effettuata."_s);
        return;
    case 8:
        log(u" Menu funzioni -> Chiudi conto card"_s);
        ChiudiTavoloConConto(t, {.tipoDoc = u"CC"_s, .cardBill = true});
        leave();
        return;
    default:
        inconsistent(u"list entry fuori dai limiti della lista"_s);
        return;
    }
}

void OrderWalk::cameraUgualeTavolo()
{
    // The table's own code is used as the room code. leave() runs only when the transfer succeeds.
    if (TrasferimentoACamera(t, d.Tavoli(s.table().tableIndex()).Codice, prefix + u" (RiceviOrdini)"_s))
        leave();
}

void OrderWalk::spostaTavolo(qint32 row)
{
    log(u" Menu tavoli -> Tavolo ["_s + QString::number(row) + u"]"_s);
    // Both the destination and the current table must exist, otherwise nothing is closed.
    if (!d.Tavoli.Contains(row) || !d.Tavoli.Contains(s.table().tableIndex())) {
        inconsistent(u"list entry fuori dai limiti della lista"_s);
        return;
    }
    // The source table is copied before the close, and its code and name are used after the close.
    const TTavolo from = d.Tavoli(s.table().tableIndex());
    const TTavolo &to = d.Tavoli(row);
    leave();
    // The table is closed before the host move. If the close fails, the waiter goes back to the
    // order screen and nothing is moved.
    if (!s.ChiudiTavolo({.checkCards = true})) {
        TornaAgliOrdini(t);
        return;
    }
    // The table menu is shown before the move. A failed move then covers it with a notice.
    TornaAlMenuTavoliDopoChiusura(t);
    try {
        t.ctx.hotelServer.MoveTable(from.Codice, to.Codice);
    } catch (const QvoError &e) {
        Screen(t).notice(u"ERRORE"_s, u"Impossibile spostare il tavolo: "_s + e.text);
        // The notice's own state: its answer leads back to the table menu and picks no table.
        s.setStatoCor(OS_TAVOLOERRATO);
        return;
    }
    t.ctx.log.AddLog(u" Spostato tavolo \""_s + from.Posizione + u"\" al tavolo \""_s + to.Posizione +
                     u"\" ("_s + (cameriere() ? cameriere()->Nominativo : QString()) + u")"_s);
    Screen(t).notice(u"OPERAZIONE RIUSCITA"_s, u"Spostamento effettuato."_s);
}

} // namespace quarvo
