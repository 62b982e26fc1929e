// Order input: numbers typed on the keypad (quantities, sequences, dish and card codes).
#include "dialogue/OrderWalk.h"

#include "common/Conversions.h"
#include "common/Currency.h"
#include "common/DialogueState.h"
#include "common/KeyCodes.h"
#include "common/Lookups.h"
#include "content/Dati.h"
#include "dialogue/BillsAndCards.h"
#include "dialogue/Screen.h"
#include "session/CQvo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

// Empties both the digit buffer and the quantity prefix. The walk calls it before each non-keypad
// pair, and it also runs after every confirm or cancel, so a number never spans unrelated keys.
void OrderWalk::clearTyped()
{
    digits.clear();
    quantityPart.clear();
}

// Keypad pairs build a number one key at a time: digits are appended, Confirm applies the number
// and Cancel drops it. Any other key code is ignored.
void OrderWalk::typed(quint8 key)
{
    if (key >= '0' && key <= '9') {
        digits += QChar(char16_t(key));
    } else if ((key == ',' || key == '.') && s.statoCor() == OS_CODICEPIATTO && quantityPart.isEmpty()) {
        quantityPart = digits;
        digits.clear();
    } else if (key == key::Confirm) {
        applyNumber();
        clearTyped();
    } else if (key == key::Cancel || key == key::Cancel2) {
        const qint32 state = s.statoCor();
        // Cancelling one of the three code-entry states returns to the plain order screen; in any
        // other state only the typed text is dropped.
        if (state == OS_CODICEPIATTO || state == OS_PAGACARD || state == OS_LEGGICARD) {
            log(u" Acquisizione numero annullata"_s);
            s.setStatoCor(OS_TAVOLOAPERTO);
        }
        clearTyped();
    }
}

void OrderWalk::applyNumber()
{
    const qint32 state = s.statoCor();
    const qint32 n = CLngDef(digits, -1);
    // A negative result, including the -1 fallback given to CLngDef, counts as no number. It
    // behaves like Cancel.
    if (n < 0) {
        if (state == OS_CODICEPIATTO || state == OS_PAGACARD || state == OS_LEGGICARD) {
            log(u" Acquisizione numero annullata"_s);
            s.setStatoCor(OS_TAVOLOAPERTO);
        }
        return;
    }
    redraw = true;
    // The meaning of the number is chosen in this order: card code, dish code, sequence header
    // field, a row's sequence field, quantity of the selected line, and then covers of an empty
    // table.
    if (state == OS_PAGACARD || state == OS_LEGGICARD) {
        log(u" Ricevuto codice card ("_s + QString::number(n) + u")"_s);
        if (!GotCardCode(t, n, Currency()))
            log(u" Card inesistente/non valida!"_s);
        // A card that GotCardCode rejects is only logged; the state returns to the order screen
        // either way.
        s.setStatoCor(OS_TAVOLOAPERTO);
    } else if (state == OS_CODICEPIATTO) {
        codicePiatto(n);
        s.setStatoCor(OS_TAVOLOAPERTO);
    } else if (curSeqField) {
        log(u" CurSeq = "_s + QString::number(n));
        s.table().setCurSeq(n);
        curSeqField = false;
    } else if (seqFieldLine >= 1) {
        log(u" Sequenza piatto "_s + QString::number(seqFieldLine) + u" = "_s + QString::number(n));
        s.table().setPiattiSeq(seqFieldLine, n);
        seqFieldLine = -1;
    } else if (s.table().selectedLine() > 0 && s.table().selectedLine() <= s.table().numPiatti()) {
        log(u" Moltiplicatore x"_s + QString::number(n));
        s.table().setPiattiQuant(s.table().selectedLine(), n);
    } else if (s.table().numPiatti() == 0) {
        const qint32 coperto = IdxCopertoCorrente(t.ctx.clock, d.Coperto);
        // Nothing is added when no cover dish applies at this hour or the number is 0.
        if (coperto >= 1 && n >= 1) {
            log(u" Inserimento coperti automatici"_s);
            s.table().AggiungiPiatto(n, coperto, -1, QString(), -1, 0);
        }
    }
}

void OrderWalk::codicePiatto(qint32 code)
{
    qint32 quant = 1;
    if (!quantityPart.isEmpty()) {
        // A prefix that parses below 1 is raised to 1, so "0,15" still adds one of dish 15.
        quant = std::max(CLngDef(quantityPart, 1), 1);
        log(u" Moltiplicatore codice piatto = "_s + QString::number(quant));
    }
    const QString codice = QString::number(code);
    log(u" Ricevuto codice piatto ("_s + codice + u")"_s);
    const qint32 index = d.IndicePiatto(code);
    if (index < 1) {
        log(u" Codice piatto "_s + codice + u" inesistente!"_s);
        Screen(t).notice(u"Operazione annullata"_s, u"Codice piatto "_s + codice + u" inesistente!"_s);
    } else if (d.Piatti(index).Menu) {
        log(u" Codice piatto "_s + codice + u" corrispondente a piatto menù ["_s + QString::number(index) +
            u"] => inserimento annullato"_s);
        Screen(t).notice(u"Operazione annullata"_s,
                         u"Impossibile inserire un piatto menù attraverso la modalità a codici piatto!"_s);
    } else {
        s.table().AggiungiPiatto(quant, index, -1, QString(), -1, 0);
    }
}

} // namespace quarvo
