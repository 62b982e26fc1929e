/*
 * Maps terminal numbers to 1-based slots holding their sessions, and makes, replaces and destroys
 * those sessions. Every path that destroys a session first runs termina, so the open table is
 * handed over. Every session is made through nuovaSessione, which turns a construction error into
 * a log line and a null result.
 */
#include "session/SessionRegistry.h"

#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

qint32 SessionRegistry::GetQvoIndex(qint32 terminal, bool createIfMissing)
{
    const auto found = IndicePalmari.constFind(terminal);
    if (found != IndicePalmari.constEnd())
        return found.value();
    if (!createIfMissing)
        return -1;
    std::unique_ptr<CQvo> sessione = nuovaSessione(terminal);
    if (!sessione)
        return -1;
    Palmari.push_back(std::move(sessione));
    // Read after the push, so the new slot's 1-based index equals the new size: three slots become
    // four, index 4.
    const qint32 index = Count();
    IndicePalmari.insert(terminal, index);
    return index;
}

qint32 SessionRegistry::Rinnova(qint32 terminal)
{
    const qint32 index = IndicePalmari.value(terminal, -1);
    if (!Palmare(index))
        return GetQvoIndex(terminal, true);
    // The new session is made before the old one ends, so on failure Rimuovi still ends the old
    // one and empties its slot.
    std::unique_ptr<CQvo> sessione = nuovaSessione(terminal);
    if (!sessione) {
        Rimuovi(terminal);
        return -1;
    }
    termina(*Palmare(index));
    Palmari[size_t(index - 1)] = std::move(sessione);
    return index;
}

void SessionRegistry::termina(CQvo &sessione)
{
    // Catches everything so the session is destroyed even when the handover throws.
    try {
        sessione.ConsegnaTavolo();
    } catch (...) {
        // ConsegnaTavolo logs its own failures; the session ends in any case.
        ctx.log.AddDiskLog(u"ERRORE: chiusura del tavolo non riuscita alla fine della sessione (!)"_s);
    }
}

std::unique_ptr<CQvo> SessionRegistry::nuovaSessione(qint32 terminal) const
{
    try {
        auto sessione = std::make_unique<CQvo>(ctx);
        sessione->setSnr(terminal);
        return sessione;
    } catch (const QvoError &e) {
        ctx.log.AddDiskLog(u"ERRORE [Funzioni.GetQvoIndex("_s + QString::number(terminal) + u", True)]: "_s +
                           QString::number(e.number) + u" - "_s + e.text);
        return nullptr;
    }
}

CQvo *SessionRegistry::Palmare(qint32 index) const
{
    if (index < 1 || index > Count())
        return nullptr;
    return Palmari[size_t(index - 1)].get();
}

void SessionRegistry::Rimuovi(qint32 terminal)
{
    // QHash::take gives 0 for an unknown terminal, which the range check rejects.
    const qint32 index = IndicePalmari.take(terminal);
    if (index >= 1 && index <= Count() && Palmari[size_t(index - 1)]) {
        termina(*Palmari[size_t(index - 1)]);
        Palmari[size_t(index - 1)].reset();
    }
}

void SessionRegistry::Clear()
{
    for (const std::unique_ptr<CQvo> &sessione : Palmari) {
        if (sessione)
            termina(*sessione);
    }
    IndicePalmari.clear();
    Palmari.clear();
}

} // namespace quarvo
