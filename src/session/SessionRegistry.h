#pragma once

#include "session/CQvo.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace quarvo {

// The sessions of the terminals that powered on since the network was connected (`Palmari`,
// 1-based; a slot is empty once its terminal powered off) and the terminal-number index
// (`IndicePalmari`). Owns the sessions.
class SessionRegistry
{
public:
    // `ctx` is given to every session made here and must outlive the registry.
    explicit SessionRegistry(const SessionContext &context) : ctx(context) {}

    // The session index of `terminal`. A terminal without one gets a new session (with `snr` set)
    // in a new last slot when `createIfMissing`, otherwise -1. A failure is logged, giving -1.
    qint32 GetQvoIndex(qint32 terminal, bool createIfMissing);
    // Every way a session ends here first sends its open table's orders or passes them to the
    // host (CQvo::ConsegnaTavolo).
    // A fresh session for `terminal` in the slot of its current one, which is destroyed (a terminal
    // without a session gets a new last slot). The slot's index; -1 when the session cannot be made,
    // logged as by GetQvoIndex, the terminal then having no session.
    qint32 Rinnova(qint32 terminal);
    // The session in slot `index`; nullptr for an empty slot or an index outside 1..Count().
    CQvo *Palmare(qint32 index) const;
    // Number of slots, empty ones included.
    qint32 Count() const { return qint32(Palmari.size()); }
    // Forgets the terminal's key and destroys its session (the slot stays, empty).
    void Rimuovi(qint32 terminal);
    // Destroys every session and forgets every key.
    void Clear();

private:
    // A session for `terminal`; nullptr, logged, when it cannot be made.
    std::unique_ptr<CQvo> nuovaSessione(qint32 terminal) const;
    void termina(CQvo &sessione);

    const SessionContext &ctx;
    std::vector<std::unique_ptr<CQvo>> Palmari;
    QHash<qint32, qint32> IndicePalmari; // terminal number -> index in Palmari
};

} // namespace quarvo
