#pragma once

#include "common/Currency.h"
#include "host/HostServer.h"
#include "session/SessionContext.h"
#include "session/TRigaPiatto.h"
#include "session/TVoceContoSep.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace quarvo {

class CQvo;

// A separate-bill operation called out of order, or with bad print parameters.
constexpr qint32 kErrContoSeparato = 516;
// SelPiattiContoSep: the choice was refused (rows that do not exist, quantities above what is
// left); nothing is chosen and the log says why.
constexpr qint32 kSelezioneContoSepNonValida = -2;

// The separate bill: part of a closed table's stored dishes paid with a document of its own, as
// many times as the waiter wants, while the rest stays on the table. Owned by the terminal's
// session (CQvo), which never has a table open meanwhile. It keeps the document the waiter is
// composing: the dishes chosen and their total, the document type and the card paying it.
class SeparateBill
{
public:
    // `session` owns the separate bill; `server` is the session's own host-server instance.
    SeparateBill(CQvo &session, const SessionContext &ctx, HostServer &server);
    SeparateBill(const SeparateBill &) = delete;
    SeparateBill &operator=(const SeparateBill &) = delete;

    // Starts the separate bill of table `tavIndex` (index in Tavoli) and puts its lists on the
    // terminal. kErrContoSeparato while a table is open or a separate bill is in progress; false,
    // with a log line, when the host does not give the table (another terminal holds it).
    bool ContoSeparato(qint32 tavIndex);
    bool inProgress() const { return p_contoSeparato != nullptr; }
    // The items still on the table, main items followed by their variations.
    const QList<TVoceContoSep> &items() const { return p_vociContoSep; }
    // Puts the run-time lists "CSEP", "CSPI" (a row per item) and "CSSC" (items by sub-account)
    // on the terminal. kErrContoSeparato outside a separate bill.
    void AggiornaListaContoSep();
    // Applies a choice made on "CSPI" (rows of scan code 254, a typed quantity before a row):
    // -1 a segment kept until the final one, 0 the list closed, kSelezioneContoSepNonValida
    // refused, otherwise the number of dishes chosen; chosenTotal() is their total. Each call
    // replaces the previous choice. kErrContoSeparato outside a separate bill.
    qint32 SelPiattiContoSep(const QByteArray &telegram);
    // Applies a choice made on "CSTD": -1 an invalid row, 0 the list closed, otherwise the
    // document type 1 (proforma), 2 (receipt) or 3 (till receipt); row 5 asks for a card.
    qint32 SetTipoDocContoSep(const QByteArray &telegram);
    // "CSTD" offers "Pagamento con card": a card reader or manual codes, cards on, not mandatory.
    bool offersCardPayment() const;
    // Prints the chosen dishes as one document; true when printed, the dishes having left the
    // table, with `contoEsaurito` set when nothing is left. kErrContoSeparato for bad parameters;
    // false with a log line when the host fails, the choice being kept.
    bool StampaContoSep(bool &contoEsaurito);
    // Ends the separate bill and gives the table back.
    void FineContoSep();

    // --- the document being composed ---
    // The total of the dishes chosen.
    Currency chosenTotal() const { return p_totale; }
    // The document type chosen: 1 proforma, 2 receipt, 3 till receipt; 0 none.
    qint32 documentType() const { return p_tipoDoc; }
    // Whether a card pays the document, and the card given for it (-1 none yet).
    bool cardPayment() const { return p_usaCard; }
    qint32 paymentCard() const { return p_card; }
    // The waiter gave `card` to pay the document.
    void setPaymentCard(qint32 card) { p_card = card; }
    // The card was refused: no card pays the document.
    void dropCardPayment();
    // Forgets the document: its total, its type and its card.
    void resetDocument();
    // The key pairs of a choice on "CSPI" held until its final segment arrives.
    const QByteArray &heldSelection() const { return p_segmenti; }

private:
    void logDettaglio(const QString &testo) const;
    // Raises kErrContoSeparato with `testo` outside a separate bill.
    void richiediContoSep(const QString &testo) const;
    // The items as the host holds them now, nothing chosen.
    void leggiVociContoSep();

    const SessionContext &ctx;
    CQvo &p_sessione;
    HostServer &p_hServer;
    // The host's side of the separate bill in progress (it holds the table's lock), none outside one.
    std::unique_ptr<HostSeparateBill> p_contoSeparato;
    QList<TVoceContoSep> p_vociContoSep;
    // The sub-accounts of the items, in the order they first appear.
    QList<TContoTavolo> p_contiTavolo;
    qint32 p_tavoloContoSep = -1; // index in Tavoli of the separate bill's table
    QByteArray p_segmenti;
    Currency p_totale;
    qint32 p_tipoDoc = 0;
    bool p_usaCard = false;
    qint32 p_card = -1;
};

} // namespace quarvo
