/*
 * Implements the typed statements of SqlHostServer: table state updates, lookups of a table's
 * lines and sub-accounts, sold-out dishes, prices, card data, and the lists loaded when terminals
 * start. Most methods build a statement with "?" placeholders, bind codes as qlonglong and run it
 * through db(), returning the RecordSet as it is or reading it into plain values. Optional lists
 * of hidden codes become a NOT IN condition through notIn, and clause joins it to the statement,
 * so an empty list adds nothing.
 */
#include "host/SqlHostServer.h"

#include "common/NullSafe.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// "(column NOT IN (?, ?, ...))" with the codes appended to `params`; "" for no codes.
QString notIn(const QString &column, const QList<qint32> &codes, QVariantList &params)
{
    // An empty list yields "", which clause then turns into no condition at all.
    if (codes.isEmpty())
        return {};
    QStringList marks;
    // One placeholder per code, appended after whatever `params` already holds, so any "?" earlier
    // in the statement must be bound first. Example: column "T1.CODICE", codes {3, 7} gives
    // "(T1.CODICE NOT IN (?, ?))" and appends 3 and 7.
    for (qint32 code : codes) {
        marks << u"?"_s;
        params << qlonglong(code);
    }
    return u"("_s + column + u" NOT IN ("_s + marks.join(u", "_s) + u"))"_s;
}

// `prefix` and the condition with a space after it, or "" for no condition.
QString clause(const QString &prefix, const QString &condition)
{
    // The trailing space lets the next fragment, such as "ORDER BY", follow directly. Example:
    // ("AND ", "(X NOT IN (?))") gives "AND (X NOT IN (?)) ".
    return condition.isEmpty() ? QString() : prefix + condition + u" "_s;
}

// The lists an operator fills before the terminals can be served, and how each is counted.
const std::pair<const char16_t *, const char16_t *> kRequiredData[] = {
    {u"waiters", u"SELECT COUNT(*) AS N FROM ANAGRAF WHERE (TIPOCONTO = 'D') AND (CAMERIERE = 'S')"},
    {u"tables", u"SELECT COUNT(*) AS N FROM TAVOLI"},
    {u"categories", u"SELECT COUNT(*) AS N FROM CPIATTI"},
    {u"dishes", u"SELECT COUNT(*) AS N FROM PIATTI WHERE (OBSOLETO <> 'S')"},
};

} // namespace

void SqlHostServer::MarkTableBillPrinted(qint32 code)
{
    // Sets state 1 on the table, where MarkTable sets 2; a code that matches no row changes
    // nothing.
    db().execute(u"UPDATE TAVOLI SET STATO = 1 WHERE (CODICE = ?)"_s, {qlonglong(code)});
}

void SqlHostServer::MarkTable(qint32 code)
{
    db().execute(u"UPDATE TAVOLI SET STATO = 2 WHERE (CODICE = ?)"_s, {qlonglong(code)});
}

qint32 SqlHostServer::MainTableOf(qint32 code)
{
    // Rows with a null main table are filtered out, so "no main table" and "no such table" both
    // give an empty result.
    RecordSet rs = db().query(u"SELECT TAVPRINC FROM TAVOLI WHERE (CODICE = ?) AND (TAVPRINC IS NOT NULL)"_s,
                              {qlonglong(code)});
    rs.MoveFirst();
    // Both empty cases return 0.
    return rs.Eof() ? 0 : NullToLng(rs.Field(u"TAVPRINC"_s), 0);
}

TableLines SqlHostServer::StoredTableLines(qint32 code)
{
    // The same connection is passed to the stored-lines reader, so db() is asked only once.
    HostDatabase &d = db();
    return d.storedLines().read(d, code);
}

QList<qint32> SqlHostServer::SoldOutDishes()
{
    // Only dishes flagged 'S' count; codes come back in ascending order, a null code read as -1.
    RecordSet rs = db().query(u"SELECT CODICE FROM PIATTI WHERE ESAURITO = 'S' ORDER BY CODICE"_s);
    QList<qint32> codes;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        codes.append(NullToLng(rs.Field(u"CODICE"_s), -1));
    return codes;
}

