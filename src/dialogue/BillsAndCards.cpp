/*
 * Validates a card read at a terminal and hands it to the part of the session that asked for it.
 * GotCardCode evaluates the card through ValutaCard, then logs and shows the outcome. Only for a
 * valid card does it call consegnaCard, which picks the target from the session's current state:
 * the table's paying card, an LCARD dish line, or the separate bill.
 */
#include "dialogue/BillsAndCards.h"

#include "common/Clock.h"
#include "common/DialogueState.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "session/CQvo.h"
#include "session/Cards.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

void consegnaCard(Turn &t, qint32 card)
{
    CQvo &s = t.s;
    switch (s.statoCor()) {
    case OS_PAGACARD:
        s.table().setCard(card);
        break;
    case OS_LEGGICARD: {
        const qint32 lcard = t.ctx.dati.IdxPiattoLCard;
        // When no LCARD dish is configured (index below 1 or outside Piatti), the card is logged
        // as not associated, yet GotCardCode still returns true.
        if (lcard < 1 || !t.ctx.dati.Piatti.Contains(lcard)) {
            t.log(u" Piatto LCARD non disponibile => Card "_s + QString::number(card) + u" non associata (!)"_s);
            break;
        }
        s.table().AggiungiPiatto(1, lcard, 0, QString(), card, 0);
        StampaOrdini(s, t.ctx.qvo, t.ctx.log, t.ctx.schermo);
        break;
    }
    case OS_CSEP_CARD:
        s.separateBill().setPaymentCard(card);
        break;
    default:
        t.log(u"WARNING: CQvo.statoCor incompatibile con lettura card code!"_s);
    }
}

} // namespace

bool GotCardCode(Turn &t, qint32 card, Currency importo)
{
    CardOutcome esito;
    try {
        esito = ValutaCard(t.ctx.hotelServer, card, importo, t.ctx.clock.now());
    } catch (const QvoError &e) {
        t.log(u" Card "_s + QString::number(card) + u" illeggibile ("_s + QString::number(e.number) + u" - "_s
              + e.text + u")"_s);
        Screen(t).notice(u"ATTENZIONE"_s, u"Impossibile leggere i dati della card!"_s);
        return false;
    }
    t.log(esito.log);
    Screen(t).messageBox(esito.stile, esito.titolo, esito.testo);
    if (esito.valida)
        consegnaCard(t, card);
    return esito.valida;
}

qint32 DecodeTransponder(const QByteArray &testo)
{
    return DecodeCardCode(QString::fromLatin1(testo));
}

} // namespace quarvo
