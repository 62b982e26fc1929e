// Order input: the touch areas of the order screen and the strokes on its dish rows.
#include "dialogue/OrderWalk.h"

#include "common/DialogueState.h"
#include "common/Macros.h"
#include "common/TouchCodes.h"
#include "content/Dati.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "link/QvoDriver.h"
#include "session/CQvo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// What a stroke on a dish row does. The NewLists setting changes which kind code maps to which
// action.
enum class StrokeAction { Tap, Plus, Minus, Remove, Quantity, Unknown };

StrokeAction strokeAction(quint8 kind, bool newLists)
{
    // Kind 0 is always a tap. With NewLists, kinds 1 to 4 run in reverse order (1 Quantity to 4
    // Plus). Any other value, including the 0xFF that stroke uses when no kind follows, is
    // Unknown.
    switch (kind) {
    case 0:
        return StrokeAction::Tap;
    case 1:
        return newLists ? StrokeAction::Quantity : StrokeAction::Plus;
    case 2:
        return newLists ? StrokeAction::Remove : StrokeAction::Minus;
    case 3:
        return newLists ? StrokeAction::Minus : StrokeAction::Remove;
    case 4:
        return newLists ? StrokeAction::Plus : StrokeAction::Quantity;
    default:
        return StrokeAction::Unknown;
    }
}

} // namespace

// Some touch areas act at once: scroll, OK, CANC, reset card. Others arm a later step: the
// Sequence area and the row sequence fields wait for the next confirmed number, while Menu and
// List set fields that later list rows read.
void OrderWalk::touch(quint8 key)
{
    const qint32 rows = t.ctx.schermo.RigheOrdini;
    switch (key) {
    case touch::ScrollDown:
        log(u" ScrollDown"_s);
        if (s.table().primoVis() + rows <= s.table().numPiatti())
            s.table().setPrimoVis(s.table().primoVis() + rows);
        redraw = true;
        return;
    case touch::ScrollUp:
        log(u" ScrollUp"_s);
        if (s.table().numPiatti() >= 1 && s.table().primoVis() > 1)
            s.table().setPrimoVis(std::max(1, s.table().primoVis() - rows));
        redraw = true;
        return;
    case touch::Sequence:
        log(u" CURSEQ"_s);
        curSeqField = true;
        return;
    case touch::Menu:
        log(u" MENU"_s);
        categoria = 0;
        return;
    case touch::Ok:
        log(u" OK"_s);
        // Only a successful close, with cards checked, returns to the table menu and ends the
        // walk; otherwise the order screen stays.
        if (s.ChiudiTavolo({.checkCards = true})) {
            TornaAlMenuTavoliDopoChiusura(t);
            leave();
        }
        return;
    case touch::Canc:
        log(u" CANC"_s);
        startDialogue(OS_CANCELLAORDINI, macro::CANCELLAORDINI);
        return;
    case touch::ResetCard:
        // A card of -1 means the table has none, and then nothing is started.
        if (s.table().card() != -1) {
            log(u" RESETCARD"_s);
            startDialogue(OS_RESETCARD, macro::RESETCARD);
        } else {
            log(u" RESETCARD (nessuna card attiva => ignorato)"_s);
        }
        return;
    case touch::List:
        log(u" LIST"_s);
        listini = true;
        return;
    default:
        break;
    }
    const qint32 row = qint32(key) - touch::FirstSequenceField;
    const qint32 line = s.table().primoVis() + row;
    if (row < 0 || row >= rows || line > s.table().numPiatti()) {
        inconsistent(u"codice TouchArea senza ESI sconosciuto"_s);
        return;
    }
    log(u" Campo sequenza "_s + QString::number(row + 1) + u"° riga (piatto "_s + QString::number(line) +
        u"/"_s + QString::number(s.table().numPiatti()) + u")"_s);
    // Lines up to numPiattiPrec were ordered earlier, and their sequence is not changed here.
    if (line <= s.table().numPiattiPrec()) {
        log(u" Campo sequenza di un piatto precedente => ignorato"_s);
        return;
    }
    // The line waits for the next confirmed number, which applyNumber writes as its sequence.
    seqFieldLine = line;
}

