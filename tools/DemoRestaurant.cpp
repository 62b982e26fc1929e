/*
 * Fills a new management database with a demo restaurant and writes two companion files for the
 * host's text folder. createDemoRestaurant first checks the load-table count and creates the
 * database. It refuses when ANAGRAF already has rows. It then inserts accounts, cards, rooms,
 * tables, menu, prices and settings inside one database transaction through the helpers here, all
 * going through run(). Only after that transaction commits does it open an SqlHostServer on the
 * same URL to place two open orders through the server's table interface, so those orders are
 * outside the transaction. Last, it writes the hidden-table list and the hex layout into
 * filesFolder.
 */
#include "DemoRestaurant.h"

#include "WaiterPassword.h"

#include "common/Clock.h"
#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"
#include "host/SqlHostServer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// One waiter account of ANAGRAF; the three permission fields are "S"/"N" flags stored as text in
// MODQUANTITA, STAMP_REC_CONTI and LIBERATAVOLO.
struct Waiter
{
    qint32 id;
    const char *name;
    const char *password; // "" = none
    const char *modQuantita, *stampRecConti, *liberaTavolo;
};

// Waiter ids 1 to 4; placeOrders assigns waiters 1 and 2 to its tables, so those ids must keep
// existing.
const Waiter kWaiters[] = {
    {1, "Mario Rossi", "", "S", "S", "S"},
    {2, "Giulia Bianchi", "1234", "S", "N", "N"},
    {3, "Luca Verdi", "2580", "N", "S", "N"},
    {4, "Sara Esposito", "", "N", "N", "S"},
};

// One PIATTI row plus its list-1 price; the string flags are "S" or "N" and pass through text(),
// so an empty string is stored as NULL.
struct Dish
{
    qint32 code;
    qint32 category;
    const char *shortName; // "" = none
    const char *name;
    qint32 scancode; // 0 = none
    const char *variation, *menu, *obsolete, *soldOut, *noService;
    const char *unit; // "" = pieces
    // The other three lists are derived from this one by listPrice, so only list 1 is written
    // here.
    double price;     // list 1
};

// Categories: 1 Antipasti, 2 Primi, 3 Secondi, 4 Contorni, 5 Dolci, 6 Bevande, 7 Menu, 8 Varie
// (variations only: dropped by the terminals' lists), 9 Servizio.
const Dish kDishes[] = {
    {101, 1, "Bruschette", "Bruschette al pomodoro", 11, "N", "N", "N", "N", "N", "", 5.0},
    {102, 1, "Antip. mare", "Antipasto di mare", 12, "N", "N", "N", "N", "N", "", 12.0},
    {103, 1, "", "Prosciutto e melone", 0, "N", "N", "N", "N", "N", "", 9.0},
    {201, 2, "Spaghetti vong.", "Spaghetti alle vongole", 21, "N", "N", "N", "N", "N", "", 13.0},
    {202, 2, "", "Risotto al tartufo", 0, "N", "N", "N", "S", "N", "", 18.0},
    {203, 2, "Lasagne", "Lasagne alla bolognese", 22, "N", "N", "N", "N", "N", "", 11.0},
    {204, 2, "", "Pasta al pomodoro", 0, "N", "N", "N", "N", "N", "", 8.0},
    {205, 2, "", "Trofie al pesto", 0, "N", "N", "N", "N", "N", "", 10.0},
    {251, 2, "", "Più parmigiano", 0, "S", "N", "N", "N", "N", "", 1.0},
    {252, 2, "", "Senza aglio", 0, "S", "N", "N", "N", "N", "", 0.0},
    {253, 2, "", "Piccante", 0, "S", "N", "N", "N", "N", "", 0.0},
    {301, 3, "Tagliata", "Tagliata di manzo", 31, "N", "N", "N", "N", "N", "", 19.0},
    {302, 3, "", "Branzino al forno", 0, "N", "N", "N", "N", "N", "", 17.0},
    {303, 3, "Grigliata", "Grigliata di pesce", 0, "N", "N", "N", "N", "N", "kg", 45.0},
    {304, 3, "", "Cotoletta alla milanese", 0, "N", "N", "N", "S", "N", "", 15.0},
    {305, 3, "", "Ossobuco (vecchio menu)", 0, "N", "N", "S", "N", "N", "", 16.0},
    {351, 3, "", "Ben cotta", 0, "S", "N", "N", "N", "N", "", 0.0},
    {352, 3, "", "Al sangue", 0, "S", "N", "N", "N", "N", "", 0.0},
    {401, 4, "", "Patate al forno", 41, "N", "N", "N", "N", "N", "", 4.0},
    {402, 4, "", "Insalata mista", 0, "N", "N", "N", "N", "N", "", 4.0},
    {403, 4, "", "Verdure grigliate", 0, "N", "N", "N", "N", "N", "", 5.0},
    {501, 5, "Tiramisù", "Tiramisù della casa", 51, "N", "N", "N", "N", "N", "", 6.0},
    {502, 5, "", "Panna cotta", 0, "N", "N", "N", "N", "N", "", 5.0},
    {503, 5, "", "Sorbetto al limone", 0, "N", "N", "N", "N", "N", "", 4.0},
    {601, 6, "Acqua", "Acqua minerale 0,75 l", 61, "N", "N", "N", "N", "S", "", 2.5},
    {602, 6, "", "Vino della casa sfuso", 0, "N", "N", "N", "N", "S", "l", 12.0},
    {603, 6, "", "Caffè", 62, "N", "N", "N", "N", "S", "", 1.5},
    {604, 6, "", "Birra alla spina", 0, "N", "N", "N", "N", "S", "", 5.0},
    {651, 6, "", "Senza ghiaccio", 0, "S", "N", "N", "N", "N", "", 0.0},
    {701, 7, "Menu giorno", "Menu del giorno", 71, "N", "S", "N", "N", "N", "", 25.0},
    {702, 7, "Menu bimbi", "Menu bambini", 0, "N", "S", "N", "N", "N", "", 14.0},
    {801, 8, "", "Porzione ridotta", 0, "S", "N", "N", "N", "N", "", 0.0},
    {901, 9, "", "Coperto", 0, "N", "N", "N", "N", "S", "", 2.0},
};

