#include "session/TerminalDialogue.h"

#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void TerminalDialogue::setInterruptFaxDest(bool value)
{
    owner.logDettaglio(u" InterruptFaxDest = "_s + (value ? u"True"_s : u"False"_s));
    p_interruptFaxDest = value;
}

} // namespace quarvo
