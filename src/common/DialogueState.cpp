/*
 * Names a dialogue state for the log by indexing a table laid out in the order of the enum's
 * values.
 */
#include "common/DialogueState.h"

using namespace Qt::StringLiterals;

namespace quarvo {

QString NomeStato(qint32 stato)
{
    static const QString names[] = {
        u"OS_POWERON"_s,          u"OS_SELCAMERIERE"_s,     u"OS_PWDCAMERIERE"_s,
        u"OS_PWDERRATA"_s,        u"OS_SELDESTSCONTRINI"_s, u"OS_MENUTAVOLI"_s,
        u"OS_STATOTAVOLI"_s,      u"OS_TAVOLOERRATO"_s,     u"OS_TAVOLOAPERTO"_s,
        u"OS_PIATTOMENU"_s,       u"OS_CANCELLAORDINI"_s,   u"OS_RESETCARD"_s,
        u"OS_AVANZASEQUENZA"_s,   u"OS_CODICEPIATTO"_s,     u"OS_PAGACARD"_s,
        u"OS_LEGGICARD"_s,        u"OS_CAMBIODESCR"_s,      u"OS_SOTTOCONTO"_s,
        u"OS_STAMPAPR"_s,         u"OS_STAMPAPRMENU"_s,     u"OS_STAMPAPC"_s,
        u"OS_STAMPARF"_s,         u"OS_STAMPASC"_s,         u"OS_STAMPAPRBT"_s,
        u"OS_STAMPAPRBTSC"_s,     u"OS_STAMPARFBT"_s,       u"OS_CONFERMARFBT"_s,
        u"OS_RISTAMPARFBT"_s,     u"OS_TRASFACAMERA1"_s,    u"OS_TRASFACAMERA2"_s,
        u"OS_LIBERATAVOLO"_s,     u"OS_TIMEOUTTAVOLO"_s,    u"OS_TIMEOUTCONFERMARFBT"_s,
        u"OS_CSEP_LISTAPIATTI"_s, u"OS_CSEP_TIPODOC"_s,     u"OS_CSEP_CARD"_s,
        u"OS_CSEP_CARDOK"_s,      u"OS_CSEP_NOCARD"_s,      u"OS_CSEP_CONFERMA"_s,
        u"OS_CSEP_NOPRINT"_s,     u"OS_CSEP_TAVOLOVUOTO"_s,
    };
    // This catches a table of the wrong length at compile time, but the order of the names must
    // still match the enum values by hand.
    static_assert(std::size(names) == kLastDialogueState + 1);
    // A negative value or one above 40 gets "UNKNOWNSTATUS!".
    return stato >= 0 && stato <= kLastDialogueState ? names[stato] : u"UNKNOWNSTATUS!"_s;
}

} // namespace quarvo