// Price list L: list 1 as is, 2 for events (+20%), 3 for hotel guests (-10%), 4 for staff (-30%);
// rounded to 50 cents.
double listPrice(double base, qint32 list)
{
    // Indexed by list - 1, so list must be 1 to 4; insertTablesAndMenu passes only those.
    const double factor[] = {1.0, 1.2, 0.9, 0.7};
    // Doubling before rounding and halving after rounds to the nearest 0.5: 13.0 on list 2 gives
    // 13 * 1.2 * 2 = 31.2, rounded to 31, halved to 15.5; on list 4, 13 * 0.7 * 2 = 18.2 gives 18
    // and then 9.0.
    return std::round(base * factor[list - 1] * 2.0) / 2.0;
}

// Every insert of the demo goes through here; the SQL literals are decoded as UTF-8 so accented
// names survive, and params bind to the ? placeholders in order.
void run(HostDatabase &db, const char *sql, const QVariantList &params = {})
{
    db.execute(QString::fromUtf8(sql), params);
}

// An empty C string becomes a null QVariant so optional columns get SQL NULL rather than an empty
// string; any other string is decoded as UTF-8.
QVariant text(const char *s) { return *s ? QVariant(QString::fromUtf8(s)) : QVariant(); }

// Dates of card expiries and room stays are computed from `today`, so a demo created on another
// day has them shifted by the same amount.
void insertStaffAndRooms(HostDatabase &db, const QDate &today)
{
    // Every waiter is a "D" account with CAMERIERE "S"; a non-empty password is stored only in the
    // form encodeWaiterPassword gives, an empty one leaves PASSWD NULL.
    for (const Waiter &w : kWaiters)
        run(db,
            "INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO, TIPOCONTO, "
            "CAMERIERE) VALUES (?, ?, ?, ?, ?, ?, 'D', 'S')",
            {qlonglong(w.id), text(w.name),
             *w.password ? QVariant(encodeWaiterPassword(QString::fromUtf8(w.password))) : QVariant(),
             text(w.modQuantita), text(w.stampRecConti), text(w.liberaTavolo)});
    // Accounts 50 and 51 have CAMERIERE "N", so ANAGRAF also holds accounts that are not waiters;
    // 50 is the only "F" account.
    run(db, "INSERT INTO ANAGRAF (ID, NOMINATIVO, TIPOCONTO, CAMERIERE) VALUES (50, 'Ittica Adriatica Srl', 'F', 'N'),"
            " (51, 'Paolo Conti', 'D', 'N')");

    // Agency codes 1 and 2 are the only ones the cards' agenzia field names; 0 there stores NULL.
    run(db, "INSERT INTO AGENZIE (CODICE, RAGSOC) VALUES (1, 'Viaggi del Sole Srl'), (2, 'Congressi Italia Spa')");
    // One card per type; windows: weekdays only, lunch and dinner, one expired, one promotional.
    const struct
    {
        qlonglong code;
        const char *surname, *name;
        double importo, residuo, credito, residuoCredito;
        int daysToExpiry; // 0 = never expires
        qint32 listino;
        double sconto;
        qint32 tipo;
        double addebitoMin, addebitoMax;
        qint32 giorni;
        const char *dalle1, *alle1, *dalle2, *alle2;
        qint32 agenzia;
    } cards[] = {
        {1000, "Promo", "Estate", 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 127, "", "", "", "", 0},
        {1001, "Ferri", "Andrea", 0, 0, 500, 320, 365, 3, 5, 1, 0, 100, 31, "12:00:00", "15:00:00", "19:00:00",
         "23:00:00", 2},
        {1002, "Marino", "Elena", 200, 150, 0, 0, 180, 0, 0, 2, 10, 60, 127, "", "", "", "", 1},
        {1003, "Galli", "Roberto", 0, 0, 0, 0, 0, 0, 10, 3, 0, 0, 127, "", "", "", "", 0},
        {1004, "Colombo", "Marta", 100, 35.5, 0, 0, 30, 2, 0, 4, 0, 0, 96, "", "", "", "", 0},
        {1005, "Ricci", "Davide", 150, 80, 300, 120, 365, 0, 0, 5, 0, 200, 127, "11:30:00", "14:30:00", "", "", 2},
        {1006, "Bruno", "Chiara", 100, 100, 0, 0, -10, 0, 0, 2, 0, 0, 127, "", "", "", "", 0},
    };
    // Only SCADENZA, LISTINO and CODAGENZIA turn a zero into NULL; the money fields, SCONTO, TIPO
    // and the charge limits are stored even when zero. Card 1004 (30) expires thirty days after
    // today, card 1006 (-10) expired ten days ago.
    for (const auto &c : cards)
        run(db,
            "INSERT INTO TESSERE (TCODE, COGNOME, NOME, IMPORTO, RESIDUO, CREDITO, RESIDUOCREDITO, SCADENZA, LISTINO, "
            "SCONTO, TIPO, ADDEBITOMIN, ADDEBITOMAX, GIORNIVALIDITA, DALLE1, ALLE1, DALLE2, ALLE2, CODAGENZIA) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {c.code, text(c.surname), text(c.name), c.importo, c.residuo, c.credito, c.residuoCredito,
             c.daysToExpiry ? QVariant(today.addDays(c.daysToExpiry)) : QVariant(),
             c.listino ? QVariant(qlonglong(c.listino)) : QVariant(), c.sconto, qlonglong(c.tipo), c.addebitoMin,
             c.addebitoMax, qlonglong(c.giorni), text(c.dalle1), text(c.alle1), text(c.dalle2), text(c.alle2),
             c.agenzia ? QVariant(qlonglong(c.agenzia)) : QVariant()});

    // Client codes 1 to 6 are the ones the stays below book.
    run(db, "INSERT INTO CLIENTI (CODICE, COGNOME, NOME) VALUES (1, 'Fontana', 'Giorgio'), (2, 'Fontana', 'Lucia'),"
            " (3, 'Moretti', 'Franco'), (4, 'Barbieri', 'Anna'), (5, 'Lombardi', 'Stefano'), (6, 'Greco', 'Ilaria')");
    // Rooms 101 and 102 (two guests) are present today, 103's guest leaves today, 104's arrives
    // tomorrow, 105's booking is not checked in yet.
    const struct
    {
        qint32 room, booking, client;
        const char *present;
        // Days from today to the arrival and to the departure date.
        int from, to;
    } stays[] = {{101, 7001, 1, "S", -3, 2}, {102, 7002, 2, "S", -1, 4},  {102, 7003, 3, "S", -1, 4},
                 {103, 7004, 4, "S", -5, 0}, {104, 7005, 5, "S", 1, 6},   {105, 7006, 6, "N", -1, 3}};
    // Each stay writes its booking and then the room row pointing at it; room 102 appears twice,
    // once per booking, which gives it two guests.
    for (const auto &s : stays) {
        run(db, "INSERT INTO PRENOTAZ (CODICE, CODCLI, PRES) VALUES (?, ?, ?)",
            {qlonglong(s.booking), qlonglong(s.client), text(s.present)});
        run(db, "INSERT INTO CAMPRE (CODCAM, CODPRE, ARRIVO, PARTENZA) VALUES (?, ?, ?, ?)",
            {qlonglong(s.room), qlonglong(s.booking), today.addDays(s.from), today.addDays(s.to)});
    }
    run(db, "INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (1, 'Cucina', 2), (2, 'Bar', 2),"
            " (3, 'Direttore Bianchi', 0), (4, 'Reception', 0), (5, 'Archivio', 1)");
    run(db, "INSERT INTO DESTMESSAGGI (TIPO, NUMERO, NOME) VALUES (0, 1, 'Reception')");
}

