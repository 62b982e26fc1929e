#pragma once

#include "FakeHost.h"
#include "ManualClock.h"
#include "QtPrinters.h"
#include "RecordingDriver.h"

#include "content/Dati.h"
#include "log/Logger.h"
#include "session/CQvo.h"
#include "session/SessionContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quarvo::test {

// Dish indices of the fixture's restaurant.
enum : qint32 {
    kSpaghetti = 1, // code 101, category 1, SeqDef 1
    kPanna = 2,     // code 201, variation of category 1
    kMenu = 3,      // code 301, menu with pools 5 (twice, Spaghetti) and 6 (once, Acqua or Vino)
    kAcqua = 4,     // code 401, category 2, SeqDef 0
    kLungo = 5,     // code 501, category 1, a 30-character description
    kVino = 6,      // code 601, category 2, sold out
    kCipolla = 7,   // code 701, variation of category 2
    kSottoc = 8,    // pseudo-dish SOTTOC
    kLCard = 9,     // pseudo-dish LCARD
};

// One stored MOVTAV row of a canned answer; a null QVariant is a NULL column.
struct Movimento
{
    QVariant id, piatto, descrizione, quant, tipoStampa, idMovColleg, seq, idPoolMenu, idContoSep, menu;
};

// A small restaurant, a session context over fakes, and readers of what the session logged.
class SessionFixture : public ::testing::Test
{
protected:
    SessionFixture();

    // A new session for terminal 3 with waiter 1 logged in.
    std::unique_ptr<CQvo> makeSession();
    // Sets the character size: true = small (14 rows of 25), false = large (8 rows of 19).
    void setFonts(bool piccoli) { schermo = ScreenMetrics::For(piccoli); }
    // Canned answer of the stored-lines query of table `code`.
    void storeLines(qint32 code, const QList<Movimento> &rows);
    // Canned answer of the main-table query of table `code`: its main table `principale`.
    void setMainTable(qint32 code, const QVariant &principale);
    // Opens table `tavIndex` (1 = code 12) and expects success.
    void open(CQvo &s, qint32 tavIndex = 1, const QString &sottoconto = QString());
    // Adds `n` current lines "Riga 1".."Riga n" of Acqua (sequence 0).
    void addLines(CQvo &s, qint32 n);
    // Whole disk log written so far.
    QString diskLog() const;
    // Commands appended outside a telegram (the session's message boxes and status line).
    const Calls &strays() const { return qvo.strays; }
    // The message boxes shown, as "TITLE|text|style".
    QStringList messageBoxes() const;

    QTemporaryDir dir;
    ManualClock clock;
    Logger log{clock, dir.path()};
    RecordingDriver qvo;
    FakeDatabase db;
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(false);
    QString nomeGestionale = QStringLiteral("Pensio");
    FakeHostServer hotelServer{db};
    OrderJournal journal{OrderJournal::fileIn(dir.path())};
    SessionContext ctx{dati,        schermo,        log,
                       qvo,         clock,          [this] { return std::make_unique<FakeHostServer>(db); },
                       hotelServer, nomeGestionale, &journal};
};

} // namespace quarvo::test
