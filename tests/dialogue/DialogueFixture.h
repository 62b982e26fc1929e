#pragma once

#include "FakeOperatorUi.h"
#include "ManualClock.h"
#include "QtPrinters.h"
#include "RecordingDriver.h"
#include "TestDatabase.h"
#include "content/Dati.h"
#include "dialogue/Dispatcher.h"
#include "host/SqlHostServer.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionContext.h"
#include "session/SessionRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace quarvo::test {

// A demo restaurant in a fresh management database (a TestDatabase: SQLite unless the test runs
// for PostgreSQL), its lists loaded, and the dispatcher with a recording driver in front of it.
// After loading, the terminals' rows are:
//   Camerieri  1 Mario (password 1234, prints bills), 2 Lucia (no password, frees tables, edits
//              earlier orders)
//   Dest.      1 Predefinita, 2 Bar, 3 Sala
//   Tavoli     1 "Sala 1" (code 1), 2 "Terrazza 12" (code 12), 3 "Bar" (code 20, joined to 12)
//   Categorie  1 Antipasti (key 5), 2 Primi, 3 Coperti, 4 Menu (key 9)
//   Piatti     by code: 101 Bruschetta (key 3), 102 Caprese, 103 Lasagne, 104 aglio extra (variation
//              of Antipasti), 106 Menu del giorno (key 4, two single-choice pools), 107 Tiramisu,
//              108 Menu degustazione (key 6, a pool of Caprese or Lasagne), 190 Coperto (the cover)
//   Functions  FUNZ 20, VAR 21, DESCR 22, PR 23, PC 24, SEQ 25, SOTTOC 26, PCARD 27
// The terminals report list checksum 0x0102 and macro checksum 0x0304, the host's current ones.
class DialogueTest : public ::testing::Test
{
public:
    static constexpr qint32 kTerminal = 7;
    static constexpr qint32 kListChecksum = 0x0102;
    static constexpr qint32 kMacroChecksum = 0x0304;

    void SetUp() override;

    // Handles `telegram` and checks that exactly one reply telegram was sent to its terminal;
    // returns the calls of that reply.
    Calls send(const QByteArray &telegram);

    // Telegram builders (terminal kTerminal unless told).
    static QByteArray powerOn(qint32 terminal = kTerminal, qint32 listChk = kListChecksum,
                              qint32 macroChk = kMacroChecksum);
    static QByteArray telegram(qint32 instruction, const QByteArray &data, qint32 terminal = kTerminal);
    static QByteArray keys(const std::vector<std::pair<int, int>> &pairs, qint32 terminal = kTerminal);
    static QByteArray listRow(qint32 row, qint32 terminal = kTerminal);
    static QByteArray msgBoxAnswer(bool confirmed, qint32 terminal = kTerminal);
    // `text` written on the on-screen keyboard of a free text, then the key that ends it (code 17)
    // when `ok`.
    static QByteArray keyboardText(const QString &text, bool ok = true, qint32 terminal = kTerminal);
    // Keypad keys: the digits and commas of `text`, then confirm.
    static std::vector<std::pair<int, int>> typed(const QString &text);

    CQvo &session();
    qint32 state() { return session().statoCor(); }
    QString diskLog() const;
    // Rows of MOVTAV for a table: "PIATTO xQUANT seq SEQ", in id order.
    QStringList orders(qint32 tableCode);
    // Logs in a waiter without password on terminal kTerminal and leaves it at the table menu.
    void loginWithoutPassword();
    // loginWithoutPassword, then opens table `row` of the table list.
    void openTable(qint32 row);

    TestDatabase database;
    const QString url = database.url();
    ManualClock clock;
    std::unique_ptr<SqlHostServer> host;
    std::unique_ptr<Logger> log;
    RecordingDriver qvo;
    FakeOperatorUi ui;
    std::unique_ptr<ErrorReport> errors;
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(false);
    QString nomeGestionale = QStringLiteral("Pensio");
    std::unique_ptr<SessionContext> sessionContext;
    std::unique_ptr<SessionRegistry> palmari;
    std::unique_ptr<Dispatcher> dispatcher;

protected:
    void exec(const QString &sql, const QVariantList &params = {});
    void addRestaurant();
};

} // namespace quarvo::test