// Load-test tables start at kFirstLoadTable (101); with the caller's limit of kMaxLoadTables (899)
// the last code is 101 + 899 - 1 = 999, clear of the fixed codes 1 to 41 inserted below.
void insertTablesAndMenu(HostDatabase &db, qint32 loadTables)
{
    for (qint32 t = kFirstLoadTable; t < kFirstLoadTable + loadTables; ++t)
        run(db, "INSERT INTO TAVOLI (CODICE, POSIZIONE) VALUES (?, ?)",
            {qlonglong(t), u"Tavolo %1"_s.arg(t)});
    // Tables 1 to 4 get SERVIZIO 10; tables 5 to 12 leave it NULL.
    for (qint32 t = 1; t <= 12; ++t)
        run(db, "INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO) VALUES (?, ?, ?)",
            {qlonglong(t), u"Tavolo %1"_s.arg(t), t <= 4 ? QVariant(10.0) : QVariant()});
    // Codes 21 to 24 are named "Terrazza 1" to "Terrazza 4" through t - 20, all with SERVIZIO 15.
    for (qint32 t = 21; t <= 24; ++t)
        run(db, "INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO) VALUES (?, ?, 15)",
            {qlonglong(t), u"Terrazza %1"_s.arg(t - 20)});
    // 13 joins 12, and 14 joins 13: a chain of two.
    run(db, "INSERT INTO TAVOLI (CODICE, POSIZIONE, TAVPRINC) VALUES (13, 'Tavolo 13', 12), (14, 'Tavolo 14', 13)");
    // Tables 40 and 41 are the ones NascondiTav.txt lists, so that file names only tables that
    // exist.
    run(db, "INSERT INTO TAVOLI (CODICE, POSIZIONE, TAVTEMP, NOEXPTERMINALI) VALUES (30, 'Asporto', 'S', 'N'),"
            " (31, 'Banco bar', 'N', 'S'), (40, 'Sala privata', 'N', 'N'), (41, 'Saletta', 'N', 'N')");

    // These codes are the category values used in kDishes; category 9 has no scancode, and 8 and 9
    // have no SEQDEF.
    run(db, "INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF) VALUES (1, 'Antipasti', 1, 1),"
            " (2, 'Primi', 2, 2), (3, 'Secondi', 3, 3), (4, 'Contorni', 4, 3), (5, 'Dolci', 5, 4),"
            " (6, 'Bevande', 6, 0), (7, 'Menu', 7, 1), (8, 'Varie', 8, NULL), (9, 'Servizio', NULL, NULL)");
    // Each dish gets one PIATTI row and four LISTINIPIATTI rows, one per price list 1 to 4.
    for (const Dish &d : kDishes) {
        run(db,
            "INSERT INTO PIATTI (CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU, OBSOLETO, "
            "ESAURITO, NOSERVIZIO, UM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {qlonglong(d.code), qlonglong(d.category), text(d.shortName), text(d.name),
             d.scancode ? QVariant(qlonglong(d.scancode)) : QVariant(), text(d.variation), text(d.menu),
             text(d.obsolete), text(d.soldOut), text(d.noService), text(d.unit)});
        for (qint32 list = 1; list <= 4; ++list)
            run(db, "INSERT INTO LISTINIPIATTI (CODICEPIATTO, CODICELISTINO, PREZZO) VALUES (?, ?, ?)",
                {qlonglong(d.code), qlonglong(list), listPrice(d.price, list)});
    }
    // Menu del giorno: a first course, a main course and two side dishes (pool 3 recurs twice).
    run(db, "INSERT INTO POOLMENU (ID, IDPIATTOMENU, DESCRIZIONE, RICORRENZE) VALUES (1, 701, 'Primo a scelta', 1),"
            " (2, 701, 'Secondo a scelta', 1), (3, 701, 'Contorni', 2), (4, 702, 'Primo bimbi', 1),"
            " (5, 702, 'Dolce', 1)");
    // Pool 1 holds dish 203, which placeOrders orders as a member of pool 1 of menu 701; removing
    // either entry breaks that order line.
    run(db, "INSERT INTO PIATTIPOOLMENU (IDPOOLMENU, IDPIATTO) VALUES (1, 201), (1, 203), (1, 204), (1, 205),"
            " (2, 301), (2, 302), (2, 304), (3, 401), (3, 402), (3, 403), (4, 204), (4, 203), (5, 502), (5, 503)");
}

