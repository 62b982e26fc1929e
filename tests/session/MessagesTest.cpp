/*
 * Tests how a session queues and delivers a message to terminal 3. Only one message is held at a
 * time, and delivery happens inside a screen telegram. Messages not read are handed back to the
 * host by id, and every change of the interruption flags is written to the disk log.
 */
#include "SessionFixture.h"

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

class MessagesTest : public SessionFixture
{
protected:
    // Delivers the queued message inside a screen telegram of terminal 3 and returns its calls.
    Calls deliver(CQvo &s)
    {
        // InviaMex runs between BeginTelegram and SendTelegram, so its driver calls are captured
        // as one telegram, the last in the list.
        qvo.BeginTelegram(3, InstrScreen);
        s.InviaMex();
        qvo.SendTelegram(3);
        return qvo.telegrams.back().calls;
    }
};

TEST_F(MessagesTest, LongBodiesGetTheScrollingBox)
{
    struct Case
    {
        qsizetype length;
        int style;
    };
    // The box style changes between 89 and 90 characters: up to 89 the style is 68, from 90 it is
    // 4.
    for (const Case c : {Case{1, 68}, Case{89, 68}, Case{90, 4}, Case{150, 4}}) {
        SCOPED_TRACE(c.length);
        auto s = makeSession();
        const QString body(c.length, u'x');
        s->AccodaMex(u"Cassa  (12:30)"_s, body);
        ASSERT_TRUE(s->mexAccodato());
        EXPECT_EQ(deliver(*s), (Calls{{cmd::MessageBox, {c.style, u"Cassa  (12:30)"_s, body}}}));
        EXPECT_FALSE(s->mexAccodato());
    }
}

TEST_F(MessagesTest, ASecondMessageReplacesTheFirstAndOnlyItIsDelivered)
{
    auto s = makeSession();
    EXPECT_FALSE(s->mexAccodato());
    s->AccodaMex(u"Cassa  (12:30)"_s, u"Primo"_s);
    s->AccodaMex(u"Bar  (12:31)"_s, u"Secondo"_s);
    EXPECT_EQ(deliver(*s), (Calls{{cmd::MessageBox, {68, u"Bar  (12:31)"_s, u"Secondo"_s}}}));
    EXPECT_FALSE(s->mexAccodato());
    const QString written = diskLog();
    // Both messages are logged as acquired, but only the second is delivered.
    EXPECT_EQ(written.count(u"[3/-] Acquisito messaggio in attesa di essere recapitato"_s), 2) << written.toStdString();
    EXPECT_EQ(written.count(u"[3/-] Recapitato messaggio accodato"_s), 1) << written.toStdString();
}

TEST_F(MessagesTest, AMessageNotReadIsHandedBackOnceWhenReplacedOrWhenItsSessionEnds)
{
    auto s = makeSession();
    s->AccodaMex(u"Cassa  (12:30)"_s, u"Primo"_s, 11);
    s->AccodaMex(u"Bar  (12:31)"_s, u"Secondo"_s, 12);
    // Replacing message 11 hands it back at once. Message 12 goes back when the session is
    // destroyed, because it was shown but never confirmed.
    EXPECT_EQ(db.returnedMessages, QList<qint32>{11}) << "the replaced one goes back";
    deliver(*s); // shown, its box not yet confirmed
    s.reset();
    EXPECT_EQ(db.returnedMessages, (QList<qint32>{11, 12}));

    auto read = makeSession();
    read->AccodaMex(u"Cassa  (12:40)"_s, u"Terzo"_s, 13);
    deliver(*read);
    // After clearing the interruption and releasing unfinished work, the message counts as read,
    // so the reset below hands nothing more back.
    read->setInterruptMex(false);
    read->ReleaseUnfinished();
    read.reset();
    EXPECT_EQ(db.returnedMessages, (QList<qint32>{11, 12})) << "a message read is not handed back";
}

TEST_F(MessagesTest, AnEmptyBodyIsNoMessage)
{
    auto s = makeSession();
    s->AccodaMex(u"Cassa  (12:30)"_s, QString());
    EXPECT_FALSE(s->mexAccodato());
}

TEST_F(MessagesTest, EveryChangeOfTheInterruptionFlagsIsLogged)
{
    auto s = makeSession();
    s->setInterruptMex(true);
    s->dialogue().setInterruptFaxDest(true);
    s->setInterruptMex(false);
    s->dialogue().setInterruptFaxDest(false);
    EXPECT_FALSE(s->interruptMex());
    EXPECT_FALSE(s->dialogue().interruptFaxDest());
    const QString written = diskLog();
    const QStringList expected{u"[3/-] InterruptMex = True"_s, u"[3/-] InterruptFaxDest = True"_s,
                               u"[3/-] InterruptMex = False"_s, u"[3/-] InterruptFaxDest = False"_s};
    // Each search starts where the previous line was found, so the four lines must appear in this
    // order.
    qsizetype from = 0;
    for (const QString &line : expected) {
        from = written.indexOf(line, from);
        ASSERT_GE(from, 0) << line.toStdString() << "\n" << written.toStdString();
    }
}

} // namespace
