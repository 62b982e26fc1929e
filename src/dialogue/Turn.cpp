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

} // namespace quarvo
