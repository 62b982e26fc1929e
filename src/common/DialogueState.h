#pragma once

#include <QString>

namespace quarvo {

// The dialogue state of a terminal's session (`statoCor`): which screen the terminal shows and so
// which answer the host waits for. The values are the system's own and appear in the log.
enum DialogueState : qint32 {
    OS_POWERON = 0,
    OS_SELCAMERIERE = 1,
    OS_PWDCAMERIERE = 2,
    OS_PWDERRATA = 3,
    OS_SELDESTSCONTRINI = 4,
    OS_MENUTAVOLI = 5,
    OS_STATOTAVOLI = 6,
    OS_TAVOLOERRATO = 7,
    OS_TAVOLOAPERTO = 8,
    OS_PIATTOMENU = 9,
    OS_CANCELLAORDINI = 10,
    OS_RESETCARD = 11,
    OS_AVANZASEQUENZA = 12,
    OS_CODICEPIATTO = 13,
    OS_PAGACARD = 14,
    OS_LEGGICARD = 15,
    OS_CAMBIODESCR = 16,
    OS_SOTTOCONTO = 17,
    OS_STAMPAPR = 18,
    OS_STAMPAPRMENU = 19,
    OS_STAMPAPC = 20,
    OS_STAMPARF = 21,
    OS_STAMPASC = 22,
    OS_STAMPAPRBT = 23,
    OS_STAMPAPRBTSC = 24,
    OS_STAMPARFBT = 25,
    OS_CONFERMARFBT = 26,
    OS_RISTAMPARFBT = 27,
    OS_TRASFACAMERA1 = 28,
    OS_TRASFACAMERA2 = 29,
    OS_LIBERATAVOLO = 30,
    OS_TIMEOUTTAVOLO = 31,
    OS_TIMEOUTCONFERMARFBT = 32,
    OS_CSEP_LISTAPIATTI = 33,
    OS_CSEP_TIPODOC = 34,
    OS_CSEP_CARD = 35,
    OS_CSEP_CARDOK = 36,
    OS_CSEP_NOCARD = 37,
    OS_CSEP_CONFERMA = 38,
    OS_CSEP_NOPRINT = 39,
    OS_CSEP_TAVOLOVUOTO = 40,
};

inline constexpr qint32 kLastDialogueState = OS_CSEP_TAVOLOVUOTO;

// The name of a state ("OS_TAVOLOAPERTO"); "UNKNOWNSTATUS!" for a value outside 0..40.
QString NomeStato(qint32 stato);

} // namespace quarvo
