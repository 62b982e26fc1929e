/*
 * Measures list loading and a terminal's full power-on update against one large generated
 * restaurant. main builds a single LargeRestaurant after the application object and before any
 * benchmark runs: a temporary SQLite database filled with waiters, tables, categories, dishes and
 * menu pools, plus a layout file and two configuration values. The instance lives in
 * restaurantSlot and is reset before the application object goes. BM_CaricaListe reloads every
 * list into one Dati on each pass. updateTerminal loads the lists once, then on each pass runs
 * QvPowerOn through a fresh CountingDriver, which can also encode each telegram and count its wire
 * bytes.
 */
#include "ConnectedDriver.h"
#include "common/Clock.h"
#include "content/ContentContext.h"
#include "content/Dati.h"
#include "content/ListLoader.h"
#include "content/TerminalUpdate.h"
#include "host/SqlHostServer.h"
#include "link/QvoDriver.h"
#include "link/WireCodec.h"
#include "log/Logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace quarvo;

// A driver that keeps the telegrams it is given; with `encode` it puts each one through the wire
// codec on SendTelegram and counts the bytes.
class CountingDriver final : public quarvo::test::ConnectedDriver
{
public:
    explicit CountingDriver(bool encodeFrames) : encode(encodeFrames) {}
    void BeginTelegram(qint32 terminal, qint32 instruction) override
    {
        // Replacing the frame drops any commands left from the previous telegram and takes the new
        // terminal and instruction as its header.
        frame = wire::Frame::telegramOut(quint16(terminal), quint8(instruction));
    }
    void SendTelegram(qint32) override
    {
        ++telegrams;
        // Encoding has to happen before the clear below. Because of that clear, a second
        // SendTelegram with no BeginTelegram in between encodes an empty frame under the same
        // header.
        if (encode)
            wireBytes += wire::encode(frame).size();
        frame.commands.clear();
    }
    void Cmd(int id, const QVariantList &args) override
    {
        ++commands;
        // Commands build up in the current frame until SendTelegram encodes and clears it.
        frame.commands.append(wire::Command{quint8(id), args});
    }

    bool encode;
    wire::Frame frame;
    // Totals over the driver's life. updateTerminal makes a new driver on each pass, so these
    // figures are per power-on.
    qint64 telegrams = 0, commands = 0, wireBytes = 0;
};

// Reports terminal 1 and dialogue state 0 and ignores every setter, so each pass starts from the
// same session.
class UpdatingSession final : public PowerOnSession
{
public:
    qint32 DialogueState() const override { return 0; }
    void Renew(qint32) override {}
    qint32 TerminalNumber() const override { return 1; }
    void SetCardReader(bool) override {}
    void SetDialogueState(qint32) override {}
};

// The large restaurant: 2,000 dishes, 20 to each of 100 categories (80 with a scancode); in each
// category 2 menu dishes with 3 pools of 5 dishes each and 2 variations; 50 waiters, 300 tables.
class LargeRestaurant
{
public:
    // The schema is created before the server opens the database, and any failure ends the process
    // through qFatal. host is declared after dir, so it is destroyed first and closes the database
    // before the temporary folder is removed.
    LargeRestaurant()
    {
        SqlHostServer::Options options;
        options.url = u"sqlite:"_s + dir.filePath(u"large.sqlite"_s);
        options.textFolder = dir.path();
        if (HostDatabase schema(options.url); !schema.create())
            qFatal("database: %s", qPrintable(schema.lastError()));
        host = std::make_unique<SqlHostServer>(clock, options);
        if (!host->IsReady())
            qFatal("database: %s", qPrintable(host->LastError()));
        fill();
    }

