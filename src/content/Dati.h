#pragma once

#include "common/Lookups.h"
#include "content/OneBased.h"
#include "content/Settings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

namespace quarvo {

struct TCameriere
{
    qint32 Id = 0;
    QString Nominativo;
    QString Passwd; // decoded
    bool ModQuantita = false;
    bool StampRecConti = false;
    bool LiberaTavolo = false;
};

struct TDestScontrino
{
    qint32 Id = 0;
    QString Descrizione;
};

struct TTavolo
{
    qint32 Codice = 0;
    QString Posizione;
    double Servizio = 0; // service charge as a factor (10 % -> 0.1)
};

// A pool of dishes belonging to a menu dish; the waiter picks from it when ordering the menu.
struct TPoolMenu
{
    qint32 Id = 0;
    QString Descrizione;
    qint32 Ricorrenze = 0;
    OneBased<qint32> Piatti; // indices into Dati::Piatti
    QString QvoFile;         // id of the pool's list on the terminals, see QvoFileOf
};

struct TPiatto
{
    qint32 Codice = -1;
    qint32 Categoria = -1; // category code, -1 = none
    QString Descrizione;
    qint32 ScanCode = 0;
    bool Variazione = false;
    bool Menu = false; // a menu dish with at least one pool
    OneBased<TPoolMenu> Pool;
    qint32 SeqDef = -1;
};

struct TCategoria
{
    qint32 Codice = -1; // -1 = dropped while loading
    QString Categoria;
    qint32 ScanCode = 0;
    OneBased<qint32> Piatti;     // plain dishes (indices into Dati::Piatti)
    OneBased<qint32> PiattiMenu; // menu dishes
    OneBased<qint32> Variazioni; // variations

    qint32 NumPiatti() const { return Piatti.Count(); }
    qint32 NumPiattiMenu() const { return PiattiMenu.Count(); }
    qint32 NumVariazioni() const { return Variazioni.Count(); }
};

// Scancode n (1..99, a key of the terminal) -> > 0 index of a dish in Piatti, < 0 minus the index
// of a category in Categorie, 0 unassigned.
class ScanCodeTable
{
public:
    static constexpr qint32 kSize = 99;

    static bool InRange(qint32 scanCode) { return scanCode >= 1 && scanCode <= kSize; }
    // Entry of `scanCode`; throws QvoError 9 outside 1..99.
    qint32 &operator()(qint32 scanCode);
    qint32 operator()(qint32 scanCode) const;
    void Clear() { entries.fill(0); }

private:
    std::array<qint32, kSize> entries{};
};

// Function name -> scancode (0 = function disabled), in the order the names were added. Names are
// compared without regard to case, as the system's keyed collections do.
class SpecialScanCodeTable
{
public:
    // The scancode of `key`; 0 when the key was never added.
    qint32 Value(const QString &key) const;
    bool Contains(const QString &key) const;
    // Whether some key has `scanCode`: most keys a waiter presses are no special key.
    bool HasScanCode(qint32 scanCode) const;
    // Adds `key`; an existing key keeps its first value (the system raises on duplicates, and no
    // caller adds one twice).
    void Add(const QString &key, qint32 scanCode);
    void Clear() { entries.clear(); }
    const std::vector<std::pair<QString, qint32>> &Entries() const { return entries; }

private:
    std::vector<std::pair<QString, qint32>> entries;
};

// The settings and the lists every part of the host works from, owned by the host for the whole run
// and rebuilt by CaricaListe. Element i of a list is row i of the matching list on the terminals.
struct Dati
{
    Settings settings;

    OneBased<TCameriere> Camerieri;
    OneBased<TDestScontrino> DestScontrini;
    OneBased<TTavolo> Tavoli;
    OneBased<TCategoria> Categorie;
    OneBased<TPiatto> Piatti; // dishes, then the pseudo-dishes SOTTOC and LCARD
    ScanCodeTable ScanCodes;
    SpecialScanCodeTable SpecialScanCodes;

    CoverChargeDishes Coperto; // indices into Piatti, see IdxCopertoCorrente
    qint32 IdxPiattoSottoconto = -1;
    qint32 IdxPiattoLCard = -1;

    QString TavoliIgnorati;            // "12, 15": codes of the hidden tables
    bool MessaggiDisabilitati = false; // incoming host messages off; never reset while running

    // Index in Piatti of the first dish with code `codice`; -1 when none.
    qint32 IndicePiatto(qint32 codice) const { return quarvo::IndicePiatto(Piatti, codice); }
    // Index in Categorie of the first category with code `codice`; -1 when none.
    qint32 IndiceCategoria(qint32 codice) const { return quarvo::IndiceCategoria(Categorie, codice); }
};

// "M" + the pool id in base 254, least significant digit first, each digit + 1 (codes 1..254).
QString QvoFileOf(qint32 poolId);

} // namespace quarvo
