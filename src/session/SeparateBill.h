#pragma once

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
constexpr long kErrContoSeparato = 516;
// SelPiattiContoSep: the choice was refused (rows that do not exist, quantities above what is
// left); nothing is chosen and the log says why.
constexpr long kSelezioneContoSepNonValida = -2;

// The separate bill: part of a closed table's stored dishes paid with a document of its own, as
// many times as the waiter wants, while the rest stays on the table. Owned by the terminal's
// session (CQvo), which never has a table open meanwhile. The waiter's choices live in the
// session's fields that the dialogue reads: curContoSepTot, curContoSepTipoDoc,
// curContoSepUsaCard, curContoSepCard, and pendingListSel for a choice sent in segments.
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
    bool ContoSeparato(long tavIndex);
    bool inProgress() const { return p_contoSeparato != nullptr; }
    // The items still on the table, main items followed by their variations.
    const QList<TVoceContoSep> &items() const { return p_vociContoSep; }
    // Puts the run-time lists "CSEP", "CSPI" (a row per item) and "CSSC" (items by sub-account)
    // on the terminal. kErrContoSeparato outside a separate bill.
    void AggiornaListaContoSep();
    // Applies a choice made on "CSPI" (rows of scan code 254, a typed quantity before a row):
    // -1 a segment kept until the final one, 0 the list closed, kSelezioneContoSepNonValida
    // refused, otherwise the number of dishes chosen; curContoSepTot is their total. Each call
    // replaces the previous choice. kErrContoSeparato outside a separate bill.
    long SelPiattiContoSep(const QByteArray &telegram);
    // Applies a choice made on "CSTD": -1 an invalid row, 0 the list closed, otherwise the
    // document type 1 (proforma), 2 (receipt) or 3 (till receipt); row 5 asks for a card.
    long SetTipoDocContoSep(const QByteArray &telegram);
    // "CSTD" offers "Pagamento con card": a card reader or manual codes, cards on, not mandatory.
    bool offersCardPayment() const;
    // Prints the chosen dishes as one document; true when printed, the dishes having left the
    // table, with `contoEsaurito` set when nothing is left. kErrContoSeparato for bad parameters;
    // false with a log line when the host fails, the choice being kept.
    bool StampaContoSep(bool &contoEsaurito);
    // Ends the separate bill and gives the table back.
    void FineContoSep();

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
    long p_tavoloContoSep = -1; // index in Tavoli of the separate bill's table
};

} // namespace quarvo
