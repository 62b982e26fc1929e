/*
 * Translates a Bluetooth printer's error code into an Italian message by scanning a fixed table of
 * code and text pairs, with a general text for any code the table lacks.
 */
#include "common/BluetoothErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

QString TestoErroreBT(const QString &codice)
{
    // The table is a function-local static, built once on the first call.
    static const struct
    {
        QString code, text;
    } table[] = {
        {u"0000"_s, u"Errore nell'invio dei dati"_s},
        {u"0001"_s, u"Stampante non impostata"_s},
        {u"0002"_s, u"Stampante spenta/fuori raggio"_s},
        {u"0003"_s, u"Stampante non inizializzata"_s},
        {u"0010"_s, u"Stampa interrotta dall'utente"_s},
        {u"0021"_s, u"Errore del modulo BlueTooth"_s},
        {u"FE01"_s, u"Coperchio della stampante aperto"_s},
        {u"FE02"_s, u"Carta esaurita"_s},
        {u"FE03"_s, u"Marker non trovato"_s},
        {u"FE04"_s, u"Stampante surriscaldata"_s},
        {u"FE05"_s, u"Memoria sovraccarica"_s},
        {u"FE06"_s, u"Batteria scarica"_s},
        {u"FE07"_s, u"Stampante non pronta"_s},
        {u"FE08"_s, u"Errore dell'MCU"_s},
        {u"FE10"_s, u"Errore di connessione"_s},
        {u"FC00"_s, u"Comando non valido"_s},
        {u"FC01"_s, u"Dati non validi"_s},
        {u"FC02"_s, u"Lunghezza dei dati non valida"_s},
        {u"FC03"_s, u"Valore non valido"_s},
        {u"FC04"_s, u"Sequenza comandi errata"_s},
        {u"FC05"_s, u"Memoria satura"_s},
        {u"FC80"_s, u"Dati errati"_s},
    };
    // Upper-casing lets "fe02" match "FE02". There is no trimming, so " FE02" gets the
    // unknown-error text.
    const QString code = codice.toUpper();
    for (const auto &entry : table)
        if (entry.code == code)
            return entry.text;
    return u"Errore sconosciuto"_s;
}

} // namespace quarvo
