#pragma once

#include "host/HostServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace quarvo {

class CQvo;

// What the dialogue keeps for one terminal between its telegrams, beside the dialogue state
// (CQvo::statoCor, which the session's own operations set as well): the fax being received and its
// destination list, the key string set aside while that list is shown, the variation list the next
// key string answers, a multiple selection on the order screen sent in segments, and a NAK
// time-out not yet followed by a telegram. The terminal's session
// holds it, so it lives from the terminal's power-on to its power-off; the dialogue writes it, and
// the host only reports a NAK time-out.
class TerminalDialogue
{
public:
    // `session` holds this state and gives its log lines their prefix.
    explicit TerminalDialogue(const CQvo &session) : owner(session) {}
    TerminalDialogue(const TerminalDialogue &) = delete;
    TerminalDialogue &operator=(const TerminalDialogue &) = delete;

    // --- the fax received from the terminal and not yet sent ---
    // Its bytes so far, one character each; once complete the first is its kind.
    const QString &fax() const { return p_fax; }
    void addFaxData(const QString &bytes) { p_fax += bytes; }
    // The last data telegram came: the fax's kind goes in front.
    void completeFax(QChar kind) { p_fax.prepend(kind); }
    // The fax went to a dish line: it is handed over and forgotten here.
    QString takeFax() { return std::exchange(p_fax, QString()); }
    // The complete fax waits for one of `destinations`, listed on the terminal in this order.
    void awaitDestination(QList<FaxDestination> destinations);
    bool awaitsDestination() const { return p_awaitsDestination; }
    const QList<FaxDestination> &faxDestinations() const { return p_destinations; }
    // Forgets the fax and its destinations; the destination list no longer interrupts.
    void dropFax();
    // The key string that the destination list interrupted, set aside until the list is answered.
    void setAside(const QByteArray &telegram) { p_setAside = telegram; }
    QByteArray takeSetAside() { return std::exchange(p_setAside, QByteArray()); }
    // True while the destination list is shown, over whatever the key string set aside answered.
    bool interruptFaxDest() const { return p_interruptFaxDest; }
    // Logs " InterruptFaxDest = True" (or False) with the session's prefix.
    void setInterruptFaxDest(bool value);

    // --- the variation list ---
    // The variation list of category `categoria` is on the terminal: the next key string answers it.
    void showVariations(qint32 categoria) { smartVarCat = categoria; }
    // The category whose variation list the key string being handled answers, -1 none. A later call
    // gives -1: the list is answered by one key string only.
    qint32 takeVariations() { return std::exchange(smartVarCat, -1); }

    // --- a multiple selection on the order screen, sent in segments ---
    // Holds a segment that another follows; true when it is the first.
    bool holdSelectionSegment(const QByteArray &telegram);
    // Joins the final segment `telegram` to those held, which are then forgotten; false, leaving
    // `telegram` alone, when none is held.
    bool joinHeldSelection(QByteArray &telegram);
    // The segments held so far, joined.
    const QByteArray &heldSelection() const { return p_selezione; }
    // Forgets the segments held: the terminal has left the screen they came from.
    void dropHeldSelection() { p_selezione.clear(); }

    // --- the link to the terminal ---
    // The base station gave up delivering to the terminal: messages wait until it is heard again.
    void noteNakTimeout() { nak = true; }
    bool nakPending() const { return nak; }
    // The terminal was heard again; true when a NAK time-out was pending.
    bool clearNakTimeout() { return std::exchange(nak, false); }

private:
    const CQvo &owner;
    QString p_fax;
    bool p_awaitsDestination = false;
    QList<FaxDestination> p_destinations;
    QByteArray p_setAside;
    bool p_interruptFaxDest = false;
    qint32 smartVarCat = -1;
    QByteArray p_selezione;
    bool nak = false;
};

} // namespace quarvo