// Settings are stored as key/value text; every value here is non-empty, so none becomes NULL.
void insertSettings(HostDatabase &db)
{
    // R_CodCoperto and the lunch and dinner entries name dish 901, the "Coperto" row of kDishes,
    // so that dish must stay.
    const char *const settings[][2] = {
        {"SYS_Edizione", "top"},
        {"2Ext_Palm_Qv_DiskLog", "si"},
        {"2Ext_Palm_Qv_Port", "1"},
        {"2Ext_Palm_Qv_Baud", "57600"},
        {"2Ext_Palm_Qv_ManualCardCode", "si"},
        {"2Ext_Palm_Qv_Fonts", "0"},
        {"2Ext_Palm_Qv_TimeOut", "5"},
        {"2Ext_Palm_Qv_NewLists", "si"},
        {"HR_Ext8Attivo", "si"},
        {"R_VincoloTavCam", "no"},
        {"R_CardObbligatoria", "no"},
        {"2Ext_Palm_Qv_SottoCAuto", "no"},
        {"2Ext_Palm_Qv_TavoliFrazionati", "no"},
        {"2Ext_Palm_Qv_PosizionamentoUltimoPiatto", "si"},
        {"2Ext_Palm_Qv_TrasferimentoCameraManuale", "no"},
        {"2Ext_Palm_Qv_NotePiedePRBT", "Grazie e arrivederci! Trattoria del Porto - Via del Molo 3, Cesenatico"},
        {"HR_Messaggi", "si"},
        {"2Ext_Palm_Sc_Pr", "80"},
        {"2Ext_Palm_Sc_Pcto", "81"},
        {"2Ext_Palm_Sc_Rf", "82"},
        {"2Ext_Palm_Sc_Sc", "83"},
        {"2Ext_Palm_Sc_PrBt", "84"},
        {"2Ext_Palm_Sc_PrBtSc", "85"},
        {"2Ext_Palm_Sc_RfBt", "86"},
        {"2Ext_Palm_Sc_Var", "87"},
        {"2Ext_Palm_Sc_Descr", "88"},
        {"2Ext_Palm_Sc_Funz", "89"},
        {"2Ext_Palm_Sc_Msg", "90"},
        {"2Ext_Palm_Sc_Seq", "91"},
        {"2Ext_Palm_Sc_Pcard", "92"},
        {"2Ext_Palm_Sc_Lcard", "93"},
        {"2Ext_Palm_Sc_Csep", "94"},
        {"2Ext_Palm_Sc_CodiceP", "95"},
        {"2Ext_Palm_Sc_SottoC", "96"},
        {"R_CodCoperto", "901"},
        {"R_CopertoColazione", "-1"},
        {"R_CopertoPranzo", "901"},
        {"R_CopertoCena", "901"},
        {"7Ext_Rc_EthECRDefaultDesc", "Cassa sala"},
        {"7Ext_Rc_EthECRList", "2_Bar|3_Terrazza|4_Pizzeria"},
    };
    for (const auto &s : settings)
        run(db, "INSERT INTO IMPOSTAZIONI (CHIAVE, VALORE) VALUES (?, ?)", {text(s[0]), text(s[1])});
}

// QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed or short
// write leaves any earlier file as it was; both cases throw with the file's error string.
void writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw QvoError(kRefused, u"cannot write %1: %2"_s.arg(path, file.errorString()));
}

// Orders already on two tables, stored the way a terminal stores them.
void placeOrders(SqlHostServer &server)
{
    // Builds one order line from dish code, quantity and seq; every line carries tcode "-1".
    const auto order = [](qint32 dish, double quant, qint32 seq) {
        OrderLineArgs a;
        a.piatto = dish;
        a.quant = quant;
        a.seq = seq;
        a.tcode = u"-1"_s;
        return a;
    };
    // Table 2 gets waiter 1 and five lines; variation 251 is given the same seq 2 as dish 201
    // before it.
    auto t2 = server.OpenTable(2);
    t2->SetCameriere(1);
    t2->AggiungiRiga(order(901, 2, 0));
    t2->AggiungiRiga(order(101, 1, 1));
    t2->AggiungiRiga(order(201, 2, 2));
    t2->AggiungiRiga(order(251, 1, 2));
    t2->AggiungiRiga(order(601, 1, 0));
    // Each table's lines are committed together under one fresh id from NewBatchId.
    t2->Commit(NewBatchId());
    auto t12 = server.OpenTable(12);
    t12->SetCameriere(2);
    // Table 12 is served at price list 2, unlike table 2, which sets no list.
    t12->SetListino(2);
    t12->AggiungiRiga(order(701, 1, 1));
    // Dish 203 goes in as a component of menu 701 through idPoolMenu 1, so it must be in
    // PIATTIPOOLMENU for pool 1.
    OrderLineArgs component = order(203, 1, 1);
    component.idPoolMenu = 1;
    t12->AggiungiRiga(component);
    t12->AggiungiRiga(order(603, 2, 4));
    t12->Commit(NewBatchId());
}

} // namespace

