// The session against the real management database: SQLite, and PostgreSQL when configured.
#include "SqlSessionFixture.h"

#include "common/NullSafe.h"
#include "host/HostDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Runs the session against the real database set up by `SqlSessionFixture`, reading results
// straight from MOVTAV through `seeding`.
class SqlSessionTest : public SqlSessionFixture
{
protected:
    // The stored lines of a table as "dish quantity seq pool account linked description".
    QStringList stored(qint32 table)
    {
        // Ordering by ID gives the rows in insertion order, so the expected lists follow the order
        // in which lines were committed.
        RecordSet rs = seeding.query(u"SELECT PIATTO, DESCRIZIONE, QUANT, SEQ, IDPOOLMENU, IDCONTOSEP, IDMOVCOLLEG "
                                     "FROM MOVTAV WHERE TAVOLO = ? ORDER BY ID"_s,
                                     {qlonglong(table)});
        QStringList rows;
        // NULL columns print as -1 for dish and sequence, 0 for quantity and pool, and empty for
        // account and description. IDMOVCOLLEG only decides between "main" and "linked".
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.append(u"%1 x%2 seq%3 pool%4 '%5' %6 %7"_s.arg(NullToLng(rs.Field(u"PIATTO"_s), -1))
                            .arg(NullToDbl(rs.Field(u"QUANT"_s), 0))
                            .arg(NullToLng(rs.Field(u"SEQ"_s), -1))
                            .arg(NullToLng(rs.Field(u"IDPOOLMENU"_s), 0))
                            .arg(NullToStr(rs.Field(u"IDCONTOSEP"_s), QString()))
                            .arg(rs.Field(u"IDMOVCOLLEG"_s).isNull() ? u"main"_s : u"linked"_s)
                            .arg(NullToStr(rs.Field(u"DESCRIZIONE"_s), QString())));
        return rows;
    }
};

TEST_F(SqlSessionTest, CommittedOrdersAreReadBackFromMovtav)
{
    auto s = makeSession();
    qint32 index = tavolo(3);
    ASSERT_TRUE(s->ApriTavolo(index, QString())) << diskLog().right(2000).toStdString();
    // `ApriTavolo` rewrites `index` when the requested table is joined to another.
    EXPECT_EQ(index, tavolo(1)) << "table 3 is joined to table 1";

    ASSERT_TRUE(s->table().AggiungiPiatto(2, piatto(101), -1, QString(), -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, piatto(401), -1, QString(), -1, 0));
    // Queues the pools of the dish just added, the last line. The loop below answers each pool
    // occurrence in turn with the pool's id.
    s->table().AccodaPoolMenu(s->table().numPiatti());
    while (s->table().PoolMenuResidui()) {
        // The first dish of the pool that is not sold out.
        qint32 scelta = 1;
        while (dati.Piatti(s->table().PoolMenuCorrente_Piatto(scelta)).Codice == 102)
            ++scelta;
        ASSERT_TRUE(s->table().AggiungiPiatto(1, s->table().PoolMenuCorrente_Piatto(scelta), -1, QString(),
                                              -1, s->table().PoolMenuCorrente_Id()));
        s->table().AvanzaPoolMenu();
    }
    // A SOTTOC marker: it is not stored itself, but the line after it is booked to sub-account
    // '1.1'.
    ASSERT_TRUE(s->table().AggiungiPiatto(1, dati.IdxPiattoSottoconto, -1, u"1.1"_s, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(3, piatto(104), -1, u"Caraffa"_s, -1, 0));
    ASSERT_TRUE(s->ChiudiTavolo({.advanceSequence = true}));

    // The quantity-2 line stays a single row, and the pool answers are stored as linked rows
    // carrying their pool ids.
    EXPECT_EQ(stored(1), (QStringList{u"101 x2 seq1 pool0 '' main Spaghetti alle vongole"_s,
                                      u"401 x1 seq2 pool0 '' main Menu del giorno"_s,
                                      u"101 x1 seq1 pool1 '' linked Spaghetti alle vongole"_s,
                                      u"201 x1 seq2 pool2 '' linked Tagliata di manzo"_s,
                                      u"201 x1 seq2 pool2 '' linked Tagliata di manzo"_s,
                                      u"104 x3 seq1 pool0 '1.1' main Caraffa"_s}));

    auto next = makeSession();
    index = tavolo(1);
    ASSERT_TRUE(next->ApriTavolo(index, QString()));
    // All six committed rows come back as previous lines, and the current sequence resumes at 2.
    EXPECT_EQ(next->table().numPiattiPrec(), 6);
    EXPECT_EQ(next->table().curSeq(), 2);
    next->table().RimuoviPiatto(1);
    ASSERT_TRUE(next->ChiudiTavolo());
    // Removing a previous line and closing deletes its row: 6 become 5.
    EXPECT_EQ(stored(1).size(), 5);
}

TEST_F(SqlSessionTest, AFailedCommitIsSentOnceWhenRetried)
{
    auto s = makeSession();
    qint32 index = tavolo(2);
    ASSERT_TRUE(s->ApriTavolo(index, QString()));
    ASSERT_TRUE(s->table().AggiungiPiatto(2, piatto(101), -1, QString(), -1, 0));
    // Renaming MOVTAV away makes the commit fail inside the real database, not in a fake.
    seeding.execute(u"ALTER TABLE MOVTAV RENAME TO MOVTAV_ALTROVE"_s);
    EXPECT_FALSE(s->ChiudiTavolo());
    seeding.execute(u"ALTER TABLE MOVTAV_ALTROVE RENAME TO MOVTAV"_s);
    // The failed close keeps the line as current and writes nothing.
    EXPECT_EQ(s->table().numPiattiCor(), 1);
    EXPECT_TRUE(stored(2).isEmpty());

    // The retry stores the line exactly once.
    ASSERT_TRUE(s->ChiudiTavolo());
    EXPECT_EQ(stored(2), QStringList{u"101 x2 seq1 pool0 '' main Spaghetti alle vongole"_s});

    auto other = makeSession();
    index = tavolo(2);
    // A second session can open the table only if the failed and retried closes released it.
    EXPECT_TRUE(other->ApriTavolo(index, QString())) << "the table was given back";
}

} // namespace
} // namespace quarvo::test
