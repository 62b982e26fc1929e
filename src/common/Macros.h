#pragma once

namespace quarvo {

// The numbers of the macros stored in the terminals, by the system's own names (docs/macros.md):
// the catalogue defines them, the dialogues call them, so they never change.
namespace macro {
enum : int {
    TOUCHPADLAYOUT1 = 1,
    TOUCHPADLAYOUT2 = 2,
    RESETNCLEAR = 3,
    ENABLENGETSTRING = 4,
    KEYLINKMODE0 = 5,
    GETCARD = 6,
    TOUCHPADKEYCODES = 7,
    TOUCHPADKEYCODESRESET = 8,
    MSGCATVUOTA = 9,
    TOUCHPADFUNC = 10,
    TOUCHPADFUNCRESET = 11,
    TOUCHPADFUNCBASE = 12,      // + page, 0 to 3
    TOUCHPADFUNCBASERESET = 16, // + page, 0 to 3
    INITQUARVO = 20,
    SELCAMERIERE = 21,
    PWDCAMERIERE = 22,
    SELDESTSCONTRINI = 23,
    MENUTAVOLI = 24,
    SELNUMTAVOLO = 25,
    APERTURATAVOLO = 26,
    SETSEQ = 27,
    ORDINIMENU1 = 28,
    ORDINIMENU2 = 29,
    ORDINI0 = 30,
    ORDINI1 = 31,
    CANCELLAORDINI = 32,
    RESETCARD = 33,
    STAMPAPR = 34,
    STAMPAPC = 36,
    STAMPARF = 37,
    STAMPASC = 38,
    STAMPAPRBT = 39,
    STAMPAPRBTSC = 40,
    STAMPARFBT = 41,
    AVANZASEQUENZA = 42,
    LIBERATAVOLO = 43,
    CSEP_LISTAPIATTI = 44,
    CSEP_TAVOLOVUOTO = 45,
    CSEP_TIPODOC = 46,
    CSEP_CARD = 47,
    CSEP_NOCARD = 48,
    CSEP_CONFERMA = 49,
    CSEP_NOPRINT = 50,
    ADDEBITACAMERA = 51,
    GETCODICEP = 52,
    TASTIERA0 = 53,
    TASTIERA1 = 54,
};
} // namespace macro

} // namespace quarvo
