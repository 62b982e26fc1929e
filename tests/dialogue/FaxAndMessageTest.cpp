/*
 * Checks fax reception and queued messages through the real dispatcher. FAXDATAINSTR segments are
 * put together in the session's dialogue. A finished fax is attached to the selected dish and
 * stored with the order, or else waits for a destination chosen from a list. That list is built
 * when the fax completes but is only shown at the next key string, which is set aside and replayed
 * once a destination is chosen or the fax is dropped. Sent faxes go to the FAXUSCITA outbox.
 * Messages queued with AccodaMex are shown by one key and end when their box is answered.
 */
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/Telegram.h"

#include "CommandLine.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// A waiter's shift through the dispatcher as it is made (the message and fax routines are its
// own), and fax destinations of every kind: a person, an outside kind that is never listed, a
// service.
class FaxAndMessageTest : public DialogueTest
{
protected:
    // One destination of each TIPO: 0 and 2 are listed with (P) and (S), while 1 never appears in
    // the list. List rows therefore count only the listed destinations.
    void addDestinations()
    {
        const QString sql = u"INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (?, ?, ?)"_s;
        exec(sql, {4, u"Cucina"_s, 0});
        exec(sql, {6, u"Magazzino"_s, 1});
        exec(sql, {9, u"Reception"_s, 2});
    }

    // One fax segment: format byte, compression flag, segment number and count, payload.
    static QByteArray segment(char format, bool compressed, int number, int count, const QByteArray &payload)
    {
        // Header bytes: format, a zero byte, compression flag, segment number and segment count;
        // the payload follows.
        QByteArray data;
        data.append(format).append('\0').append(char(compressed ? 1 : 0));
        data.append(char(number)).append(char(count));
        return telegram(FAXDATAINSTR, data + payload);
    }
    // A drawing in two segments, the first compressed (a 0 and a count stand for count + 1 zeros).
    void sendTwoSegmentFax()
    {
        // Decompression worked through: "A\0\3B" becomes A, four zeros, B, which is six bytes.
        // Segment 1 of 2 gets no reply.
        EXPECT_EQ(send(segment('F', true, 1, 2, QByteArray("A\0\3B", 4))), Calls{});
        EXPECT_EQ(session().dialogue().fax(), QString::fromLatin1(QByteArray("A\0\0\0\0B", 6)));
        // The final segment's reply is kept for the caller to inspect.
        lastReply = send(segment('F', false, 2, 2, "CD"));
    }
    // The format byte of the first segment leads, followed by both payloads: 1 + 6 + 2 = 9 bytes.
    static QString twoSegmentFax() { return QString::fromLatin1(QByteArray("FA\0\0\0\0BCD", 9)); }

    // The outbox of the management system: "destination code terminal text".
    QStringList outbox()
    {
        // Ordered by ID so rows come out in sending order. TESTO is raw bytes read as Latin-1, so
        // zero bytes survive the comparison.
        RecordSet rs = host->OpenQuery(u"SELECT DESTINATARIO, CODDEST, TERMINALE, TESTO FROM FAXUSCITA ORDER BY ID"_s);
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows << u"%1 %2 %3 "_s.arg(rs.Field(u"DESTINATARIO"_s).toString())
                        .arg(rs.Field(u"CODDEST"_s).toLongLong())
                        .arg(rs.Field(u"TERMINALE"_s).toLongLong())
                        + QString::fromLatin1(rs.Field(u"TESTO"_s).toByteArray());
        return rows;
    }

    const Calls kDestinationList{{cmd::BeginRuntimeList, {u"DEST"_s}},
                                 {cmd::PrintText, {u"DESTINATARIO FAX\r"_s}},
                                 {cmd::PrintText, {u"(P) Cucina\r"_s}},
                                 {cmd::PrintText, {u"(S) Reception\r"_s}},
                                 {cmd::EndList, {}}};
    const Calls kShowDestinations{{cmd::ShowList, {u"DEST"_s, 1, 0, QString()}}, {37, {255, 255, 0}}};
    // The table list row that opens "Sala 1" from the table menu.
    const QByteArray kOpenSala1 = keys({{253, 50}, {247, 1}, {247, 0}});
    // Reply to the last segment sent by sendTwoSegmentFax().
    Calls lastReply;
};