QStringList SqlHostServer::TableSubAccounts(qint32 code)
{
    // Distinct non-null sub-account ids of the table's lines, sorted.
    RecordSet rs =
        db().query(u"SELECT DISTINCT IDCONTOSEP FROM MOVTAV WHERE (TAVOLO = ?) AND (IDCONTOSEP IS NOT NULL) "
                   "ORDER BY IDCONTOSEP"_s,
                   {qlonglong(code)});
    QStringList ids;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        ids.append(NullToStr(rs.Field(u"IDCONTOSEP"_s), QString()));
    return ids;
}

RecordSet SqlHostServer::TableOccupancy(const QList<qint32> &hidden)
{
    QVariantList params;
    // The hidden codes are the only parameters of this statement.
    const QString filter = notIn(u"T1.CODICE"_s, hidden, params);
    // T2 is the main table of T1 through TAVPRINC, so each row carries its own occupancy time and
    // progressive (_1) and those of its main table (_2); a table without a main table gets nulls
    // in the _2 columns. Temporary tables are left out.
    return db().query(
        u"SELECT T1.CODICE, T1.POSIZIONE, T1.ORAOCCUPAZ AS ORAOCCUPAZ_1, T1.PROGR AS PROGR_1, T1.TAVPRINC, "
        u"T2.ORAOCCUPAZ AS ORAOCCUPAZ_2, T2.PROGR AS PROGR_2 FROM (TAVOLI T1 LEFT OUTER JOIN TAVOLI T2 ON "
        u"T1.TAVPRINC = T2.CODICE) WHERE (T1.TAVTEMP <> 'S') "_s +
            clause(u"AND "_s, filter) + u"ORDER BY T1.CODICE"_s,
        params);
}

RecordSet SqlHostServer::RoomGuests(qint32 room, const QDate &day)
{
    // Guests marked present whose stay covers `day`: arrival on or before it and departure on or
    // after it, so `day` is bound twice.
    return db().query(
        u"SELECT CP.CODCAM, CP.CODPRE, C.COGNOME, C.NOME FROM ((CAMPRE CP INNER JOIN PRENOTAZ P ON "
        "CP.CODPRE = P.CODICE) INNER JOIN CLIENTI C ON P.CODCLI = C.CODICE) WHERE (P.PRES = 'S') AND "
        "(CP.ARRIVO <= ?) AND (CP.PARTENZA >= ?) AND (CP.CODCAM = ?)"_s,
        {day, day, qlonglong(room)});
}

RecordSet SqlHostServer::TableAmounts(qint32 table, qint32 priceList,
                                      const std::optional<QString> &subAccount)
{
    // The table code goes first because M.TAVOLO holds the first "?" in both forms of the
    // statement.
    QVariantList params{qlonglong(table)};
    QString sql;
    // A non-zero price list prices each line from that list, and the inner join drops lines whose
    // dish has no price there; 0 uses the price stored on the line.
    if (priceList != 0) {
        sql = u"SELECT (M.QUANT * LP.PREZZO) AS IMPORTO, P.NOSERVIZIO "
              "FROM ((MOVTAV M INNER JOIN PIATTI P ON M.PIATTO = P.CODICE) INNER JOIN LISTINIPIATTI LP ON "
              "P.CODICE = LP.CODICEPIATTO) WHERE (M.TAVOLO = ?) AND (LP.CODICELISTINO = ?)"_s;
        params << qlonglong(priceList);
    } else {
        sql = u"SELECT (M.QUANT * M.PREZZO) AS IMPORTO, P.NOSERVIZIO "
              "FROM (MOVTAV M INNER JOIN PIATTI P ON M.PIATTO = P.CODICE) WHERE (M.TAVOLO = ?)"_s;
    }
    // Three cases: nullopt takes all lines; "" takes lines without a sub-account, null or empty;
    // any other value takes that sub-account. Example: priceList 5 and "A" bind {table, 5, "A"}.
    if (subAccount && subAccount->isEmpty()) {
        sql += u" AND (M.IDCONTOSEP IS NULL OR M.IDCONTOSEP = '')"_s;
    } else if (subAccount) {
        sql += u" AND (M.IDCONTOSEP = ?)"_s;
        params << *subAccount;
    }
    return db().query(sql, params);
}

