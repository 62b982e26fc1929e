/*
 * Builds a demo restaurant in a fresh test database, loads its lists into `dati`, and puts a
 * dispatcher and session registry in front of a recording driver. Test helpers then build raw
 * terminal telegrams, pass them through the dispatcher, and inspect the single reply, the session
 * state, the disk log and the stored order rows. `SetUp` must finish first. It creates host, log
 * and error report, fills the database and loads lists, and only then builds the session context,
 * registry and dispatcher, which take references to those objects.
 */
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "content/ListLoader.h"
#include "link/Telegram.h"
#include "link/WireCodec.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace quarvo::test {

// The host must exist before `addRestaurant` and `CaricaListe` query it, and the lists must be
// loaded before the checksums are overwritten.
void DialogueTest::SetUp()
{
    QUARVO_REQUIRE_DATABASE(database);
    SqlHostServer::Options options;
    options.url = url;
    options.textFolder = database.folder();
    host = std::make_unique<SqlHostServer>(clock, options);
    // Stops setup with the host's own error text, since every later step runs queries through
    // `host`.
    ASSERT_TRUE(host->IsReady()) << host->LastError().toStdString();
    log = std::make_unique<Logger>(clock, database.folder());
    ASSERT_TRUE(log->SetDiskLog(true));
    errors = std::make_unique<ErrorReport>(*log, ui, [] {});
    addRestaurant();
    dati.settings.CardAttive = true;
    ASSERT_TRUE(CaricaListe(dati, *host, *log));
    // Overwritten after loading so the host's checksums equal the defaults `powerOn` writes into
    // its telegram.
    dati.settings.CHKListe = kListChecksum;
    dati.settings.CHKMacro = kMacroChecksum;
    qvo.listSelection = [](const QByteArray &t) { return wire::listSelection(t); };

    // The factory opens a new `SqlHostServer` on the same url each time it is called, without a
    // text folder; the shared `host` is passed alongside it.
    sessionContext.reset(new SessionContext{dati, schermo, *log, qvo, clock,
                                            [this]() -> std::unique_ptr<HostServer> {
                                                SqlHostServer::Options o;
                                                o.url = url;
                                                return std::make_unique<SqlHostServer>(clock, o);
                                            },
                                            *host, nomeGestionale});
    // The registry and dispatcher hold the context objects by reference, so they are built last.
    palmari = std::make_unique<SessionRegistry>(*sessionContext);
    dispatcher = std::make_unique<Dispatcher>(
        DialogueContext{dati, *palmari, *log, *errors, qvo, *host, clock, schermo});
}

// The query's result is discarded; `exec` only runs inserts and updates.
void DialogueTest::exec(const QString &sql, const QVariantList &params)
{
    host->OpenQuery(sql, params);
}