// The heading, padded with spaces to 200 bytes, is followed by 400 bytes where byte i is 1 + i %
// 99: i = 0 gives 1, i = 98 gives 99, i = 99 gives 1 again. Each of the 600 bytes then becomes two
// upper-case hex digits.
QString demoLayoutHex()
{
    // A 200-character heading (not sent), then two 200-character blocks: the touch areas of a
    // 10 x 20 grid, each holding the scancode it sends.
    QByteArray layout = QByteArray("QUARVO LAYOUT TRATTORIA DEL PORTO").leftJustified(200, ' ');
    for (int i = 0; i < 400; ++i)
        layout.append(char(1 + (i % 99)));
    return QString::fromLatin1(layout.toHex().toUpper());
}

void createDemoRestaurant(const QString &url, const Clock &clock, const QString &filesFolder,
                          qint32 loadTables)
{
    // The range is checked before the database is touched, so a bad --tables leaves nothing
    // created.
    if (loadTables < 0 || loadTables > kMaxLoadTables)
        throw QvoError(kRefused,
                       u"--tables wants 0 to %1 load-test tables, not %2"_s.arg(kMaxLoadTables).arg(loadTables));
    HostDatabase db(url);
    if (!db.create())
        throw QvoError(kNotReady, db.lastError());
    // Any row in ANAGRAF, waiter or not, makes the command refuse.
    RecordSet existing = db.query(u"SELECT COUNT(*) AS N FROM ANAGRAF"_s);
    existing.MoveFirst();
    if (existing.Field(u"N"_s).toLongLong() > 0)
        throw QvoError(kRefused, u"the database already holds a restaurant: demo not created (init-demo --if-empty leaves it as it is)"_s);
    // The folder is made before the transaction, so a failure here leaves the database without
    // demo data.
    if (!makePrivateFolder(filesFolder))
        throw QvoError(kRefused, u"cannot create the folder %1"_s.arg(filesFolder));
    // All three inserts commit together or not at all.
    db.transaction([&] {
        insertStaffAndRooms(db, clock.now().date());
        insertTablesAndMenu(db, loadTables);
        insertSettings(db);
    });
    // The server opens the database only after the transaction has committed, so it sees the
    // tables, dishes and waiters that placeOrders uses.
    SqlHostServer::Options options;
    options.url = url;
    SqlHostServer server(clock, options);
    if (!server.IsReady())
        throw QvoError(kNotReady, server.LastError());
    placeOrders(server);
    // Names tables 40 and 41 with CRLF line ends, spaces around 41 and a line that is no table
    // code.
    writeFile(QDir(filesFolder).filePath(u"NascondiTav.txt"_s), "40\r\n 41 \r\nsala riservata\r\n");
    writeFile(QDir(filesFolder).filePath(u"Quarvo.bly"_s), demoLayoutHex().toLatin1());
}

} // namespace quarvo