    SystemClock clock;
    QTemporaryDir dir;
    std::unique_ptr<SqlHostServer> host;

private:
    // Inserts `rows` with as many rows per statement as fit comfortably in SQLite's bound values.
    void insert(const QString &head, int columns, const std::vector<QVariantList> &rows)
    {
        // One row's placeholder group; for columns = 3 it is "(?, ?, ?)".
        const QString one = u"("_s + QStringList(columns, u"?"_s).join(u", "_s) + u")"_s;
        // Rows go in batches of 200. The 2,000 dishes at 7 columns make 10 statements of 1,400
        // bound values each, and the 50 waiters fit in a single statement.
        for (size_t from = 0; from < rows.size(); from += 200) {
            const size_t to = std::min(rows.size(), from + 200);
            QVariantList params;
            for (size_t r = from; r < to; ++r)
                params += rows[r];
            // The last batch can be shorter, so the group count is to - from and not 200.
            host->OpenQuery(head + u" VALUES "_s + QStringList(qsizetype(to - from), one).join(u", "_s),
                            params);
        }
    }

    void fill()
    {
        std::vector<QVariantList> rows;
        for (int i = 1; i <= 50; ++i)
            rows.push_back({i, u"Cameriere %1"_s.arg(i), u"FYmU20"_s, u"D"_s, u"S"_s});
        insert(u"INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, TIPOCONTO, CAMERIERE)"_s, 5, rows);
        rows.clear();
        for (int i = 1; i <= 300; ++i)
            rows.push_back({i, u"Tavolo %1"_s.arg(i), i % 3 == 0 ? QVariant(10.0) : QVariant()});
        insert(u"INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO)"_s, 3, rows);
        rows.clear();
        for (int c = 1; c <= 100; ++c)
            rows.push_back({c, u"Categoria %1"_s.arg(c), c <= 80 ? QVariant(c) : QVariant(), c % 5});
        insert(u"INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF)"_s, 4, rows);
        rows.clear();
        for (int d = 1; d <= 2000; ++d) {
            // Twenty dishes to a category: dishes 1 to 20 go in category 1, 21 in category 2, 2000
            // in category 100.
            const int category = (d - 1) / 20 + 1;
            // Codes ending in 5 are menus and codes ending in 0 are variations, so each category
            // of 20 holds two of each (for example 5 and 15, 10 and 20).
            const bool menu = d % 10 == 5;
            const bool variation = !menu && d % 10 == 0;
            rows.push_back({d, category, d % 4 == 0 ? QVariant(u"Breve %1"_s.arg(d)) : QVariant(),
                            u"Piatto numero %1 della casa"_s.arg(d), QVariant(), variation ? u"S"_s : u"N"_s,
                            menu ? u"S"_s : u"N"_s});
        }
        insert(
            u"INSERT INTO PIATTI (CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU)"_s,
            7, rows);
        rows.clear();
        // A plain dish (not a menu, not a variation) near `n`.
        const auto plainDish = [](int n) {
            // Wraps 2000 round to 1 and steps past menu and variation codes. n = 4 gives 5, which
            // is skipped to 6; n = 1999 gives 2000, which wraps to 1.
            int code = n % 2000 + 1;
            while (code % 10 == 0 || code % 10 == 5)
                code = code % 2000 + 1;
            return code;
        };
        std::vector<QVariantList> members;
        int pool = 0;
        // One menu dish in every ten, from 5 to 1995: 200 menus × 3 pools = 600 pools and 3,000
        // member rows.
        for (int d = 5; d <= 2000; d += 10) {
            for (int p = 0; p < 3; ++p) {
                ++pool;
                rows.push_back({pool, d, u"Portata %1"_s.arg(p + 1), 1});
                for (int k = 0; k < 5; ++k)
                    members.push_back({pool, plainDish(pool * 7 + k * 13)});
            }
        }
        insert(u"INSERT INTO POOLMENU (ID, IDPIATTOMENU, DESCRIZIONE, RICORRENZE)"_s, 4, rows);
        // OR IGNORE makes SQLite skip a row that breaks a constraint instead of failing its whole
        // 200-row statement.
        insert(u"INSERT OR IGNORE INTO PIATTIPOOLMENU (IDPOOLMENU, IDPIATTO)"_s, 2, members);
        QFile layout(dir.filePath(u"Quarvo.bly"_s));
        QByteArray bytes;
        // 600 bytes cycling from 0 to 255, written as uppercase hex, so exactly 1,200 characters
        // must reach the file.
        for (int i = 0; i < 600; ++i)
            bytes.append(char(i % 256));
        if (!layout.open(QIODevice::WriteOnly) || layout.write(bytes.toHex().toUpper()) != 1200)
            qFatal("cannot write the layout file");
        layout.close();
        host->SetConfigValue(u"2Ext_Palm_Sc_Funz"_s, u"90"_s);
        host->SetConfigValue(u"2Ext_Palm_Sc_Msg"_s, u"91"_s);
    }
};

