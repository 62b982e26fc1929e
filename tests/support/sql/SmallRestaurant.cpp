/*
 * Fills a test management database with fixed rows. Each seeding function runs its literal INSERT
 * statements through executeAll, then prices the dishes it added on lists 1 to 4 through price.
 * seedSmallRestaurant first calls seedFirstRows and then adds only codes that function did not
 * insert, so its pricing loop leaves out dish 101.
 */
#include "SmallRestaurant.h"

#include "host/HostDatabase.h"

#include <span>

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

// Dish `dish` on price list `list`: see the header for the rule.
void price(HostDatabase &db, qint32 dish, qint32 list)
{
    // The base is the code's last two digits plus ten per hundred, except dish 301, whose base is
    // 1: dish 101 gives 1 + 10 = 11, dish 201 gives 1 + 20 = 21.
    const double base = dish == 301 ? 1.0 : double(dish % 100 + 10 * (dish / 100));
    // List L adds L - 1 to the base, so dish 101 costs 11 on list 1 and 14 on list 4, while dish
    // 302 costs 0 on every list. Codes are bound as qlonglong.
    db.execute(u"INSERT INTO LISTINIPIATTI (CODICEPIATTO, CODICELISTINO, PREZZO) VALUES (?, ?, ?)"_s,
               {qlonglong(dish), qlonglong(list), dish == 302 ? 0.0 : base + double(list - 1)});
}

// Executes each statement once, in array order. The text is decoded as UTF-8 so accented names
// such as 'Più parmigiano' reach the database intact.
void executeAll(HostDatabase &db, std::span<const char *const> statements)
{
    for (const char *sql : statements)
        db.execute(QString::fromUtf8(sql));
}

} // namespace

void seedFirstRows(HostDatabase &db)
{
    const char *const statements[] = {
        "INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO, TIPOCONTO,"
        " CAMERIERE) VALUES (1, 'Mario Rossi', NULL, 'S', 'N', 'S', 'D', 'S')",
        "INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO, TAVTEMP, NOEXPTERMINALI, TAVPRINC) VALUES"
        " (1, 'Tavolo 1', 10, 'N', 'N', NULL), (2, 'Tavolo 2', NULL, 'N', 'N', NULL)",
        "INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF) VALUES (10, 'Primi', 5, 1)",
        "INSERT INTO PIATTI (CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU, OBSOLETO,"
        " ESAURITO, NOSERVIZIO, UM) VALUES"
        " (101, 10, 'Spaghetti', 'Spaghetti alle vongole', 11, 'N', 'N', 'N', 'N', 'N', NULL)",
    };
    executeAll(db, statements);
    // Prices dish 101 at 11, 12, 13 and 14 on lists 1 to 4.
    for (qint32 list = 1; list <= 4; ++list)
        price(db, 101, list);
}

void seedSmallRestaurant(HostDatabase &db)
{
    // Reuses the first rows, so the statements below only add codes beyond them.
    seedFirstRows(db);
    const char *const statements[] = {
        "INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO, TIPOCONTO,"
        " CAMERIERE) VALUES (2, 'Anna Bianchi', 'abc', 'N', 'S', 'N', 'D', 'S'),"
        " (3, 'Fornitore Srl', NULL, 'N', 'N', 'N', 'F', 'N')",
        "INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO, TAVTEMP, NOEXPTERMINALI, TAVPRINC) VALUES"
        " (3, 'Terrazza 3', NULL, 'N', 'N', 1), (4, 'Temporaneo', NULL, 'S', 'N', NULL),"
        " (5, 'Privato', NULL, 'N', 'S', NULL)",
        "INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF) VALUES (20, 'Secondi', NULL, 2),"
        " (30, 'Variazioni', NULL, NULL)",
        "INSERT INTO PIATTI (CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU, OBSOLETO,"
        " ESAURITO, NOSERVIZIO, UM) VALUES"
        " (102, 10, NULL, 'Risotto ai funghi', NULL, 'N', 'N', 'N', 'S', 'N', NULL),"
        " (103, 10, NULL, 'Vino della casa', NULL, 'N', 'N', 'S', 'N', 'N', NULL),"
        " (104, 10, NULL, 'Vino sfuso', NULL, 'N', 'N', 'N', 'N', 'N', 'l'),"
        " (201, 20, NULL, 'Tagliata di manzo', NULL, 'N', 'N', 'N', 'N', 'S', NULL),"
        " (301, 30, NULL, 'Più parmigiano', NULL, 'S', 'N', 'N', 'N', 'N', NULL),"
        " (302, 30, NULL, 'Senza aglio', NULL, 'S', 'N', 'N', 'N', 'N', NULL),"
        " (401, 20, 'Menu', 'Menu del giorno', NULL, 'N', 'S', 'N', 'N', 'N', NULL)",
        "INSERT INTO POOLMENU (ID, IDPIATTOMENU, DESCRIZIONE, RICORRENZE) VALUES (1, 401, 'Primo', 1),"
        " (2, 401, 'Secondo', 2)",
        "INSERT INTO PIATTIPOOLMENU (IDPOOLMENU, IDPIATTO) VALUES (1, 101), (1, 102), (2, 201)",
        "INSERT INTO AGENZIE (CODICE, RAGSOC) VALUES (1, 'Viaggi Sole')",
        "INSERT INTO TESSERE (TCODE, COGNOME, NOME, IMPORTO, RESIDUO, CREDITO, RESIDUOCREDITO, SCADENZA,"
        " LISTINO, SCONTO, TIPO, ADDEBITOMIN, ADDEBITOMAX, GIORNIVALIDITA, DALLE1, ALLE1, DALLE2, ALLE2,"
        " CODAGENZIA) VALUES"
        " (5001, 'Verdi', 'Luca', 100, 80, 0, 0, '2026-12-31', 2, 10, 2, 0, 50, 31, '12:00:00', '15:00:00',"
        " '19:00:00', '23:00:00', 1)",
        "INSERT INTO CLIENTI (CODICE, COGNOME, NOME) VALUES (1, 'Neri', 'Paola'), (2, 'Gallo', 'Piero'),"
        " (3, 'Costa', 'Ugo')",
        "INSERT INTO PRENOTAZ (CODICE, CODCLI, PRES) VALUES (900, 1, 'S'), (901, 2, 'S'), (902, 3, 'N')",
        "INSERT INTO CAMPRE (CODCAM, CODPRE, ARRIVO, PARTENZA) VALUES (12, 900, '2026-12-28', '2027-01-03'),"
        " (14, 901, '2026-03-10', '2026-03-14'), (14, 902, '2026-03-10', '2026-03-20')",
    };
    executeAll(db, statements);
    // Every dish added above except 101, which seedFirstRows has already priced. For example, 104
    // costs 14 to 17, 401 costs 41 to 44 and 302 costs 0.
    for (qint32 dish : {102, 103, 104, 201, 301, 302, 401})
        for (qint32 list = 1; list <= 4; ++list)
            price(db, dish, list);
}

} // namespace quarvo::test
