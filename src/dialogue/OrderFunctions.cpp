// Order input: the function keys (prints, variations, description, sequence, cards,
// sub-accounts, separate bill, dish code) and the waiter's rights they check.
#include "dialogue/OrderWalk.h"

#include "common/DialogueState.h"
#include "common/Lookups.h"
#include "common/Macros.h"
#include "content/Dati.h"
#include "content/ListIds.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/SeparateBill.h"
#include "link/QvoDriver.h"
#include "session/CQvo.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace quarvo {

// Null when the waiter index is not valid. Every rights check below treats null as having no
// rights.
const TCameriere *OrderWalk::cameriere() const
{
    return d.Camerieri.Contains(s.waiterIndex()) ? &d.Camerieri(s.waiterIndex()) : nullptr;
}

// The state is set before the macro runs, so the answer the macro collects reaches the new state's
// handler.
void OrderWalk::startDialogue(qint32 state, qint32 macro)
{
    s.setStatoCor(state);
    qvo.CallMacro(macro);
    leave();
}

bool OrderWalk::mayPrint()
{
    // A missing waiter is refused in the same way as one without the StampRecConti right.
    if (cameriere() && cameriere()->StampRecConti)
        return true;
    log(u" Cameriere corrente non autorizzato a stampare conti => Operazione annullata"_s);
    Screen(t).notice(u"Operazione non consentita"_s,
                     u"Il cameriere corrente non è autorizzato a stampare conti."_s);
    return false;
}

bool OrderWalk::mayReadCard()
{
    // Card keys work if this terminal has a card reader or if typing the card code by hand is
    // allowed.
    if (s.hasCardReader() || d.settings.ManualCardCode)
        return true;
    log(u" CardReader non presente su questo palmare e ManualCardCode disattivato => Scancode ignorato"_s);
    return false;
}

bool OrderWalk::functionKey(quint8 key)
{
    // The first name whose special code equals the key wins. Example: if PR and PC share a key,
    // "PR" matches, and its branch then sees that PC has the same code and opens the "STPR" menu.
    static const QStringList kKeys{u"FUNZ"_s,  u"VAR"_s,    u"DESCR"_s,  u"PR"_s,     u"PC"_s,  u"RF"_s,
                                   u"SC"_s,    u"PRBT"_s,   u"PRBTSC"_s, u"RFBT"_s,   u"SEQ"_s, u"PCARD"_s,
                                   u"LCARD"_s, u"SOTTOC"_s, u"CSEP"_s,   u"CODICEP"_s};
    const auto &special = d.SpecialScanCodes;
    // A key that is not a special scan code at all returns here without scanning the names.
    if (!special.HasScanCode(key))
        return false;
    for (const QString &name : kKeys) {
        if (special.Value(name) != key)
            continue;
        log(u" Scancode "_s + QString::number(key) + u" = "_s + name);
        runFunction(name, key);
        return true;
    }
    return false;
}