// With a dish selected, the fax is attached to that line: no destination list is shown, and the
// line is redrawn with an "f" mark in style 72. Closing the table stores the fax in MOVTAV and
// leaves the outbox empty.
TEST_F(FaxAndMessageTest, AFaxCompletedOnASelectedDishIsAttachedToItAndStoredWithTheOrder)
{
    addDestinations();
    openTable(1);
    send(keys({{248, 3}}));
    const qint32 line = session().table().selectedLine();
    ASSERT_GE(line, 1);

    sendTwoSegmentFax();
    EXPECT_EQ(session().table().piattiFaxMessage(line), twoSegmentFax());
    EXPECT_TRUE(session().dialogue().fax().isEmpty());
    EXPECT_FALSE(session().dialogue().awaitsDestination());
    // The line is redrawn with its fax mark.
    const Calls marked{{cmd::PrintText, {u" 1 Bruschetta     "_s}}, {cmd::SetTextStyle, {72, 1, 0}}, {cmd::PrintText, {u"f"_s}}};
    EXPECT_NE(std::search(lastReply.begin(), lastReply.end(), marked.begin(), marked.end()), lastReply.end())
        << describe(lastReply).toStdString();
    EXPECT_EQ(std::count_if(lastReply.begin(), lastReply.end(), [](const DriverCall &c) { return c.id == cmd::ShowList; }),
              0);
    EXPECT_TRUE(diskLog().contains(u"[7/1] Ricezione fax completata"_s));
    EXPECT_TRUE(diskLog().contains(u"[7/1] Associato fax a piatto correntemente selezionato"_s));

    send(keys({{253, 54}}));
    ASSERT_EQ(state(), OS_MENUTAVOLI) << diskLog().toStdString();
    RecordSet rs = host->OpenQuery(u"SELECT FAXMESSAGE FROM MOVTAV WHERE TAVOLO = 1 AND PIATTO = 101"_s);
    rs.MoveFirst();
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(QString::fromLatin1(rs.Field(u"FAXMESSAGE"_s).toByteArray()), twoSegmentFax());
    EXPECT_TRUE(outbox().isEmpty());
}

// With no dish selected, the completed fax only builds the list. The next key string, the Sala 1
// row, gets just the ShowList calls and is saved. The list answer then sends the fax and replays
// the saved row, which opens the table.
TEST_F(FaxAndMessageTest, AFaxWaitsForTheNextKeyStringWhichIsProcessedOnceTheDestinationIsChosen)
{
    addDestinations();
    loginWithoutPassword();
    sendTwoSegmentFax();
    EXPECT_EQ(lastReply, kDestinationList);
    EXPECT_TRUE(session().dialogue().awaitsDestination());
    EXPECT_EQ(state(), OS_MENUTAVOLI);

    EXPECT_EQ(send(kOpenSala1), kShowDestinations);
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    EXPECT_TRUE(session().dialogue().interruptFaxDest());
    EXPECT_EQ(session().table().tableIndex(), -1);

    // Row 2 is the second destination listed: the service, not the outside kind between them.
    send(listRow(2));
    EXPECT_EQ(outbox(), (QStringList{u"Reception 9 7 "_s + twoSegmentFax()}));
    // The management system's side sees it waiting for delivery.
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The fixture's clock sets the time printed for the fax; 0 is the command's success status.
    ASSERT_EQ(runQuarvoctl({u"--db"_s, url, u"faxes"_s}, QString(), outStream, errStream, clock), 0) << err.toStdString();
    EXPECT_EQ(out, u"14/03/2026 12:30  terminal 7 -> Reception (9)  9 bytes, crc32 774d6cb1: 46 41 00 00 00 00 42 43 44  "
                   u"not delivered\n"
                   u"1 fax\n"_s);
    EXPECT_EQ(state(), OS_TAVOLOAPERTO) << "the saved table choice was processed";
    EXPECT_EQ(session().table().tableIndex(), 1);
    EXPECT_FALSE(session().dialogue().awaitsDestination());
    EXPECT_FALSE(session().dialogue().interruptFaxDest());
    EXPECT_TRUE(session().dialogue().fax().isEmpty());
    const QString written = diskLog();
    EXPECT_TRUE(written.contains(u"(MainLog) Spedito fax dal terminale n° 7 (Lucia) a Reception"_s)) << written.toStdString();
    EXPECT_TRUE(written.contains(u"[7/1] Visualizzazione lista destinatari (telegramma ricevuto salvato in CQvo.telegramBuffer)"_s));
    EXPECT_TRUE(written.contains(u"[7/1] Ripristino telegramma precedente da CQvo.telegramBuffer"_s));
}

