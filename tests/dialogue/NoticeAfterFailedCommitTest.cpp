// A notice shown because the orders could not be stored answers no question the terminal was on:
// its OK neither cancels the orders, nor frees the table, nor prints a bill.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "host/OrderJournal.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

class NoticeAfterFailedCommitTest : public DialogueTest
{
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        journal = std::make_unique<OrderJournal>(OrderJournal::fileIn(database.folder()));
        ASSERT_TRUE(journal->open());
        sessionContext->journal = journal.get();
        dati.settings.TimeOut = 1;
    }

    // The management database refuses every batch until told otherwise.
    void failCommits(bool fail)
    {
        exec(
            fail
                ? u"CREATE TRIGGER GUASTO BEFORE INSERT ON LOTTIORDINI BEGIN SELECT RAISE(ABORT, 'guasto'); END"_s
                : u"DROP TRIGGER GUASTO"_s);
    }

    qint32 count(const QString &sql)
    {
        RecordSet rs = host->OpenQuery(sql);
        rs.MoveFirst();
        return qint32(rs.Field(rs.Columns().first()).toLongLong());
    }

    std::unique_ptr<OrderJournal> journal;
};

TEST_F(NoticeAfterFailedCommitTest, TheNoticesOkNeverConfirmsTheQuestionItCovered)
{
    struct Case
    {
        qint32 question;
        bool timeOut;     // the inactivity time-out ends the table; otherwise the waiter says yes
        qint32 afterNotice; // the state the notice's OK leads to
    };
    const Case cases[] = {
        {OS_CANCELLAORDINI, true, OS_MENUTAVOLI},    {OS_LIBERATAVOLO, true, OS_MENUTAVOLI},
        {OS_AVANZASEQUENZA, true, OS_MENUTAVOLI},    {OS_STAMPAPR, true, OS_MENUTAVOLI},
        {OS_STAMPARF, true, OS_MENUTAVOLI},          {OS_STAMPASC, true, OS_MENUTAVOLI},
        {OS_STAMPAPR, false, OS_TAVOLOAPERTO},       {OS_STAMPARF, false, OS_TAVOLOAPERTO},
        {OS_AVANZASEQUENZA, false, OS_TAVOLOAPERTO},
    };
    openTable(1);
    qint32 bruschette = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(NomeStato(c.question).toStdString() + (c.timeOut ? " time-out" : " confirmed"));
        if (session().table().tableIndex() < 1)
            send(keys({{253, 50}, {247, 1}, {247, 0}}));
        ASSERT_EQ(session().table().tableIndex(), 1) << diskLog().right(2000).toStdString();
        send(keys({{248, 3}})); // a Bruschetta
        ++bruschette;
        session().setStatoCor(c.question);
        failCommits(true);
        if (c.timeOut) {
            session().p_tmrTavoloAperto_Timer();
            EXPECT_EQ(state(), OS_TIMEOUTTAVOLO);
        } else {
            send(msgBoxAnswer(true));
            EXPECT_EQ(state(), OS_TAVOLOAPERTO);
        }

        send(msgBoxAnswer(true)); // OK to the notice
        EXPECT_EQ(state(), c.afterNotice);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 0) << "no bill";
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM MOVTAV WHERE PIATTO = 101"_s), bruschette - 1);
        if (c.timeOut) {
            ASSERT_TRUE(journal->find(1).has_value()) << "the orders wait for the database";
        } else {
            EXPECT_EQ(session().table().tableIndex(), 1) << "the table stays open";
            EXPECT_EQ(session().table().numPiattiCor(), 1) << "no order was cancelled";
        }

        failCommits(false);
        if (session().table().tableIndex() < 1) {
            // Opening the table stores its pending orders first.
            send(keys({{253, 50}, {247, 1}, {247, 0}}));
            ASSERT_EQ(session().table().tableIndex(), 1);
        }
        send(keys({{253, 54}})); // OK: the orders go
        ASSERT_EQ(state(), OS_MENUTAVOLI) << diskLog().right(2000).toStdString();
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM MOVTAV WHERE PIATTO = 101"_s), bruschette) << "stored once";
        EXPECT_TRUE(journal->all().isEmpty());
    }
}

} // namespace
} // namespace quarvo::test
