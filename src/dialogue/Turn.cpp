#include "dialogue/DialogueContext.h"

#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void Turn::log(const QString &testo) const
{
    ctx.log.AddDiskLog(prefisso + testo);
}

void Turn::incongruenza(const QString &attesa) const
{
    log(u" Incongruenza nei dati in ingresso ("_s + attesa + u")"_s);
}

void Turn::nonDisponibile(const QString &nome) const
{
    log(u" Funzione non disponibile ("_s + nome + u") => Passo saltato"_s);
}

} // namespace quarvo