// One way of answering the destination list other than a valid row. `line` is the log line
// expected, and `kept` says whether the fax still waits afterwards.
struct ListAnswer
{
    const char *what;
    QByteArray answer;
    QString line; // "" = none
    bool kept;    // the fax still waits for a destination
};

std::vector<ListAnswer> listAnswers()
{
    return {
        {"ListClosed", DialogueTest::listRow(0xFFFF), u"[7/1] Nessuna destinazione selezionata => Fax ignorato"_s,
         false},
        {"ListClosedKey", DialogueTest::keys({{255, 0}}),
         u"[7/1] Nessuna destinazione selezionata => Fax ignorato"_s, false},
        {"RowBeyondTheList", DialogueTest::listRow(3),
         u"[7/1] Incongruenza nei dati in ingresso (list entry della scelta della destinazione del fax fuori dai "
         u"limiti) => Fax ignorato"_s,
         false},
        {"MessageBoxAnswer", DialogueTest::msgBoxAnswer(true), QString(), true},
        {"Key", DialogueTest::keys({{248, 3}}),
         u"[7/1] Incongruenza nei dati in ingresso (attesa list entry della scelta della destinazione del fax o "
         u"risposta al MsgBox di mancanza di destinazioni)"_s,
         true},
    };
}

class FaxListAnswerTest : public FaxAndMessageTest, public ::testing::WithParamInterface<ListAnswer>
{
};

// Closing the list or choosing row 3, past the two listed, drops the fax. A box answer or an
// ordinary key keeps it waiting. In every case the saved Sala 1 row is still processed, the
// interrupt flag is cleared and nothing reaches the outbox.
TEST_P(FaxListAnswerTest, AnAnswerOtherThanARowDropsTheFaxOrAsksAgain)
{
    const ListAnswer &c = GetParam();
    addDestinations();
    loginWithoutPassword();
    send(segment('F', false, 1, 1, "XY"));
    EXPECT_EQ(send(kOpenSala1), kShowDestinations);
    send(c.answer);
    EXPECT_EQ(state(), OS_TAVOLOAPERTO) << "the saved table choice was processed";
    if (!c.line.isEmpty()) {
        EXPECT_TRUE(diskLog().contains(c.line)) << diskLog().toStdString();
    }
    EXPECT_FALSE(session().dialogue().interruptFaxDest());
    EXPECT_EQ(session().dialogue().awaitsDestination(), c.kept);
    EXPECT_EQ(session().dialogue().fax().isEmpty(), !c.kept);
    EXPECT_TRUE(outbox().isEmpty());
    if (!c.kept)
        return;
    // The list is offered again at the next key string, and only an answer to it sends the fax.
    EXPECT_EQ(send(keys({{248, 3}})), kShowDestinations);
    send(listRow(1));
    EXPECT_EQ(outbox(), (QStringList{u"Cucina 4 7 FXY"_s}));
}

// Each instance is named after its `what` field.
INSTANTIATE_TEST_SUITE_P(Answers, FaxListAnswerTest, ::testing::ValuesIn(listAnswers()),
                         [](const ::testing::TestParamInfo<ListAnswer> &p) { return std::string(p.param.what); });

