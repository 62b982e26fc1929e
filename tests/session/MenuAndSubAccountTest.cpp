#include "SessionFixture.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

class MenuAndSubAccountTest : public SessionFixture
{
};

TEST_F(MenuAndSubAccountTest, PoolsComeInOrderAsOftenAsTheirRecurrences)
{
    auto s = makeSession();
    open(*s);
    ASSERT_TRUE(s->AggiungiPiatto(1, kAcqua, -1, {}, -1, 0));
    EXPECT_THROW(s->AccodaPoolMenu(1), QvoError);
    EXPECT_FALSE(s->PoolMenuResidui());

    ASSERT_TRUE(s->AggiungiPiatto(1, kMenu, -1, {}, -1, 0));
    s->AccodaPoolMenu(2);
    QList<long> seen;
    while (s->PoolMenuResidui()) {
        seen.append(s->PoolMenuCorrente_Id());
        s->AvanzaPoolMenu();
    }
    EXPECT_EQ(seen, (QList<long>{5, 5, 6}));
    EXPECT_EQ(dati.Piatti(kMenu).Pool(1).Ricorrenze, 2);

    s->AccodaPoolMenu(2);
    s->AvanzaPoolMenu();
    s->AvanzaPoolMenu();
    EXPECT_EQ(s->PoolMenuCorrente_QvoFile(), QvoFileOf(6));
    EXPECT_EQ(s->PoolMenuCorrente_NumPiatti(), 2);
    EXPECT_EQ(s->PoolMenuCorrente_Piatto(2), kVino);
    EXPECT_THROW(s->PoolMenuCorrente_Piatto(3), QvoError);
    EXPECT_THROW(s->AccodaPoolMenu(1), QvoError);
    EXPECT_EQ(s->PoolMenuCorrente_Id(), 6) << "a refused queueing leaves the queue";
    const QString written = diskLog();
    for (const QString &line : {u" Accodati 2 pool menu"_s, u" Avanzamento ricorrenza pool menu corrente"_s,
                                u" Avanzamento pool menu accodati"_s, u" Esauriti pool menu accodati"_s})
        EXPECT_TRUE(written.contains(line)) << line.toStdString();
}

TEST_F(MenuAndSubAccountTest, SubAccountViews)
{
    dati.settings.TavoliFrazionati = true;
    storeLines(12, {{1, 101, u"Spaghetti"_s, 1, 0, {}, 1, {}, u"12.2"_s, u"N"_s},
                    {2, 401, u"Acqua"_s, 1, 0, {}, 0, {}, {}, u"N"_s},
                    {3, 401, u"Acqua"_s, 2, 0, {}, 0, {}, u"12.1"_s, u"N"_s}});
    auto s = makeSession();
    open(*s, 1, u"12.9"_s);
    EXPECT_EQ(s->numPiattiPrec(), 0);
    EXPECT_EQ(s->numPiattiCor(), 0);
    EXPECT_EQ(s->curSeq(), 0);

    s->AttivaSottocontoFrazionato(u"12.1"_s);
    ASSERT_EQ(s->numPiattiPrec(), 1);
    EXPECT_EQ(s->riga(1).Id, 3);
    ASSERT_TRUE(s->AggiungiPiatto(1, kSpaghetti, 2, {}, -1, 0));
    EXPECT_EQ(s->riga(2).IdContoSep, u"12.1"_s);
    s->ReintegraSottocontoFrazionatoCorrente();
    s->AttivaSottocontoFrazionato(QString());
    ASSERT_TRUE(s->AggiungiPiatto(1, kAcqua, 0, {}, -1, 0));
    s->ReintegraSottocontoFrazionatoCorrente();

    s->AttivaSottocontoFrazionato(CQvo::tuttiISottoconti());
    EXPECT_EQ(s->numPiattiPrec(), 3);
    EXPECT_EQ(s->numPiattiCor(), 2);
    EXPECT_EQ(s->sottocontoFrazionatoCorrente(), QString());
    EXPECT_EQ(s->screenUpdate, u"R|"_s);

    s->AggiornaListaSottocontiFrazionati();
    ASSERT_EQ(s->numSottocontiFrazionati(), 3);
    EXPECT_EQ(s->sottocontiFrazionati(1), QString());
    EXPECT_EQ(s->sottocontiFrazionati(2), u"12.1"_s);
    EXPECT_EQ(s->sottocontiFrazionati(3), u"12.2"_s);
}

TEST_F(MenuAndSubAccountTest, NextSubAccountSkipsStoredIdsAndMarkers)
{
    db.answers.subAccounts[12] = {u"12.1"_s, u"12.2"_s};
    auto s = makeSession();
    open(*s);
    EXPECT_EQ(s->ProssimoSottoconto(), u"12.3"_s);
    ASSERT_TRUE(s->AggiungiPiatto(1, kSottoc, -1, u"12.3"_s, -1, 0));
    EXPECT_EQ(s->ProssimoSottoconto(), u"12.4"_s);
}

} // namespace
} // namespace quarvo::test