void OrderWalk::stroke(quint8 key)
{
    // A stroke spans two pairs: the row comes in this pair and its kind in the next key code,
    // which is consumed by advancing the walk's index i.
    const bool hasKind = i + 1 < sc.size() && i + 1 < kc.size();
    const quint8 kind = hasKind ? quint8(kc[++i]) : 0xFF;
    const qint32 row = qint32(key) - touch::FirstDishRow;
    const qint32 line = s.table().primoVis() + row;
    const StrokeAction action = strokeAction(kind, d.settings.NewLists);
    if (!hasKind || row < 0 || row >= t.ctx.schermo.RigheOrdini || line > s.table().numPiatti() ||
        action == StrokeAction::Unknown) {
        inconsistent(u"codice TouchArea con ESI sconosciuto"_s);
        return;
    }
    // Lines up to numPiattiPrec come from earlier orders, and most actions refuse them.
    const bool earlier = line <= s.table().numPiattiPrec();
    switch (action) {
    case StrokeAction::Tap:
        // A tap selects a line for a later typed quantity. Variation lines and earlier lines
        // cannot be selected.
        if (earlier || s.table().piattiVar(line)) {
            log(u" Selezione su variazione o piatto precedente => ignorata"_s);
            return;
        }
        log(u" Selezione piatto"_s);
        s.table().selectLine(line);
        break;
    case StrokeAction::Plus:
        if (earlier || s.table().piattiComponenteMenu(line)) {
            log(u" Strisciata aumento quantità su componente menu o piatto precedente => ignorata"_s);
            return;
        }
        log(u" Strisciata dx"_s);
        // Adds one portion; menu components and earlier lines are left alone.
        s.table().setPiattiQuant(line, s.table().piattiQuant(line) + 1);
        break;
    case StrokeAction::Minus:
        log(u" Strisciata decremento quantità"_s);
        // On a new line Minus subtracts one. On an earlier line it becomes a reversal of one
        // portion, allowed only to a waiter with ModQuantita and refused for a dish line with no
        // portions left.
        if (!earlier) {
            s.table().setPiattiQuant(line, s.table().piattiQuant(line) - 1);
        } else if (cameriere() && cameriere()->ModQuantita) {
            if (!s.table().piattiVar(line) && s.table().piattiQuant(line) < 1) {
                log(u" Piatto precedente senza porzioni residue => Storno rifiutato"_s);
                Screen(t).notice(u"Operazione non consentita"_s,
                                 u"Tutte le porzioni del piatto sono già state stornate."_s);
                return;
            }
            s.table().StornoPiattoPrecedente(line, 1);
        } else {
            log(u" Cameriere corrente non autorizzato a modificare piatti precedenti => Operazione annullata"_s);
            Screen(t).notice(
                u"Operazione non consentita"_s,
                u"Il cameriere corrente non è autorizzato a modificare piatti precedentemente inseriti."_s);
            return;
        }
        break;
    case StrokeAction::Remove:
        // Removal is refused only for a variation on an earlier line; earlier dish lines can be
        // removed.
        if (earlier && s.table().piattiVar(line)) {
            log(u" Strisciata rimozione su variazione piatto precedente => ignorata"_s);
            return;
        }
        log(u" Strisciata rimozione"_s);
        s.table().RimuoviPiatto(line);
        break;
    case StrokeAction::Quantity:
        if (earlier || s.table().piattiComponenteMenu(line)) {
            log(u" Strisciata modifica quantità su componente menu o piatto precedente => ignorata"_s);
            return;
        }
        log(u" Strisciata modifica quantità"_s);
        // The line is selected first, so the number entered in the field applies to it through
        // applyNumber.
        s.table().selectLine(line);
        qvo.InputField(9, qvo.ConvertText(u"QUANTITA':"_s));
        break;
    case StrokeAction::Unknown:
        return;
    }
    // Every applied action marks the lines for redrawing when the walk finishes.
    redraw = true;
}

} // namespace quarvo
