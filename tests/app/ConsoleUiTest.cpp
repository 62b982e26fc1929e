/*
 * Checks that the console window, which has no operator, answers each question with its safe
 * default and writes questions, log entries, status changes and notices to its text stream. CR LF
 * inside a question text becomes one space, and the CR LF pairs ending a log entry are dropped.
 */
#include "app/ConsoleUi.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::OperatorUi;

namespace {

TEST(ConsoleUiTest, QuestionsGetTheSafeDefaultAndAreWrittenOut)
{
    QString text;
    QTextStream out(&text);
    quarvo::app::ConsoleUi ui(out);

    EXPECT_FALSE(ui.askYesNo(u"Procedere con la disconnessione?"_s, u"ATTENZIONE: riga uno\r\nriga due"_s,
                             OperatorUi::Icon::Warning, false));
    EXPECT_TRUE(ui.askYesNo(u"T"_s, u"Q"_s, OperatorUi::Icon::Question, true));
    ui.logEntryAdded(u"12:30.05 - Avviata connessione alla rete Quarvo.\r\n\r\n"_s);
    ui.setStatus(u"Connessa"_s, {0, 128, 0});
    // The repeated identical status is not written again; the expected text holds a single
    // "[stato] Connessa" line.
    ui.setStatus(u"Connessa"_s, {0, 128, 0});
    ui.inform(u"QuarvoHost v1.22.2"_s, u"QuarvoHost è già in esecuzione."_s, OperatorUi::Icon::Warning);

    EXPECT_EQ(text,
              u"[domanda] Procedere con la disconnessione?: ATTENZIONE: riga uno riga due -> No "
              "(risposta predefinita, nessun operatore)\n"
              "[domanda] T: Q -> Sì (risposta predefinita, nessun operatore)\n"
              "12:30.05 - Avviata connessione alla rete Quarvo.\n"
              "[stato] Connessa\n"
              "[avviso] QuarvoHost v1.22.2: QuarvoHost è già in esecuzione.\n"_s);
    EXPECT_EQ(ui.status(), u"Connessa"_s);
}

} // namespace
