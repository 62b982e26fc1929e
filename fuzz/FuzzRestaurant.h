#pragma once

#include "FakeOperatorUi.h"
#include "ManualClock.h"
#include "RecordingDriver.h"

#include "content/Dati.h"
#include "dialogue/Dispatcher.h"
#include "host/SqlHostServer.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionContext.h"
#include "session/SessionRegistry.h"

#include <QTemporaryDir>

#include <memory>

namespace quarvo::fuzz {

// The demo restaurant in a fresh SQLite database, its settings and lists read as at start-up, and
// the dispatcher with a recording driver in front of it: what the dialogue targets drive. Built
// once per fuzz process; the session of terminal kTerminal is put back in shape before each input.
class FuzzRestaurant
{
public:
    static constexpr qint32 kTerminal = 7;

    FuzzRestaurant();
    ~FuzzRestaurant();
    // The restaurant of this process. Building it takes far longer than one input, so it lives
    // from the first input until the application object goes (a libFuzzer process has no other
    // place to keep it).
    static FuzzRestaurant &shared();

    // Hands `telegram` to the dispatcher and checks the reply and the session afterwards.
    void receive(const QByteArray &telegram);
    // A new session of kTerminal (the old one powered off, stored orders deleted), logged in from
    // state 2 on, in `state`, with the data each state works on: from state 8 on the table has
    // stored orders of an earlier opening; the order states (8 to 25, 28 to 30) have the table
    // open again with one current line, state 9 a menu with its pools queued; states 26 and 27 a
    // receipt awaiting confirmation; states 33 to 39 a separate bill in progress, with a dish
    // chosen from state 34 and a document type from state 35.
    CQvo &putInState(qint32 state);
    // A telegram of kTerminal.
    static QByteArray telegram(quint8 instruction, const QByteArray &data);
    QByteArray powerOn() const;
    // The disk log written since the last call (the file is emptied; the log stays on).
    QString takeDiskLog();
    // The session of kTerminal; null when it has none.
    CQvo *session() const;

    std::unique_ptr<QTemporaryDir> dir;
    test::ManualClock clock;
    QString url;
    std::unique_ptr<SqlHostServer> host;
    std::unique_ptr<Logger> log;
    test::RecordingDriver qvo;
    test::FakeOperatorUi ui;
    std::unique_ptr<ErrorReport> errors;
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(false);
    QString nomeGestionale = QStringLiteral("Pensio");
    std::unique_ptr<SessionContext> sessionContext;
    std::unique_ptr<SessionRegistry> palmari;
    std::unique_ptr<Dispatcher> dispatcher;

private:
    void checkSession(const CQvo &s, const QString &context) const;
    // Opens the first table that opens, with a current line; its index.
    qint32 openTable(CQvo &s);
    void giveData(CQvo &s, qint32 state);
};

} // namespace quarvo::fuzz
