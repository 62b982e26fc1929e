// Charging a closed table to a hotel room: the room's reservations and the transfer of the bill.
#include "session/CQvo.h"

#include "session/BillAmounts.h"

#include "common/NullSafe.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
const QChar Q = u'"';
}

// Rebuilds p_prenotazioni from the host's guests of `camera` for today's date and shows them in
// the same order, so terminal row n is element n-1, which TrasferisciACamera reads. The list is
// cleared first, so a failed or empty read leaves no rows.
bool CQvo::AggiornaListaPrenotazioni(qint32 camera)
{
    logDettaglio(u" Generazione lista prenotazioni per la camera "_s + QString::number(camera) + u"..."_s);
    p_prenotazioni.clear();
    try {
        RecordSet rs = p_hServer->RoomGuests(camera, p_hServer->DataCorrente().date());
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            p_prenotazioni.append({NullToLng(rs.Field(u"CODCAM"_s), 0), NullToLng(rs.Field(u"CODPRE"_s), 0),
                                   (NullToStr(rs.Field(u"COGNOME"_s), QString()) + u" "_s
                                    + NullToStr(rs.Field(u"NOME"_s), QString()))
                                       .trimmed()});
    } catch (const QvoError &e) {
        // Rows appended before the error are dropped, so a half-read list is never offered.
        p_prenotazioni.clear();
        logDettaglio(u"    * Lettura delle prenotazioni non riuscita ("_s + QString::number(e.number) + u" - "_s + e.text
                     + u")"_s);
        QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"OPERAZIONE ANNULLATA"_s,
                  u"Impossibile leggere le prenotazioni della camera."_s, kMsgBoxNotice);
        return false;
    }
    if (p_prenotazioni.isEmpty()) {
        logDettaglio(u"    * Nessuna prenotazione trovata"_s);
        QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"OPERAZIONE ANNULLATA"_s, u"Camera inesistente o non occupata!"_s,
                  kMsgBoxNotice);
        return false;
    }
    ctx.qvo.BeginRuntimeList(u"PCAM"_s);
    ctx.qvo.PrintText(u"PRENOTAZIONE"_s);
    for (const TPrenotazione &p : std::as_const(p_prenotazioni)) {
        ctx.qvo.PrintText(u"\r"_s + p.Nome);
        logDettaglio(u"    * ("_s + QString::number(p.CodPre) + u") "_s + p.Nome);
    }
    ctx.qvo.EndList();
    return true;
}

bool CQvo::TrasferisciACamera(qint32 prenIndex, qint32 tavIndex, qint32 camera)
{
    if (!ctx.dati.Tavoli.Contains(tavIndex)) {
        logDettaglio(u" Tavolo ["_s + QString::number(tavIndex) + u"] inesistente => Trasferimento a camera annullato (!)"_s);
        return false;
    }
    const TTavolo t = ctx.dati.Tavoli(tavIndex);
    qint32 stanza = camera;
    qint32 codPre = -1;
    QString destinazione = QString::number(camera);
    // A room below 1 selects the reservation path. With camera 0 and prenIndex 2 on a three-row
    // list, row 2's room and reservation code are charged. With camera 105, room 105 is charged
    // with reservation code -1 and prenIndex is ignored.
    if (camera < 1) {
        if (prenIndex < 1 || prenIndex > numPrenotazioni()) {
            logDettaglio(u" Prenotazione ["_s + QString::number(prenIndex) + u"] fuori dalla lista ("_s
                         + QString::number(numPrenotazioni()) + u" righe) => Trasferimento a camera annullato (!)"_s);
            operazioneFallita(u"l'addebito in camera"_s, t.Posizione, nullptr,
                              u"prenotazione "_s + QString::number(prenIndex) + u" inesistente"_s);
            return false;
        }
        const TPrenotazione &p = p_prenotazioni.at(prenIndex - 1);
        stanza = p.Camera;
        codPre = p.CodPre;
        destinazione = QString::number(p.Camera) + u"/"_s + p.Nome;
    }
    logDettaglio(u" Trasferimento del conto del tavolo "_s + Q + t.Posizione + Q + u" alla camera "_s + destinazione);
    try {
        std::unique_ptr<HostBill> conto = caricaConto(t.Codice, QString());
        // An empty bill is only logged: no notice reaches the terminal and the caller sees false.
        if (conto->LineCount() == 0) {
            logDettaglio(u" Conto senza righe => Nessun trasferimento"_s);
            return false;
        }
        conto->SetDocumentType(kDocProforma);
        conto->SetDate(p_hServer->DataCorrente());
        conto->SetAdvance(0);
        double soggetto = 0;
        // The service base sums the lines not marked NoServizio: lines of 20 and 10, with the 10
        // marked, give 20.
        for (qint32 i = 0; i < conto->LineCount(); ++i) {
            const BillLine l = conto->Line(i);
            if (!l.NoServizio)
                soggetto += l.Importo;
        }
        AggiungiServizio(*conto, soggetto, t.Servizio);
        conto->ChargeToRoom(stanza, codPre, u"Trasf. a cam. "_s + QString::number(stanza));
        conto->Confirm(true);
    } catch (const QvoError &e) {
        operazioneFallita(u"il trasferimento alla camera "_s + destinazione, t.Posizione, nullptr,
                          QString::number(e.number) + u" - "_s + e.text);
        return false;
    }
    ctx.log.AddLog(u"Trasferimento completato"_s);
    return true;
}

} // namespace quarvo