void DialogueTest::addRestaurant()
{
    const QString waiter =
        u"INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO, "
        u"TIPOCONTO, CAMERIERE) VALUES (?, ?, ?, ?, ?, ?, 'D', 'S')"_s;
    exec(waiter, {1, u"Mario"_s, u"FYmU20"_s, u"N"_s, u"S"_s, u"N"_s});
    exec(waiter, {2, u"Lucia"_s, QVariant(), u"S"_s, u"N"_s, u"S"_s});

    const QString table = u"INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO, TAVPRINC) VALUES (?, ?, 0, ?)"_s;
    exec(table, {1, u"Sala 1"_s, QVariant()});
    exec(table, {12, u"Terrazza 12"_s, QVariant()});
    // TAVPRINC 12 joins table code 20 to table code 12.
    exec(table, {20, u"Bar"_s, 12});

    const QString category =
        u"INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF) VALUES (?, ?, ?, NULL)"_s;
    exec(category, {10, u"Antipasti"_s, 5});
    exec(category, {20, u"Primi"_s, QVariant()});
    exec(category, {30, u"Coperti"_s, QVariant()});
    exec(category, {50, u"Menu"_s, 9});

    const QString dish = u"INSERT INTO PIATTI (CODICE, CATEGORIA, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU) "
                         u"VALUES (?, ?, ?, ?, ?, ?)"_s;
    exec(dish, {101, 10, u"Bruschetta"_s, 3, u"N"_s, u"N"_s});
    exec(dish, {102, 10, u"Caprese"_s, QVariant(), u"N"_s, u"N"_s});
    exec(dish, {103, 20, u"Lasagne"_s, QVariant(), u"N"_s, u"N"_s});
    exec(dish, {104, 10, u"aglio extra"_s, QVariant(), u"S"_s, u"N"_s});
    exec(dish, {106, 50, u"Menu del giorno"_s, 4, u"N"_s, u"S"_s});
    exec(dish, {107, 20, u"Tiramisu"_s, QVariant(), u"N"_s, u"N"_s});
    exec(dish, {108, 50, u"Menu degustazione"_s, 6, u"N"_s, u"S"_s});
    exec(dish, {190, 30, u"Coperto"_s, QVariant(), u"N"_s, u"N"_s});
    // Every dish, including the cover 190, gets price 2.5 in price list 1.
    for (int code : {101, 102, 103, 104, 106, 107, 108, 190})
        exec(u"INSERT INTO LISTINIPIATTI (CODICEPIATTO, CODICELISTINO, PREZZO) VALUES (?, 1, ?)"_s,
             {code, 2.5});

    const QString pool =
        u"INSERT INTO POOLMENU (ID, IDPIATTOMENU, DESCRIZIONE, RICORRENZE) VALUES (?, ?, ?, 1)"_s;
    const QString member = u"INSERT INTO PIATTIPOOLMENU (IDPOOLMENU, IDPIATTO) VALUES (?, ?)"_s;
    // Dish 106 gets two pools with one member each, while 108 gets one pool offering 102 or 103.
    exec(pool, {300, 106, u"Primo"_s});
    exec(member, {300, 103});
    exec(pool, {301, 106, u"Dolce"_s});
    exec(member, {301, 107});
    exec(pool, {302, 108, u"Scelta"_s});
    exec(member, {302, 102});
    exec(member, {302, 103});

    host->SetConfigValue(u"7Ext_Rc_EthECRList"_s, u"2_Bar|3_Sala"_s);
    host->SetConfigValue(u"R_CodCoperto"_s, u"190"_s);
    // Each pair maps a config key to a function code, which is stored as decimal text.
    const std::pair<const char16_t *, int> functions[] = {
        {u"2Ext_Palm_Sc_Funz", 20},   {u"2Ext_Palm_Sc_Var", 21},   {u"2Ext_Palm_Sc_Descr", 22},
        {u"2Ext_Palm_Sc_Pr", 23},     {u"2Ext_Palm_Sc_Pcto", 24},  {u"2Ext_Palm_Sc_Seq", 25},
        {u"2Ext_Palm_Sc_SottoC", 26}, {u"2Ext_Palm_Sc_Pcard", 27}, {u"2Ext_Palm_Sc_Msg", 30},
    };
    for (const auto &[key, value] : functions)
        host->SetConfigValue(QString::fromUtf16(key), QString::number(value));
}

// Clears the driver's record first, so the checks below see only this telegram's reply. Returning
// empty calls when nothing was sent keeps the `back()` calls from touching an empty list. The
// reply must go to the terminal read from the request and carry instruction 16.
Calls DialogueTest::send(const QByteArray &tele)
{
    qvo.clear();
    dispatcher->ReceivedTelegram(tele);
    const qint32 terminal = qvo.GetTerminal(tele);
    EXPECT_EQ(qvo.telegrams.size(), 1u) << qvo.dump().toStdString();
    EXPECT_TRUE(qvo.strays.empty()) << qvo.dump().toStdString();
    if (qvo.telegrams.empty())
        return {};
    EXPECT_TRUE(qvo.telegrams.back().sent);
    EXPECT_EQ(qvo.telegrams.back().sentTo, terminal);
    EXPECT_EQ(qvo.telegrams.back().terminal, terminal);
    EXPECT_EQ(qvo.telegrams.back().instruction, 16);
    return qvo.telegrams.back().calls;
}

// Layout is terminal low byte, terminal high byte, instruction byte, then data; terminal 7 gives
// 0x07 0x00 before the instruction.
QByteArray DialogueTest::telegram(qint32 instruction, const QByteArray &data, qint32 terminal)
{
    QByteArray t;
    t.append(char(terminal & 0xFF));
    t.append(char((terminal >> 8) & 0xFF));
    t.append(char(instruction));
    return t + data;
}

