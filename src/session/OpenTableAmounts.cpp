// Amounts of the open table: the bill total, the order summary and the card credit checks.
#include "session/OpenTable.h"

#include "common/NullSafe.h"
#include "session/CQvo.h"
#include "session/CardCredit.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
// An amount increased by the table's service charge unless the dish is exempt.
double conServizio(double importo, const QVariant &noServizio, double servizio)
{
    // Only the exact text "S" in NOSERVIZIO exempts a dish, and a null field reads as "", so it is
    // charged. Servizio is a fraction: 10.00 with Servizio 0.1 gives 11.00, and with "S" it stays
    // 10.00.
    return NullToStr(noServizio, QString()) == u"S"_s ? importo : importo * (1.0 + servizio);
}
} // namespace

// Stored lines are priced by the host's TableAmounts, which gets `forzaListino` as given (0
// included). Current lines are priced here, one DishPrice query each, at `listinoConto`.
Currency OpenTable::totaleConto(qint32 forzaListino) const
{
    const qint32 listinoConto = forzaListino != 0 ? forzaListino : listino();
    const TTavolo &t = tavolo();
    // In split-table mode only the shown sub-account's stored amounts are asked for; otherwise the
    // whole table's.
    const std::optional<QString> sottoconto =
        ctx.dati.settings.TavoliFrazionati ? std::optional<QString>(p_sottoconto) : std::nullopt;
    Currency totale;
    RecordSet rs = p_hServer.TableAmounts(t.Codice, forzaListino, sottoconto);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        totale = totale + Currency::fromDouble(conServizio(NullToDbl(rs.Field(u"IMPORTO"_s), 0),
                                                           rs.Field(u"NOSERVIZIO"_s), t.Servizio));

    // Only current lines are priced here. Markers and lines whose dish is unknown are skipped, and
    // a dish with no price row adds nothing.
    for (qint32 i = p_numPiattiPrec + 1; i <= numPiatti(); ++i) {
        const TRigaPiatto &r = linea(i);
        const qint32 idx = indicePiatto(r);
        if (isMarker(r) || idx < 1)
            continue;
        RecordSet prezzo = p_hServer.DishPrice(listinoConto, ctx.dati.Piatti(idx).Codice);
        prezzo.MoveFirst();
        if (prezzo.Eof())
            continue;
        // Price 4.50 × Quant 3 gives 13.50, which becomes 14.85 with a 0.1 service charge.
        const double importo = NullToDbl(prezzo.Field(u"PREZZO"_s), 0) * double(r.Quant);
        totale =
            totale + Currency::fromDouble(conServizio(importo, prezzo.Field(u"NOSERVIZIO"_s), t.Servizio));
    }
    return totale;
}

QString OpenTable::riepilogoComande() const
{
    // Counts keyed by category code. Only the main dishes' portions count: variations, zero or
    // negative quantities, lines carrying a TCode, markers and unknown dishes are left out.
    QMap<qint32, qint32> perCategoria;
    for (qint32 i = p_numPiattiPrec + 1; i <= numPiatti(); ++i) {
        const TRigaPiatto &r = linea(i);
        const qint32 idx = indicePiatto(r);
        if (r.Variazione || r.Quant <= 0 || r.TCode != -1 || isMarker(r) || idx < 1)
            continue;
        perCategoria[ctx.dati.Piatti(idx).Categoria] += r.Quant;
    }
    QString testo;
    // The text follows the order of Categorie, not of the map. A category with no portions is
    // omitted, and a code missing from Categorie is never printed.
    for (const TCategoria &c : ctx.dati.Categorie) {
        const qint32 n = perCategoria.value(c.Codice);
        if (n > 0)
            testo += c.Categoria + u": "_s + QString::number(n) + u"\r\n"_s;
    }
    return testo;
}

bool OpenTable::cardsCoverBill(QString &cardRifiutata)
{
    // A card set on the table takes precedence, and LCARD markers are then not looked at.
    return p_card > -1 ? controlloA() : controlloB(cardRifiutata);
}