// While the first fax waits for its destination, both segments of a second fax are dropped, each
// with its own log line. The first fax is still the one sent.
TEST_F(FaxAndMessageTest, ASecondFaxBeforeTheFirstWasSentIsDropped)
{
    addDestinations();
    loginWithoutPassword();
    send(segment('F', false, 1, 1, "first"));
    EXPECT_EQ(send(segment('G', false, 1, 2, "second")), Calls{});
    EXPECT_EQ(send(segment('G', false, 2, 2, "more")), Calls{});
    EXPECT_EQ(diskLog().count(u"[7/1] Arrivato nuovo fax prima che quello precedente sia stato spedito => Nuovo fax "
                              u"ignorato"_s),
              2);
    send(kOpenSala1);
    send(listRow(1));
    EXPECT_EQ(outbox(), (QStringList{u"Cucina 4 7 Ffirst"_s}));
}

// The only destination has the TIPO that is never listed, so the fax is dropped at once and the
// table opens normally.
TEST_F(FaxAndMessageTest, AFaxWithoutListedDestinationsIsDropped)
{
    exec(u"INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (6, 'Magazzino', 1)"_s);
    loginWithoutPassword();
    EXPECT_EQ(send(segment('F', false, 1, 1, "XY")), Calls{});
    EXPECT_TRUE(diskLog().contains(u"[7/1] Nessuna destinazione valida registrata => Fax ignorato"_s));
    EXPECT_FALSE(session().dialogue().awaitsDestination());
    EXPECT_TRUE(session().dialogue().fax().isEmpty());
    send(kOpenSala1);
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
}

TEST_F(FaxAndMessageTest, AQueuedMessageIsShownByTheMexKeyAndEndsWhenConfirmed)
{
    openTable(1);
    CQvo &s = session();
    // The MEX key with nothing queued is an ordinary key.
    for (const DriverCall &c : send(keys({{30, 0}})))
        EXPECT_NE(c.id, cmd::MessageBox);

    s.setInterruptMex(true);
    s.AccodaMex(u"Cassa  (12:30)"_s, u"Il tavolo 4 chiede il conto"_s);
    const qint32 lines = s.table().numPiatti();
    send(keys({{248, 3}}));
    // A queued message does not block other keys: the dish is still added.
    EXPECT_EQ(s.table().numPiatti(), lines + 1) << "other keys go on to the order screen";
    EXPECT_TRUE(s.mexAccodato());

    // The MEX key shows the queued message and removes it from the queue, while the flag stays set
    // until the box is answered.
    const Calls shown = send(keys({{30, 0}}));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (DriverCall{cmd::MessageBox, {68, u"Cassa  (12:30)"_s, u"Il tavolo 4 chiede il conto"_s}}));
    EXPECT_FALSE(s.mexAccodato());
    EXPECT_TRUE(s.interruptMex());

    // A list row during the box is logged as inconsistent input and does not clear the flag.
    send(listRow(1));
    EXPECT_TRUE(diskLog().contains(u"[7/1] Incongruenza nei dati in ingresso (attesa risposta al MsgBox di un messaggio)"_s));
    EXPECT_TRUE(s.interruptMex());

    EXPECT_EQ(send(msgBoxAnswer(true)), Calls{});
    EXPECT_FALSE(s.interruptMex());
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_TRUE(diskLog().contains(u"(MainLog) Messaggio letto dal terminale n° 7 (Lucia)."_s));
}

// The box answer here ends the message, not the fax, so the interrupt flag is not yet set. The
// Sala 1 row is what brings up the destinations.
TEST_F(FaxAndMessageTest, AFaxCompletedWhileAMessageIsOnScreenWaitsForTheMessageToBeRead)
{
    addDestinations();
    loginWithoutPassword();
    CQvo &s = session();
    s.setInterruptMex(true);
    s.AccodaMex(u"Cassa  (12:30)"_s, u"Pronto"_s);
    send(keys({{30, 0}}));
    send(segment('F', false, 1, 1, "XY"));
    EXPECT_EQ(send(msgBoxAnswer(true)), Calls{});
    EXPECT_FALSE(s.dialogue().interruptFaxDest());
    EXPECT_EQ(send(kOpenSala1), kShowDestinations);
    send(listRow(1));
    EXPECT_EQ(outbox(), (QStringList{u"Cucina 4 7 FXY"_s}));
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
}

} // namespace
} // namespace quarvo::test
