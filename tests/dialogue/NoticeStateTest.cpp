// Every notice the host shows for a failure puts the session in the state that notice belongs to,
// so that the waiter's OK to it is read as an answer to the notice and never confirms a question.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/QvoDriver.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

class NoticeStateTest : public DialogueTest
{
protected:
    // Table 1 open for Mario (who may print bills), with a cover and a Bruschetta of this opening.
    void tableWithOrders()
    {
        openTable(1);
        session().selectWaiter(1);
        send(keys(typed(u"1"_s)));
        send(keys({{248, 3}}));
        ASSERT_EQ(session().table().numPiattiCor(), 2);
    }

    qint32 count(const QString &sql)
    {
        RecordSet rs = host->OpenQuery(sql);
        rs.MoveFirst();
        return qint32(rs.Field(rs.Columns().first()).toLongLong());
    }
};

TEST_F(NoticeStateTest, TheOkToAFailureNoticeIsReadInTheNoticesOwnState)
{
    struct Case
    {
        const char *what;
        std::function<Calls()> fail; // leads to the notice; the calls of its reply
        QString title;
        qint32 noticeState;
        qint32 afterOk;
        std::function<void()> nothingConfirmed;
    };
    const std::vector<Case> cases = {
        {"a table moved onto itself",
         [&] {
             return send(keys({{248, 20}, {254, 6}, {254, 1}}));
         },
         u"ERRORE"_s, OS_TAVOLOERRATO, OS_MENUTAVOLI, [&] { EXPECT_EQ(session().table().tableIndex(), -1); }},
        {"a room without reservations",
         [&] {
             send(keys({{248, 20}, {254, 3}}));
             EXPECT_EQ(state(), OS_TRASFACAMERA1);
             return send(keys(typed(u"999"_s)));
         },
         u"OPERAZIONE ANNULLATA"_s, OS_TAVOLOAPERTO, OS_TAVOLOAPERTO,
         [&] {
             EXPECT_EQ(session().table().tableIndex(), 1);
             EXPECT_EQ(session().table().numPiattiCor(), 2);
         }},
        {"a bill the host refuses",
         [&] {
             exec(u"ALTER TABLE DOCUMENTI RENAME TO DOCUMENTI_ALTROVE"_s);
             session().setStatoCor(OS_STAMPARF);
             const Calls calls = send(msgBoxAnswer(true));
             exec(u"ALTER TABLE DOCUMENTI_ALTROVE RENAME TO DOCUMENTI"_s);
             return calls;
         },
         u"OPERAZIONE NON RIUSCITA"_s, OS_TAVOLOERRATO, OS_MENUTAVOLI,
         [&] { EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        palmari->Clear();
        exec(u"DELETE FROM MOVTAV"_s);
        tableWithOrders();
        const Calls calls = c.fail();
        qint32 boxes = 0;
        for (const DriverCall &call : calls) {
            if (call.id == cmd::MessageBox) {
                ++boxes;
                EXPECT_EQ(call.args.value(0).toInt(), 68) << "a notice, not a question";
                EXPECT_EQ(call.args.value(1).toString(), c.title);
            }
        }
        EXPECT_EQ(boxes, 1) << qvo.dump().toStdString();
        EXPECT_EQ(state(), c.noticeState) << diskLog().right(600).toStdString();
        send(msgBoxAnswer(true));
        EXPECT_EQ(state(), c.afterOk);
        c.nothingConfirmed();
    }
}

} // namespace
} // namespace quarvo::test