bool OpenTable::controlloA()
{
    const QString card = QString::number(p_card);
    logDettaglio(u" Controllo capienza card "_s + card + u" (PCARD)"_s);
    RecordSet rs = p_hServer.CardLimits(p_card);
    rs.MoveFirst();
    // No limits record for the card refuses it.
    if (rs.Eof())
        return false;
    const CardRecord tessera = CardRecord::From(rs);
    const qint32 listinoCard = NullToLng(rs.Field(u"LISTINO"_s), 0);
    // The card's price list is used when it is 1..4, else 0, which prices at the table's own. Bill
    // 50 with SCONTO 10 gives 45; with ADDEBITOMIN 60 the charge is 60.
    const double conto = totaleConto(listinoCard >= 1 && listinoCard <= 4 ? listinoCard : 0).toDouble();
    const double scontato = conto * (1.0 - NullToDbl(rs.Field(u"SCONTO"_s), 0) / 100.0);
    const double addebito = qMax(scontato, NullToDbl(rs.Field(u"ADDEBITOMIN"_s), 0));
    return Disponibilita(tessera) >= addebito;
}

bool OpenTable::controlloB(QString &cardRifiutata)
{
    // New lines per card named by an LCARD marker, in the order the cards first appear.
    QList<qint32> carte;
    QMap<qint32, QList<qint32>> righePerCard;
    qint32 cardCorrente = -1;
    // An LCARD marker makes its TCode the current card, and each following non-marker line is
    // attributed to it until the next LCARD. Lines before the first one, or after a marker with
    // TCode -1, belong to no card.
    for (qint32 i = p_numPiattiPrec + 1; i <= numPiatti(); ++i) {
        const TRigaPiatto &r = linea(i);
        if (r.IdxPiatto == ctx.dati.IdxPiattoLCard && r.IdxPiatto >= 1) {
            cardCorrente = r.TCode;
            if (cardCorrente != -1 && !carte.contains(cardCorrente))
                carte.append(cardCorrente);
        } else if (cardCorrente != -1 && !isMarker(r)) {
            righePerCard[cardCorrente].append(i);
        }
    }
    const TTavolo &t = tavolo();
    for (qint32 c : carte) {
        const QString card = QString::number(c);
        RecordSet tariffa = p_hServer.CardPriceTerms(c);
        tariffa.MoveFirst();
        const qint32 listinoCard = NullToLng(tariffa.Field(u"LISTINO"_s), 0);
        // Without a price list 1..4 for the card, the table's own is used.
        const qint32 listinoUsato = listinoCard >= 1 && listinoCard <= 4 ? listinoCard : listino();
        const double sconto = NullToDbl(tariffa.Field(u"SCONTO"_s), 0);
        double nuovi = 0;
        for (qint32 i : righePerCard.value(c)) {
            const qint32 idx = indicePiatto(linea(i));
            if (idx < 1)
                continue;
            RecordSet prezzo = p_hServer.DishPrice(listinoUsato, ctx.dati.Piatti(idx).Codice);
            prezzo.MoveFirst();
            if (prezzo.Eof())
                continue;
            const double importo = NullToDbl(prezzo.Field(u"PREZZO"_s), 0) * double(linea(i).Quant);
            // The card's discount applies to each line after its service charge.
            nuovi += conServizio(importo, prezzo.Field(u"NOSERVIZIO"_s), t.Servizio) * (1.0 - sconto / 100.0);
        }
        logDettaglio(u" Controllo capienza card "_s + card + u" (LCARD)"_s);
        RecordSet rs = p_hServer.CardBalance(c);
        rs.MoveFirst();
        const double totCard = p_hServer.CardCharged(c);
        // A card passes when its available credit covers its new lines plus what the host reports
        // as already charged. The first card that fails is returned and later cards are not
        // checked.
        if (rs.Eof() || Disponibilita(CardRecord::From(rs)) < nuovi + totCard) {
            cardRifiutata = card;
            return false;
        }
    }
    return true;
}

} // namespace quarvo
