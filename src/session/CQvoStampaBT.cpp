/*
 * Prints bills on the terminal's Bluetooth printer. StampaContoBT builds a header from the table,
 * kind, number, today's date, the footer note and the waiter, then logs each copy ComponiContoBT
 * returns and sends its chunks in order. RistampaContoDaConfermare reprints the bill awaiting
 * confirmation this way, asks the waiter again and hands the bill back to AttendiConfermaConto.
 */
#include "session/BluetoothBill.h"
#include "session/CQvo.h"

#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
const QChar Q = u'"';
constexpr qint32 kStatoConfermaStampa = 26;
} // namespace

void CQvo::StampaContoBT(const HostBill &conto, const QString &nomeTav, const QString &tipoDoc, qint32 numDoc)
{
    p_erroreBT.clear();
    const BluetoothBillHeader intestazione{nomeTav, tipoDoc, numDoc, ctx.clock.now().date(),
                                           ctx.dati.settings.NotePiedePRBT, nomeCameriere()};
    for (const BluetoothCopy &copia : ComponiContoBT(conto, intestazione)) {
        logDettaglio(copia.log);
        for (const QByteArray &bytes : copia.invii)
            ctx.qvo.BluetoothPrinterData(bytes);
    }
}

void CQvo::RistampaContoDaConfermare()
{
    if (!p_contoDaConfermare) {
        logDettaglio(u" Nessun conto in attesa di conferma da ristampare"_s);
        return;
    }
    StampaContoBT(*p_contoDaConfermare, p_contoNomeTavolo, u"RFBT"_s, p_contoNumDoc);
    ctx.log.AddLog(u"Avviata la ristampa RFBT del conto del tavolo "_s + Q + p_contoNomeTavolo + Q +
                   u" (in attesa di conferma)"_s);
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"Conferma"_s, u"Conto stampato correttamente?"_s, kMsgBoxYesNo);
    setStatoCor(kStatoConfermaStampa);
    // A copy, so the reference passed does not alias p_contoNomeTavolo, the member that holds the
    // waited-for bill's table name.
    const QString nome = p_contoNomeTavolo;
    AttendiConfermaConto(std::move(p_contoDaConfermare), nome, p_contoNumDoc);
}

} // namespace quarvo