RecordSet SqlHostServer::DishPrice(qint32 priceList, qint32 dish)
{
    return db().query(
        u"SELECT LP.PREZZO, P.NOSERVIZIO FROM (LISTINIPIATTI LP INNER JOIN PIATTI P ON LP.CODICEPIATTO = "
        "P.CODICE) WHERE (LP.CODICELISTINO = ?) AND (LP.CODICEPIATTO = ?)"_s,
        {qlonglong(priceList), qlonglong(dish)});
}

// nullopt only when the dish has no row in the list; a row with a null price gives 0.
std::optional<double> SqlHostServer::ListPrice(qint32 dish, qint32 priceList)
{
    RecordSet rs =
        db().query(u"SELECT PREZZO FROM LISTINIPIATTI WHERE (CODICEPIATTO = ?) AND (CODICELISTINO = ?)"_s,
                   {qlonglong(dish), qlonglong(priceList)});
    rs.MoveFirst();
    if (rs.Eof())
        return std::nullopt;
    return NullToDbl(rs.Field(u"PREZZO"_s), 0);
}

QList<qint32> SqlHostServer::MenuComponentLines(qint32 table)
{
    // Ids of the table's lines that belong to a menu pool.
    RecordSet rs = db().query(u"SELECT ID FROM MOVTAV WHERE (TAVOLO = ?) AND (IDPOOLMENU IS NOT NULL)"_s,
                              {qlonglong(table)});
    QList<qint32> ids;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        ids.append(NullToLng(rs.Field(u"ID"_s), -1));
    return ids;
}

RecordSet SqlHostServer::CardHolder(qint32 card)
{
    // The outer join keeps a card that has no agency, with RAGSOC null.
    return db().query(
        u"SELECT T.COGNOME, T.NOME, T.IMPORTO, T.RESIDUO, T.CREDITO, T.RESIDUOCREDITO, T.SCADENZA, "
        u"T.LISTINO, T.SCONTO, T.TIPO, T.ADDEBITOMIN, T.ADDEBITOMAX, T.GIORNIVALIDITA, T.DALLE1, "
        u"T.ALLE1, T.DALLE2, T.ALLE2, A.RAGSOC FROM (TESSERE T LEFT OUTER JOIN AGENZIE A ON "
        u"T.CODAGENZIA = A.CODICE) WHERE T.TCODE = ?"_s,
        {qlonglong(card)});
}

RecordSet SqlHostServer::CardLimits(qint32 card)
{
    return db().query(
        u"SELECT IMPORTO, RESIDUO, LISTINO, SCONTO, CREDITO, RESIDUOCREDITO, TIPO, ADDEBITOMIN, "
        "ADDEBITOMAX FROM TESSERE WHERE (TCODE = ?)"_s,
        {qlonglong(card)});
}

RecordSet SqlHostServer::CardPriceTerms(qint32 card)
{
    return db().query(u"SELECT LISTINO, SCONTO FROM TESSERE WHERE TCODE = ?"_s, {qlonglong(card)});
}

RecordSet SqlHostServer::CardBalance(qint32 card)
{
    return db().query(
        u"SELECT IMPORTO, RESIDUO, CREDITO, RESIDUOCREDITO, TIPO, ADDEBITOMAX FROM TESSERE WHERE TCODE = ?"_s,
        {qlonglong(card)});
}

RecordSet SqlHostServer::CardBillTerms(qint32 card)
{
    return db().query(u"SELECT LISTINO, SCONTO, ADDEBITOMIN FROM TESSERE WHERE TCODE = ?"_s,
                      {qlonglong(card)});
}

double SqlHostServer::CardCharged(qint32 card)
{
    // Sums quantity times price over the lines charged to the card; a null sum reads as 0.
    RecordSet rs =
        db().query(u"SELECT SUM(QUANT * PREZZO) AS TOTCARD FROM MOVTAV WHERE TCODE = ? GROUP BY TCODE"_s,
                   {qlonglong(card)});
    rs.MoveFirst();
    return NullToDbl(rs.Field(u"TOTCARD"_s), 0);
}

RecordSet SqlHostServer::Waiters()
{
    // The same condition that MissingRestaurantData counts as waiters.
    return db().query(
        u"SELECT ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO FROM ANAGRAF "
        u"WHERE (TIPOCONTO = 'D') AND (CAMERIERE = 'S')"_s);
}

