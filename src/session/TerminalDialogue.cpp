/*
 * Keeps one terminal's state between telegrams: it resets the fax, logs changes to the interrupt
 * flag with the session's prefix, and joins a selection sent in segments.
 */
#include "session/TerminalDialogue.h"

#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void TerminalDialogue::setInterruptFaxDest(bool value)
{
    owner.logDettaglio(u" InterruptFaxDest = "_s + (value ? u"True"_s : u"False"_s));
    p_interruptFaxDest = value;
}

void TerminalDialogue::awaitDestination(QList<FaxDestination> destinations)
{
    p_destinations = std::move(destinations);
    p_awaitsDestination = true;
}

void TerminalDialogue::dropFax()
{
    p_fax.clear();
    p_awaitsDestination = false;
    p_destinations.clear();
    // Cleared only when set, so the log line marks a real change.
    if (p_interruptFaxDest)
        setInterruptFaxDest(false);
}

// A segment's first four bytes are its telegram header: the first segment's stands for the
// selection joined.
bool TerminalDialogue::holdSelectionSegment(const QByteArray &telegram)
{
    // Example: segments "HHHHab" then "HHHHcd" hold "HHHHabcd"; a final "HHHHef" then joins to
    // "HHHHabcdef".
    const bool first = p_selezione.isEmpty();
    p_selezione += first ? telegram : telegram.mid(4);
    return first;
}

bool TerminalDialogue::joinHeldSelection(QByteArray &telegram)
{
    if (p_selezione.isEmpty())
        return false;
    telegram = std::exchange(p_selezione, QByteArray()) + telegram.mid(4);
    return true;
}

} // namespace quarvo