// Checksums are stored low byte first at offsets 3–4 and 6–7, so 0x0102 becomes data[3]=0x02 and
// data[4]=0x01. Bytes 0, 1 and 5 stay zero.
QByteArray DialogueTest::powerOn(qint32 terminal, qint32 listChk, qint32 macroChk)
{
    QByteArray data(8, '\0');
    data[2] = char(1); // card reader present
    data[3] = char(listChk & 0xFF);
    data[4] = char(listChk >> 8);
    data[6] = char(macroChk & 0xFF);
    data[7] = char(macroChk >> 8);
    return telegram(QUARVOPOWERONINSTR, data, terminal);
}

QByteArray DialogueTest::keys(const std::vector<std::pair<int, int>> &pairs, qint32 terminal)
{
    // One leading zero byte precedes the scan/key pairs, each value cut to one byte.
    QByteArray data(1, '\0');
    for (const auto &[scan, key] : pairs) {
        data.append(char(scan));
        data.append(char(key));
    }
    return telegram(KEYBSTRINGINSTR, data, terminal);
}

QByteArray DialogueTest::listRow(qint32 row, qint32 terminal)
{
    return wire::listSelectionTelegram(quint16(terminal), quint16(row));
}

QByteArray DialogueTest::msgBoxAnswer(bool confirmed, qint32 terminal)
{
    // Scan 251 carries the answer: 1 for confirm, 2 for refuse.
    return keys({{251, confirmed ? 1 : 2}}, terminal);
}

QByteArray DialogueTest::keyboardText(const QString &text, bool ok, qint32 terminal)
{
    std::vector<std::pair<int, int>> pairs;
    // Each character's code goes out as one byte through `keys`, so only its low byte survives;
    // 'A' gives {253, 65}.
    for (QChar c : text)
        pairs.push_back({253, c.unicode()});
    if (ok)
        pairs.push_back({253, 17});
    return keys(pairs, terminal);
}

// Returns pairs rather than a telegram so callers can combine them with other keys before calling
// `keys`; scan 250 with key 3 ends the entry.
std::vector<std::pair<int, int>> DialogueTest::typed(const QString &text)
{
    std::vector<std::pair<int, int>> pairs;
    for (QChar c : text)
        pairs.push_back({250, c.unicode()});
    pairs.push_back({250, 3});
    return pairs;
}

CQvo &DialogueTest::session()
{
    // Throws instead of dereferencing null, so a test with no session for kTerminal fails loudly.
    CQvo *s = palmari->Palmare(palmari->GetQvoIndex(kTerminal, false));
    if (!s)
        throw std::runtime_error("no session for the terminal");
    return *s;
}

QString DialogueTest::diskLog() const
{
    QFile file(log->diskLogPath());
    // An unreadable or missing log file yields an empty string rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList DialogueTest::orders(qint32 tableCode)
{
    RecordSet rs = host->OpenQuery(u"SELECT PIATTO, QUANT, SEQ FROM MOVTAV WHERE TAVOLO = ? ORDER BY ID"_s,
                                   {qlonglong(tableCode)});
    QStringList rows;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        rows << u"%1 x%2 seq %3"_s.arg(rs.Field(u"PIATTO"_s).toLongLong())
                    .arg(rs.Field(u"QUANT"_s).toDouble())
                    .arg(rs.Field(u"SEQ"_s).toLongLong());
    return rows;
}

void DialogueTest::loginWithoutPassword()
{
    // Power-on, then list row 2, then list row 1; each step must get exactly one reply.
    send(powerOn());
    send(listRow(2));
    send(listRow(1));
    ASSERT_EQ(state(), OS_MENUTAVOLI);
}

void DialogueTest::openTable(qint32 row)
{
    loginWithoutPassword();
    // Scan 253 with key 50, then the row split into low and high bytes under scan 247; row 3 sends
    // {247,3},{247,0}.
    send(keys({{253, 50}, {247, int(row & 0xFF)}, {247, int(row >> 8)}}));
    ASSERT_EQ(state(), OS_TAVOLOAPERTO) << diskLog().toStdString();
}

} // namespace quarvo::test