RecordSet SqlHostServer::TerminalTables(const QList<qint32> &hidden)
{
    QVariantList params;
    const QString filter = notIn(u"CODICE"_s, hidden, params);
    // Leaves out temporary tables and those flagged as not shown on terminals.
    return db().query(u"SELECT CODICE, POSIZIONE, SERVIZIO FROM TAVOLI WHERE (TAVTEMP <> 'S') AND "
                      u"(NOEXPTERMINALI <> 'S') "_s +
                          clause(u"AND "_s, filter) + u"ORDER BY CODICE"_s,
                      params);
}

RecordSet SqlHostServer::Categories(const QList<qint32> &hiddenCategories)
{
    QVariantList params;
    const QString filter = notIn(u"CODICE"_s, hiddenCategories, params);
    // "WHERE" is the prefix here because the filter is the only condition.
    return db().query(u"SELECT CODICE, CATEGORIA, SCANCODE FROM CPIATTI "_s + clause(u"WHERE "_s, filter) +
                          u"ORDER BY CODICE"_s,
                      params);
}

RecordSet SqlHostServer::Dishes(const QList<qint32> &hiddenCategories)
{
    QVariantList params;
    const QString filter = notIn(u"P.CATEGORIA"_s, hiddenCategories, params);
    // Filtering on the dish's category hides every dish of a hidden category; dishes sort by
    // description ignoring case.
    return db().query(u"SELECT P.CODICE, P.CATEGORIA, P.DESCBREVE, P.DESCRIZIONE, P.SCANCODE, P.VARIAZIONE, "
                      u"P.MENU, C.SEQDEF FROM (PIATTI P INNER JOIN CPIATTI C ON P.CATEGORIA = C.CODICE) "
                      u"WHERE (OBSOLETO <> 'S') "_s +
                          clause(u"AND "_s, filter) + u"ORDER BY UPPER(P.DESCRIZIONE)"_s,
                      params);
}

RecordSet SqlHostServer::MenuPools(qint32 menuDish, const QList<qint32> &hiddenCategories)
{
    // The menu dish is bound before the filter codes because its "?" comes first.
    QVariantList params{qlonglong(menuDish)};
    const QString filter = notIn(u"P.CATEGORIA"_s, hiddenCategories, params);
    // DISTINCT because the joins give one row per dish of a pool; a pool whose dishes all lie in
    // hidden categories drops out.
    return db().query(u"SELECT DISTINCT PM.ID, PM.RICORRENZE, PM.DESCRIZIONE FROM ((POOLMENU PM INNER JOIN "
                      u"PIATTIPOOLMENU PPM ON PM.ID = PPM.IDPOOLMENU) INNER JOIN PIATTI P ON PPM.IDPIATTO = "
                      u"P.CODICE) WHERE (PM.IDPIATTOMENU = ?) "_s +
                          clause(u"AND "_s, filter) + u"ORDER BY PM.ID"_s,
                      params);
}

RecordSet SqlHostServer::PoolDishes(qint32 pool, const QList<qint32> &hiddenCategories)
{
    QVariantList params{qlonglong(pool)};
    const QString filter = notIn(u"P.CATEGORIA"_s, hiddenCategories, params);
    // The pool's dish codes, leaving out hidden categories, sorted like Dishes.
    return db().query(u"SELECT PPM.IDPIATTO FROM (PIATTIPOOLMENU PPM INNER JOIN PIATTI P ON PPM.IDPIATTO = "
                      u"P.CODICE) WHERE (PPM.IDPOOLMENU = ?) "_s +
                          clause(u"AND "_s, filter) + u"ORDER BY UPPER(P.DESCRIZIONE)"_s,
                      params);
}

QStringList SqlHostServer::MissingRestaurantData()
{
    QStringList missing;
    // One count per entry, in table order; the result names each list with no rows, and is empty
    // when all are filled.
    for (const auto &[name, sql] : kRequiredData) {
        RecordSet rs = db().query(QString::fromUtf16(sql));
        rs.MoveFirst();
        if (rs.Field(u"N"_s).toLongLong() == 0)
            missing << QString::fromUtf16(name);
    }
    return missing;
}

} // namespace quarvo
