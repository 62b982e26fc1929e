#pragma once

#include <QString>

namespace quarvo {

// One dish line of an open table: a stored line (Id >= 0) or one added in this opening (Id -1).
struct TRigaPiatto
{
    long Id = -1;         // MOVTAV.ID
    long Piatto = -1;     // dish code as stored
    long TipoStampa = 0;  // print kind as stored
    QString Descrizione;  // stored text, or the typed one ("" = the dish's own)
    long Quant = 0;
    long IdxPiatto = -1;  // index in Piatti of a new line (or of a marker pseudo-dish); -1 stored
    bool Variazione = false;
    bool Menu = false;
    long IdPoolMenu = 0;  // menu pool of a menu component, 0 none
    long Seq = 0;
    long TCode = -1;      // card the line is charged to, -1 none
    QString FaxMessage;
    QString IdContoSep;   // sub-account in split-table mode

    bool operator==(const TRigaPiatto &) const = default;
};

// A sub-account or separate-bill id stored for the table.
struct TContoTavolo
{
    QString Id;
    long Selezionato = 0;
};

} // namespace quarvo
