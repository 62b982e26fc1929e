#pragma once

#include <QString>

namespace quarvo {

// One dish line of an open table: a stored line (Id >= 0) or one added in this opening (Id -1).
struct TRigaPiatto
{
    qint32 Id = -1;        // MOVTAV.ID
    qint32 Piatto = -1;    // dish code as stored
    qint32 TipoStampa = 0; // print kind as stored
    QString Descrizione;  // stored text, or the typed one ("" = the dish's own)
    qint32 Quant = 0;
    qint32 IdxPiatto = -1; // index in Piatti of a new line (or of a marker pseudo-dish); -1 stored
    bool Variazione = false;
    bool Menu = false;
    qint32 IdPoolMenu = 0; // menu pool of a menu component, 0 none
    qint32 Seq = 0;
    qint32 TCode = -1; // card the line is charged to, -1 none
    QString FaxMessage;
    QString IdContoSep;   // sub-account in split-table mode

    bool operator==(const TRigaPiatto &) const = default;
};

// A sub-account or separate-bill id stored for the table.
struct TContoTavolo
{
    QString Id;
    qint32 Selezionato = 0;
};

} // namespace quarvo
