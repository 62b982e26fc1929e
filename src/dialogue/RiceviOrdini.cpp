#include "dialogue/RiceviOrdini.h"

#include "common/Conversions.h"
#include "common/Currency.h"
#include "common/DialogueState.h"
#include "common/KeyCodes.h"
#include "common/Lookups.h"
#include "common/Macros.h"
#include "common/QvoError.h"
#include "common/TouchCodes.h"
#include "content/Dati.h"
#include "content/ListIds.h"
#include "dialogue/Confirmations.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"
#include "link/Telegram.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

enum class StrokeAction { Tap, Plus, Minus, Remove, Quantity, Unknown };

StrokeAction strokeAction(quint8 kind, bool newLists)
{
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

// The walk over the pairs of one order telegram.
class OrderWalk
{
public:
    explicit OrderWalk(Turn &turn)
        : t(turn), s(turn.s), qvo(turn.ctx.qvo), d(turn.ctx.dati),
          prefix(u"["_s + QString::number(turn.terminal) + u"/-]"_s)
    {
    }

    void run(const QByteArray &telegram)
    {
        // The variation list shown after the VAR key is answered by this key string only.
        variazioni = std::exchange(s.smartVarCat, -1);
        sc = GetScanCodes(qvo, telegram);
        kc = GetKeyCodes(qvo, telegram);
        for (i = 0; i < sc.size() && i < kc.size() && !left; ++i)
            pair(quint8(sc[i]), quint8(kc[i]));
        if (left)
            return;
        finish();
    }

    // Redraw when needed and the order-screen keys again. What the session queued while no walk
    // drew it (the sub-account shown again after a failed send) is drawn as well.
    void finish()
    {
        if (redraw || !s.screenUpdate.isEmpty())
            StampaOrdini(s, qvo, t.ctx.log, t.ctx.schermo);
        Screen(t).takeOrders();
    }

private:
    void log(const QString &testo) const { t.ctx.log.AddDiskLog(prefix + u" (RiceviOrdini)"_s + testo); }
    void inconsistent(const QString &what) const
    {
        t.ctx.log.AddDiskLog(prefix + u" RiceviOrdini: incongruenza nei dati in ingresso ("_s + what +
                             u")"_s);
    }
    // Ends the walk: a step has put a dialogue of its own on the terminal.
    void leave() { left = true; }

    void pair(quint8 scan, quint8 key)
    {
        switch (scan) {
        case scan::SegmentFollows:
        case scan::ListChoice:
        case scan::RowExtension:
        case scan::Keypad:
            break;
        case scan::Stroke:
        case scan::Touch:
            // The waiter has left the variation list: later rows answer the lists opened since.
            variazioni = -1;
            [[fallthrough]];
        case scan::OrderRow:
            pendingMultiplier.clear();
            clearTyped();
            break;
        default:
            variazioni = -1;
            // Digits typed right before a dish key are its quantity.
            pendingMultiplier = digits;
            clearTyped();
        }
        switch (scan) {
        case scan::SegmentFollows:
        case scan::ListChoice:
        case scan::RowExtension:
            return;
        case scan::Stroke:
            stroke(key);
            return;
        case scan::Keypad:
            typed(key);
            return;
        case scan::Touch:
            touch(key);
            return;
        case scan::OrderRow:
            listRow(key);
            return;
        default:
            scancode(key);
        }
    }

    // --- typed numbers ---
    void clearTyped()
    {
        digits.clear();
        quantityPart.clear();
    }

    void typed(quint8 key)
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
            const long state = s.statoCor();
            if (state == OS_CODICEPIATTO || state == OS_PAGACARD || state == OS_LEGGICARD) {
                log(u" Acquisizione numero annullata"_s);
                s.setStatoCor(OS_TAVOLOAPERTO);
            }
            clearTyped();
        }
    }

    void applyNumber()
    {
        const long state = s.statoCor();
        const long n = CLngDef(digits, -1);
        if (n < 0) {
            if (state == OS_CODICEPIATTO || state == OS_PAGACARD || state == OS_LEGGICARD) {
                log(u" Acquisizione numero annullata"_s);
                s.setStatoCor(OS_TAVOLOAPERTO);
            }
            return;
        }
        redraw = true;
        if (state == OS_PAGACARD || state == OS_LEGGICARD) {
            log(u" Ricevuto codice card ("_s + QString::number(n) + u")"_s);
            bool valid = false;
            if (t.ctx.hooks.gotCardCode)
                valid = t.ctx.hooks.gotCardCode(t, n, Currency());
            else
                t.nonDisponibile(u"GotCardCode"_s);
            if (!valid)
                log(u" Card inesistente/non valida!"_s);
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
            s.changeSeqIndex = seqFieldLine;
            s.table().setPiattiSeq(seqFieldLine, n);
            seqFieldLine = -1;
        } else if (s.piattoSel > 0 && s.piattoSel <= s.table().numPiatti()) {
            log(u" Moltiplicatore x"_s + QString::number(n));
            s.table().setPiattiQuant(s.piattoSel, n);
        } else if (s.table().numPiatti() == 0) {
            const long coperto = IdxCopertoCorrente(t.ctx.clock, d.Coperto);
            if (coperto >= 1 && n >= 1) {
                log(u" Inserimento coperti automatici"_s);
                s.table().AggiungiPiatto(n, coperto, -1, QString(), -1, 0);
            }
        }
    }

    void codicePiatto(long code)
    {
        long quant = 1;
        if (!quantityPart.isEmpty()) {
            quant = std::max(CLngDef(quantityPart, 1), 1L);
            log(u" Moltiplicatore codice piatto = "_s + QString::number(quant));
        }
        const QString codice = QString::number(code);
        log(u" Ricevuto codice piatto ("_s + codice + u")"_s);
        const long index = d.IndicePiatto(code);
        if (index < 1) {
            log(u" Codice piatto "_s + codice + u" inesistente!"_s);
            Screen(t).notice(u"Operazione annullata"_s, u"Codice piatto "_s + codice + u" inesistente!"_s);
        } else if (d.Piatti(index).Menu) {
            log(u" Codice piatto "_s + codice + u" corrispondente a piatto menù ["_s +
                QString::number(index) + u"] => inserimento annullato"_s);
            Screen(t).notice(
                u"Operazione annullata"_s,
                u"Impossibile inserire un piatto menù attraverso la modalità a codici piatto!"_s);
        } else {
            s.table().AggiungiPiatto(quant, index, -1, QString(), -1, 0);
        }
    }

    // --- touch areas ---
    void touch(quint8 key)
    {
        const long rows = t.ctx.schermo.RigheOrdini;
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
                s.table().setPrimoVis(std::max(1L, s.table().primoVis() - rows));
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
            if (s.ChiudiTavolo(false, true, false, false)) {
                TornaAlMenuTavoliDopoChiusura(t);
                leave();
            }
            return;
        case touch::Canc:
            log(u" CANC"_s);
            startDialogue(OS_CANCELLAORDINI, macro::CANCELLAORDINI);
            return;
        case touch::ResetCard:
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
        const long row = long(key) - touch::FirstSequenceField;
        const long line = s.table().primoVis() + row;
        if (row < 0 || row >= rows || line > s.table().numPiatti()) {
            inconsistent(u"codice TouchArea senza ESI sconosciuto"_s);
            return;
        }
        log(u" Campo sequenza "_s + QString::number(row + 1) + u"° riga (piatto "_s + QString::number(line) +
            u"/"_s + QString::number(s.table().numPiatti()) + u")"_s);
        if (line <= s.table().numPiattiPrec()) {
            log(u" Campo sequenza di un piatto precedente => ignorato"_s);
            return;
        }
        seqFieldLine = line;
    }

    // --- strokes on dish rows ---
    void stroke(quint8 key)
    {
        const bool hasKind = i + 1 < sc.size() && i + 1 < kc.size();
        const quint8 kind = hasKind ? quint8(kc[++i]) : 0xFF;
        const long row = long(key) - touch::FirstDishRow;
        const long line = s.table().primoVis() + row;
        const StrokeAction action = strokeAction(kind, d.settings.NewLists);
        if (!hasKind || row < 0 || row >= t.ctx.schermo.RigheOrdini || line > s.table().numPiatti() ||
            action == StrokeAction::Unknown) {
            inconsistent(u"codice TouchArea con ESI sconosciuto"_s);
            return;
        }
        const bool earlier = line <= s.table().numPiattiPrec();
        switch (action) {
        case StrokeAction::Tap:
            if (earlier || s.table().piattiVar(line)) {
                log(u" Selezione su variazione o piatto precedente => ignorata"_s);
                return;
            }
            log(u" Selezione piatto"_s);
            s.piattoSel = line;
            break;
        case StrokeAction::Plus:
            if (earlier || s.table().piattiComponenteMenu(line)) {
                log(u" Strisciata aumento quantità su componente menu o piatto precedente => ignorata"_s);
                return;
            }
            log(u" Strisciata dx"_s);
            s.table().setPiattiQuant(line, s.table().piattiQuant(line) + 1);
            break;
        case StrokeAction::Minus:
            log(u" Strisciata decremento quantità"_s);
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
            s.piattoSel = line;
            qvo.InputField(9, qvo.ConvertText(u"QUANTITA':"_s));
            break;
        case StrokeAction::Unknown:
            return;
        }
        redraw = true;
    }

    // --- list rows ---
    void listRow(quint8 key)
    {
        long row = key;
        if (key == key::RowExtended) {
            if (i + 2 >= sc.size() || i + 2 >= kc.size() || quint8(sc[i + 1]) != scan::RowExtension ||
                quint8(sc[i + 2]) != scan::RowExtension) {
                inconsistent(u"list entry senza numero di riga"_s);
                return;
            }
            row = long(quint8(kc[i + 1])) + 256 * long(quint8(kc[i + 2]));
            i += 2;
        } else if (key == key::RowClosed) {
            log(u" Chiusa lista"_s);
            funzioni = tavoli = listini = false;
            categoria = -1;
            variazioni = -1;
            return;
        }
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
            const long c = menuCategory(row);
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

    // Row `row` of the MENU list: the categories that have a dish list, in order.
    long menuCategory(long row) const
    {
        long seen = 0;
        const long last = std::min(d.Categorie.Count(), kMaxCategoryLists);
        for (long c = 1; c <= last; ++c)
            if (d.Categorie(c).NumPiatti() > 0 && ++seen == row)
                return c;
        return -1;
    }

    void menuFunzioni(long row)
    {
        switch (row) {
        case 1: {
            log(u" Menu funzioni -> Riepilogo Comande"_s);
            qvo.BeginRuntimeList(u"RIEP"_s);
            qvo.PrintText(u"RIEPILOGO COMANDE\r"_s);
            const QStringList lines = s.table().riepilogoComande().split(u"\r\n"_s, Qt::SkipEmptyParts);
            for (const QString &line : lines)
                qvo.PrintText(line + u"\r"_s);
            qvo.EndList();
            qvo.ShowList(u"RIEP"_s, 1, 0, QString());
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
            tavoli = true;
            return;
        case 7:
            log(u" Menu funzioni -> Marca tavolo"_s);
            t.ctx.hotelServer.MarkTable(d.Tavoli(s.tavoloCor).Codice);
            Screen(t).notice(u"CONFERMA"_s, u"Operazione effettuata."_s);
            return;
        case 8:
            log(u" Menu funzioni -> Chiudi conto card"_s);
            ChiudiTavoloConConto(t, u"CC"_s, true, true, false);
            leave();
            return;
        default:
            inconsistent(u"list entry fuori dai limiti della lista"_s);
            return;
        }
    }

    void cameraUgualeTavolo()
    {
        if (TrasferimentoACamera(t, d.Tavoli(s.tavoloCor).Codice, prefix + u" (RiceviOrdini)"_s))
            leave();
    }

    void spostaTavolo(long row)
    {
        log(u" Menu tavoli -> Tavolo ["_s + QString::number(row) + u"]"_s);
        if (!d.Tavoli.Contains(row) || !d.Tavoli.Contains(s.tavoloCor)) {
            inconsistent(u"list entry fuori dai limiti della lista"_s);
            return;
        }
        const TTavolo from = d.Tavoli(s.tavoloCor);
        const TTavolo &to = d.Tavoli(row);
        leave();
        if (!s.ChiudiTavolo(false, true, false, false)) {
            TornaAgliOrdini(t);
            return;
        }
        TornaAlMenuTavoliDopoChiusura(t);
        try {
            t.ctx.hotelServer.MoveTable(from.Codice, to.Codice, 0, QString());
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

    // --- keys ---
    const TCameriere *cameriere() const
    {
        return d.Camerieri.Contains(s.cameriereCor) ? &d.Camerieri(s.cameriereCor) : nullptr;
    }

    void startDialogue(long state, long macro)
    {
        s.setStatoCor(state);
        qvo.CallMacro(macro);
        leave();
    }

    bool mayPrint()
    {
        if (cameriere() && cameriere()->StampRecConti)
            return true;
        log(u" Cameriere corrente non autorizzato a stampare conti => Operazione annullata"_s);
        Screen(t).notice(u"Operazione non consentita"_s,
                         u"Il cameriere corrente non è autorizzato a stampare conti."_s);
        return false;
    }

    bool mayReadCard()
    {
        if (s.CardReader || d.settings.ManualCardCode)
            return true;
        log(u" CardReader non presente su questo palmare e ManualCardCode disattivato => Scancode ignorato"_s);
        return false;
    }

    // The function keys in the order they are recognised: a scancode shared by two keys (PR and
    // PC) is the first one's.
    bool functionKey(quint8 key)
    {
        static const QStringList kKeys{
            u"FUNZ"_s,   u"VAR"_s,  u"DESCR"_s, u"PR"_s,    u"PC"_s,    u"RF"_s,     u"SC"_s,   u"PRBT"_s,
            u"PRBTSC"_s, u"RFBT"_s, u"SEQ"_s,   u"PCARD"_s, u"LCARD"_s, u"SOTTOC"_s, u"CSEP"_s, u"CODICEP"_s};
        const auto &special = d.SpecialScanCodes;
        for (const QString &name : kKeys) {
            if (special.Value(name) != key)
                continue;
            log(u" Scancode "_s + QString::number(key) + u" = "_s + name);
            runFunction(name, key);
            return true;
        }
        return false;
    }

    void runFunction(const QString &name, quint8 key)
    {
        const bool selected = s.piattoSel >= 1 && s.piattoSel <= s.table().numPiatti();
        static const QHash<QString, std::pair<long, long>> kPrints{
            {u"RF"_s, {OS_STAMPARF, macro::STAMPARF}},
            {u"SC"_s, {OS_STAMPASC, macro::STAMPASC}},
            {u"PRBT"_s, {OS_STAMPAPRBT, macro::STAMPAPRBT}},
            {u"PRBTSC"_s, {OS_STAMPAPRBTSC, macro::STAMPAPRBTSC}},
            {u"RFBT"_s, {OS_STAMPARFBT, macro::STAMPARFBT}},
        };
        if (name == u"FUNZ"_s) {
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
            qvo.PrintText(s.table().piattiDesc(s.piattoSel));
            leave();
        } else if (name == u"PR"_s) {
            if (!mayPrint())
                return;
            if (d.SpecialScanCodes.Value(u"PC"_s) == key) {
                log(u" Apertura lista di selezione PR/PC"_s);
                s.setStatoCor(OS_STAMPAPRMENU);
                qvo.ShowList(u"STPR"_s, 1, 0, QString());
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
            s.setStatoCor(name == u"PCARD"_s ? OS_PAGACARD : OS_LEGGICARD);
        } else if (name == u"SOTTOC"_s) {
            sottoconti();
        } else if (name == u"CSEP"_s) {
            if (!mayPrint())
                return;
            leave();
            const long tavolo = s.tavoloCor;
            if (!s.ChiudiTavolo(false, true, false, false)) {
                TornaAgliOrdini(t);
                return;
            }
            if (t.ctx.hooks.contoSeparato) {
                t.ctx.hooks.contoSeparato(t, tavolo);
            } else {
                t.nonDisponibile(u"ContoSeparato"_s);
                TornaAlMenuTavoliDopoChiusura(t);
            }
        } else {
            s.setStatoCor(OS_CODICEPIATTO);
            qvo.InputField(9, qvo.ConvertText(u"CODICE PIATTO:"_s));
            leave();
        }
    }

    void varianti()
    {
        const long piatto = s.table().piattiIndex(s.piattoSel);
        const long cat = d.Piatti.Contains(piatto) ? d.IndiceCategoria(d.Piatti(piatto).Categoria) : -1;
        if (cat < 1 || cat > kMaxCategoryLists || d.Categorie(cat).NumVariazioni() == 0) {
            log(u" Nessuna variazione per la categoria del piatto selezionato => Scancode ignorato"_s);
            return;
        }
        qvo.ShowList(CategoryListId(u'V', cat), 1, 0, QString());
        s.smartVarCat = cat;
    }

    void sottoconti()
    {
        s.setStatoCor(OS_SOTTOCONTO);
        leave();
        if (!d.settings.TavoliFrazionati) {
            qvo.CallMacro(macro::TASTIERA0);
            qvo.CallMacro(macro::TASTIERA1);
            return;
        }
        s.table().AggiornaListaSottocontiFrazionati();
        const long n = s.table().numSottocontiFrazionati();
        log(u" Generata lista sottoconti ("_s + QString::number(n) +
            u") => Visualizzazione lista di selezione"_s);
        qvo.BeginRuntimeList(u"SCON"_s);
        qvo.PrintText(u"SOTTOCONTI\r"_s);
        for (long k = 1; k <= n; ++k)
            qvo.PrintText((k == 1 ? u"Conto Principale"_s : s.table().sottocontiFrazionati(k)) + u"\r"_s);
        qvo.EndList();
        qvo.ShowList(u"SCON"_s, 1, 0, QString());
    }

    void scancode(quint8 key)
    {
        const long multiplier = std::max(CLngDef(pendingMultiplier, 1), 1L);
        pendingMultiplier.clear();
        if (!ScanCodeTable::InRange(key)) {
            inconsistent(u"scancode fuori dai limiti"_s);
            return;
        }
        if (functionKey(key))
            return;
        const long entry = d.ScanCodes(key);
        if (entry < 0 && d.Categorie.Contains(-entry)) {
            log(u" Scancode ["_s + QString::number(key) + u"] = Categoria ["_s + QString::number(-entry) +
                u"]"_s);
            categoria = -entry;
        } else if (entry > 0 && d.Piatti.Contains(entry)) {
            log(u" Scancode ["_s + QString::number(key) + u"] = Articolo ["_s + QString::number(entry) +
                u"]"_s);
            aggiungiPiatto(entry, multiplier);
        } else {
            log(u" Scancode ["_s + QString::number(key) + u"] non assegnato => ignorato"_s);
        }
    }

    // Adds dish `index`; a menu dish then asks its pools, filling the single-choice ones at once.
    void aggiungiPiatto(long index, long quant)
    {
        if (!s.table().AggiungiPiatto(quant, index, -1, QString(), -1, 0))
            return;
        redraw = true;
        if (!d.Piatti(index).Menu)
            return;
        s.table().AccodaPoolMenu(s.piattoSel);
        s.setStatoCor(OS_PIATTOMENU);
        leave();
        ProseguiPoolMenu(t);
    }

    Turn &t;
    CQvo &s;
    QvoDriver &qvo;
    const Dati &d;
    const QString prefix;
    QByteArray sc;
    QByteArray kc;
    qsizetype i = 0;
    bool left = false;
    bool redraw = false;
    bool funzioni = false;
    bool tavoli = false;
    bool listini = false;
    long categoria = -1;
    long variazioni = -1; // category whose variation list the rows answer, -1 none
    bool curSeqField = false;
    long seqFieldLine = -1;
    QString digits;
    QString quantityPart;
    QString pendingMultiplier;
};

} // namespace

void RiceviOrdini(Turn &t)
{
    const QString prefix = u"["_s + QString::number(t.terminal) + u"/-] (RiceviOrdini)"_s;
    if (isMsgBoxAnswer(t.tele)) {
        // A box shown over the order screen was closed: its answer is no key press.
        t.ctx.log.AddDiskLog(prefix + u" Risposta a MsgBox sulla schermata ordini => Nessuna azione"_s);
        OrderWalk(t).finish();
        return;
    }
    QByteArray telegram = t.tele;
    if (!telegram.isEmpty() && quint8(telegram.back()) == scan::SegmentFollows) {
        if (t.s.pendingListSel.isEmpty()) {
            t.s.pendingListSel = QString::fromLatin1(telegram);
            t.ctx.log.AddDiskLog(
                prefix + u" Segmento iniziale di selezione multipla: accodato telegramma in attesa di "
                         u"segmento finale"_s);
        } else {
            t.s.pendingListSel += QString::fromLatin1(telegram.mid(4));
            t.ctx.log.AddDiskLog(
                prefix + u" Segmento intermedio di selezione multipla: accodato telegramma in attesa di "
                         u"segmento finale"_s);
        }
        Screen(t).goAhead();
        return;
    }
    if (!t.s.pendingListSel.isEmpty()) {
        telegram = t.s.pendingListSel.toLatin1() + telegram.mid(4);
        t.s.pendingListSel.clear();
        t.ctx.log.AddDiskLog(prefix + u" Segmento finale di selezione multipla"_s);
    }
    OrderWalk(t).run(telegram);
}

} // namespace quarvo