void OrderWalk::runFunction(const QString &name, quint8 key)
{
    // A dish line counts as selected only if it lies within 1..numPiatti. VAR and DESCR need one.
    const bool selected = s.table().selectedLine() >= 1 && s.table().selectedLine() <= s.table().numPiatti();
    static const QHash<QString, std::pair<qint32, qint32>> kPrints{
        {u"RF"_s, {OS_STAMPARF, macro::STAMPARF}},
        {u"SC"_s, {OS_STAMPASC, macro::STAMPASC}},
        {u"PRBT"_s, {OS_STAMPAPRBT, macro::STAMPAPRBT}},
        {u"PRBTSC"_s, {OS_STAMPAPRBTSC, macro::STAMPAPRBTSC}},
        {u"RFBT"_s, {OS_STAMPARFBT, macro::STAMPARFBT}},
    };
    if (name == u"FUNZ"_s) {
        // FUNZ only sets the flag. The next list row then goes to menuFunzioni through listRow.
        funzioni = true;
    } else if (name == u"VAR"_s) {
        if (selected)
            varianti();
        else
            log(u" Nessun piatto selezionato => Scancode ignorato"_s);
    } else if (name == u"DESCR"_s) {
        if (!selected) {
            log(u" Nessun piatto selezionato => Scancode ignorato"_s);
            return;
        }
        s.setStatoCor(OS_CAMBIODESCR);
        qvo.CallMacro(macro::TASTIERA0);
        qvo.CallMacro(macro::TASTIERA1);
        // The selected line's current description is printed after the two keyboard macros.
        qvo.PrintText(s.table().piattiDesc(s.table().selectedLine()));
        leave();
    } else if (name == u"PR"_s) {
        if (!mayPrint())
            return;
        // A PR key that is also the PC key opens a menu that asks which of the two to print.
        if (d.SpecialScanCodes.Value(u"PC"_s) == key) {
            log(u" Apertura lista di selezione PR/PC"_s);
            s.setStatoCor(OS_STAMPAPRMENU);
            qvo.ShowList(u"STPR"_s, 1, QString());
            leave();
        } else {
            startDialogue(OS_STAMPAPR, macro::STAMPAPR);
        }
    } else if (name == u"PC"_s) {
        startDialogue(OS_STAMPAPC, macro::STAMPAPC);
    } else if (kPrints.contains(name)) {
        if (mayPrint())
            startDialogue(kPrints[name].first, kPrints[name].second);
    } else if (name == u"SEQ"_s) {
        startDialogue(OS_AVANZASEQUENZA, macro::AVANZASEQUENZA);
    } else if (name == u"PCARD"_s || name == u"LCARD"_s) {
        if (!mayReadCard())
            return;
        log(d.settings.ManualCardCode ? u" Acquisizione manuale codice card..."_s
                                      : u" Attivazione CardReader..."_s);
        // The card keys only change the state; unlike the other functions, no macro or leave()
        // follows.
        s.setStatoCor(name == u"PCARD"_s ? OS_PAGACARD : OS_LEGGICARD);
    } else if (name == u"SOTTOC"_s) {
        sottoconti();
    } else if (name == u"CSEP"_s) {
        if (!mayPrint())
            return;
        leave();
        // The table index is read before ChiudiTavolo and passed to AvviaContoSeparato. If the
        // close fails, the waiter goes back to the order screen.
        const qint32 tavolo = s.table().tableIndex();
        if (!s.ChiudiTavolo({.checkCards = true})) {
            TornaAgliOrdini(t);
            return;
        }
        AvviaContoSeparato(t, tavolo);
    } else {
        // CODICEP is the only name in kKeys that reaches this branch.
        s.setStatoCor(OS_CODICEPIATTO);
        qvo.InputField(9, qvo.ConvertText(u"CODICE PIATTO:"_s));
        leave();
    }
}

void OrderWalk::varianti()
{
    const qint32 piatto = s.table().piattiIndex(s.table().selectedLine());
    // An unknown dish gives category -1. The category must lie in 1..kMaxCategoryLists and have at
    // least one variation, otherwise the key is ignored.
    const qint32 cat = d.Piatti.Contains(piatto) ? d.IndiceCategoria(d.Piatti(piatto).Categoria) : -1;
    if (cat < 1 || cat > kMaxCategoryLists || d.Categorie(cat).NumVariazioni() == 0) {
        log(u" Nessuna variazione per la categoria del piatto selezionato => Scancode ignorato"_s);
        return;
    }
    qvo.ShowList(CategoryListId(u'V', cat), 1, QString());
    s.dialogue().showVariations(cat);
}

void OrderWalk::sottoconti()
{
    s.setStatoCor(OS_SOTTOCONTO);
    leave();
    // Without split tables the sub-account is typed on the keyboard. With them, a list is built.
    if (!d.settings.TavoliFrazionati) {
        qvo.CallMacro(macro::TASTIERA0);
        qvo.CallMacro(macro::TASTIERA1);
        return;
    }
    s.table().AggiornaListaSottocontiFrazionati();
    const qint32 n = s.table().numSottocontiFrazionati();
    log(u" Generata lista sottoconti ("_s + QString::number(n) +
        u") => Visualizzazione lista di selezione"_s);
    qvo.BeginRuntimeList(u"SCON"_s);
    qvo.PrintText(u"SOTTOCONTI\r"_s);
    // Row 1 is always "Conto Principale" and rows 2..n carry the names. Example: n = 3 gives the
    // main account and two named sub-accounts.
    for (qint32 k = 1; k <= n; ++k)
        qvo.PrintText((k == 1 ? u"Conto Principale"_s : s.table().sottocontiFrazionati(k)) + u"\r"_s);
    qvo.EndList();
    qvo.ShowList(u"SCON"_s, 1, QString());
}

} // namespace quarvo