// Built by main before the benchmarks run and dropped before the application object goes.
std::unique_ptr<LargeRestaurant> &restaurantSlot()
{
    // A function-local static lets main decide when the restaurant is built and freed, instead of
    // static destruction after main returns.
    static std::unique_ptr<LargeRestaurant> slot;
    return slot;
}

LargeRestaurant &restaurant()
{
    // Requires main to have filled the slot; otherwise this dereferences a null pointer.
    return *restaurantSlot();
}

void BM_CaricaListe(benchmark::State &state)
{
    LargeRestaurant &r = restaurant();
    Logger log(r.clock, r.dir.path());
    // One Dati outside the loop, so each pass reloads into the same object and the counters read
    // the last load.
    Dati dati;
    for (auto _ : state) {
        if (!CaricaListe(dati, *r.host, log))
            state.SkipWithError("CaricaListe failed");
    }
    state.counters["dishes"] = double(dati.Piatti.Count());
    state.counters["categories"] = double(dati.Categorie.Count());
}
BENCHMARK(BM_CaricaListe)->Unit(benchmark::kMillisecond);

// A terminal powering on with stale checksums: update screen, all lists, all macros.
void updateTerminal(benchmark::State &state, bool encode)
{
    LargeRestaurant &r = restaurant();
    Logger log(r.clock, r.dir.path());
    Dati dati;
    // Loading happens once, before the timed loop, so only the update is measured.
    if (!CaricaListe(dati, *r.host, log)) {
        state.SkipWithError("CaricaListe failed");
        return;
    }
    UpdatingSession session;
    qint64 telegrams = 0, commands = 0, bytes = 0;
    bool failed = false;
    for (auto _ : state) {
        CountingDriver qvo(encode);
        ContentContext ctx{dati, *r.host, log, qvo,
                           [&](const QString &, qint32, const QString &) { failed = true; }};
        // The power-on writes into an open telegram, so one is begun before the call and the last
        // one is sent after it.
        qvo.BeginTelegram(1, InstrScreen);
        QvPowerOn(ctx, session, 1, QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF\x00\xFF\xFF", 11));
        qvo.SendTelegram(1);
        telegrams = qvo.telegrams;
        commands = qvo.commands;
        bytes = qvo.wireBytes;
    }
    if (failed)
        state.SkipWithError("the update reported an error");
    state.counters["telegrams"] = double(telegrams);
    state.counters["commands"] = double(commands);
    // wireBytes stays 0 unless the driver encodes.
    if (encode)
        state.counters["wire_bytes"] = double(bytes);
}

void BM_TerminalUpdate(benchmark::State &state)
{
    updateTerminal(state, false);
}
BENCHMARK(BM_TerminalUpdate)->Unit(benchmark::kMillisecond);

void BM_TerminalUpdateEncoded(benchmark::State &state)
{
    updateTerminal(state, true);
}
BENCHMARK(BM_TerminalUpdateEncoded)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so anything left over is unrecognized and the program
    // stops with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Built after the argument check and outside every timed loop.
    restaurantSlot() = std::make_unique<LargeRestaurant>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Freed before app leaves scope at the end of main.
    restaurantSlot().reset();
    return 0;
}
