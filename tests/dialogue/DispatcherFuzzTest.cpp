// Random and truncated telegrams in every dialogue state: each gets exactly one reply and nothing
// reaches the operator as an error.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/Telegram.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

class DispatcherFuzzTest : public DialogueTest
{
protected:
    // The session in `state`, with a table open from the order states on: the table has stored
    // lines and one of this opening.
    void putInState(qint32 state)
    {
        CQvo &s = session();
        if (state >= OS_TAVOLOAPERTO && s.table().tableIndex() < 1) {
            qint32 table = 1;
            ASSERT_TRUE(s.ApriTavolo(table, QString()));
        }
        if (s.table().tableIndex() >= 1 && s.table().numPiattiCor() == 0) {
            ASSERT_TRUE(s.table().AggiungiPiatto(2, dati.IndicePiatto(102), -1, QString(), -1, 0));
        }
        if (s.statoCor() != state)
            s.setStatoCor(state);
    }

    void expectOneReply(const QByteArray &tele)
    {
        qvo.clear();
        dispatcher->ReceivedTelegram(tele);
        ASSERT_EQ(qvo.telegrams.size(), 1u) << tele.toHex(' ').constData() << "\n"
                                            << qvo.dump().toStdString();
        EXPECT_TRUE(qvo.telegrams[0].sent) << tele.toHex(' ').constData();
        EXPECT_EQ(qvo.telegrams[0].sentTo, qvo.GetTerminal(tele));
        EXPECT_TRUE(qvo.strays.empty()) << tele.toHex(' ').constData();
    }
};

TEST_F(DispatcherFuzzTest, EveryTelegramInEveryStateGetsOneReply)
{
    openTable(1);
    send(keys({{248, 3}, {248, 5}, {254, 2}, {249, 61}, {249, 0}, {248, 21}}));
    send(keys({{254, 1}, {248, 4}}));
    send(keys({{253, 54}}));
    ASSERT_EQ(orders(1).size(), 6);
    QRandomGenerator rng(20261213);
    // Key codes that mean something to some handler, besides any byte at all.
    const int meaningful[] = {0, 1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 25, 26, 27, 50, 51, 52, 53, 54, 55,
                              56, 57, 60, 61, 62, 63, 64, 67, 80, 81, 82, 87, '0', '5', ',', 255};
    // Everything but power-on and power-off, which replace or remove the session under test.
    const int instructions[] = {0, 32, 33, 33, 33, 33, 34, 35, 36, 144, 145, 200};
    const QByteArray samples[] = {
        keys({{253, 51}, {250, '1'}, {250, '2'}, {250, ','}, {250, '3'}, {250, 3}}),
        keys({{248, 4}, {254, 2}, {249, 61}, {249, 4}, {253, 52}, {250, '5'}, {250, 3}}),
        keys({{248, 20}, {254, 6}, {254, 0}, {252, 44}, {252, 1}, {246, 0}}),
        listRow(300),
        msgBoxAnswer(true),
        telegram(BLUETOOTHINSTR, QByteArray("\x00\x00\x05\x00\x01\xFE", 6)),
        telegram(TAGDATAINSTR, QByteArray("\x80"
                                          "0123456789",
                                          11)),
        telegram(QVSTATUSINSTR, QByteArray("\x05\x00\x00\x00\x02\x01\x00\x04\x03", 9)),
    };
    for (qint32 state = 0; state <= kLastDialogueState; ++state) {
        SCOPED_TRACE(NomeStato(state).toStdString());
        for (int n = 0; n < 60; ++n) {
            putInState(state);
            QByteArray data(rng.bounded(0, 24), '\0');
            for (char &c : data)
                c = char(rng.bounded(256));
            // Mostly plausible key strings: scan codes from the ones the terminals send.
            if (n % 2 == 0)
                for (qsizetype k = 1; k + 1 < data.size(); k += 2) {
                    data[k] = char(246 + rng.bounded(10));
                    data[k + 1] = char(meaningful[rng.bounded(int(std::size(meaningful)))]);
                }
            const int instruction = instructions[rng.bounded(int(std::size(instructions)))];
            expectOneReply(telegram(instruction, data));
        }
        for (const QByteArray &sample : samples) {
            for (qsizetype length = 0; length <= sample.size(); ++length) {
                putInState(state);
                expectOneReply(sample.left(length));
            }
        }
    }
    EXPECT_TRUE(ui.questions.empty()) << ui.questions.front().text.toStdString();
}

} // namespace
} // namespace quarvo::test
