/*
 * Checks two features of a session's open table: the queue of menu pools that a menu dish asks
 * for, and the views of a table split into sub-accounts. The sub-account views include the list of
 * sub-accounts and the next free sub-account id.
 */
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
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kAcqua, -1, {}, -1, 0));
    // The last dish added is not a menu, so queueing pools throws and leaves nothing queued.
    EXPECT_THROW(s->table().AccodaPoolMenu(1), QvoError);
    EXPECT_FALSE(s->table().PoolMenuResidui());

    ASSERT_TRUE(s->table().AggiungiPiatto(1, kMenu, -1, {}, -1, 0));
    s->table().AccodaPoolMenu(2);
    QList<qint32> seen;
    // Pool 5 appears twice because the menu's first pool has Ricorrenze 2, checked just below.
    // Each AvanzaPoolMenu uses up one recurrence before moving on to the next pool.
    while (s->table().PoolMenuResidui()) {
        seen.append(s->table().PoolMenuCorrente_Id());
        s->table().AvanzaPoolMenu();
    }
    EXPECT_EQ(seen, (QList<qint32>{5, 5, 6}));
    EXPECT_EQ(dati.Piatti(kMenu).Pool(1).Ricorrenze, 2);

    s->table().AccodaPoolMenu(2);
    // Two advances pass both recurrences of pool 5 and reach pool 6. That pool has two dishes with
    // kVino second, so index 3 is out of range and throws.
    s->table().AvanzaPoolMenu();
    s->table().AvanzaPoolMenu();
    EXPECT_EQ(s->table().PoolMenuCorrente_QvoFile(), QvoFileOf(6));
    EXPECT_EQ(s->table().PoolMenuCorrente_NumPiatti(), 2);
    EXPECT_EQ(s->table().PoolMenuCorrente_Piatto(2), kVino);
    EXPECT_THROW(s->table().PoolMenuCorrente_Piatto(3), QvoError);
    EXPECT_THROW(s->table().AccodaPoolMenu(1), QvoError);
    EXPECT_EQ(s->table().PoolMenuCorrente_Id(), 6) << "a refused queueing leaves the queue";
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
    // Opened on sub-account 12.9, which no stored line uses, so nothing is counted until a
    // sub-account is activated.
    open(*s, 1, u"12.9"_s);
    EXPECT_EQ(s->table().numPiattiPrec(), 0);
    EXPECT_EQ(s->table().numPiattiCor(), 0);
    EXPECT_EQ(s->table().curSeq(), 0);

    s->table().AttivaSottocontoFrazionato(u"12.1"_s);
    ASSERT_EQ(s->table().numPiattiPrec(), 1);
    EXPECT_EQ(s->table().riga(1).Id, 3);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSpaghetti, 2, {}, -1, 0));
    EXPECT_EQ(s->table().riga(2).IdContoSep, u"12.1"_s);
    s->table().ReintegraSottocontoFrazionatoCorrente();
    s->table().AttivaSottocontoFrazionato(QString());
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kAcqua, 0, {}, -1, 0));
    s->table().ReintegraSottocontoFrazionatoCorrente();

    // The all-sub-accounts view counts the three stored lines and both new ones. It reports no
    // single current sub-account and asks the terminal for a full redraw.
    s->table().AttivaSottocontoFrazionato(OpenTable::tuttiISottoconti());
    EXPECT_EQ(s->table().numPiattiPrec(), 3);
    EXPECT_EQ(s->table().numPiattiCor(), 2);
    EXPECT_EQ(s->table().sottocontoFrazionatoCorrente(), QString());
    EXPECT_EQ(s->table().screenUpdate(), u"R|"_s);

    s->table().AggiornaListaSottocontiFrazionati();
    // Three entries: the main account as an empty string first, then 12.1 and 12.2. 12.9 has no
    // lines and is not listed.
    ASSERT_EQ(s->table().numSottocontiFrazionati(), 3);
    EXPECT_EQ(s->table().sottocontiFrazionati(1), QString());
    EXPECT_EQ(s->table().sottocontiFrazionati(2), u"12.1"_s);
    EXPECT_EQ(s->table().sottocontiFrazionati(3), u"12.2"_s);
}

TEST_F(MenuAndSubAccountTest, NextSubAccountSkipsStoredIdsAndMarkers)
{
    db.answers.subAccounts[12] = {u"12.1"_s, u"12.2"_s};
    auto s = makeSession();
    open(*s);
    // 12.1 and 12.2 are taken by stored sub-accounts. Once a kSottoc line carries 12.3, that id is
    // taken too.
    EXPECT_EQ(s->table().ProssimoSottoconto(), u"12.3"_s);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSottoc, -1, u"12.3"_s, -1, 0));
    EXPECT_EQ(s->table().ProssimoSottoconto(), u"12.4"_s);
}

} // namespace
} // namespace quarvo::test
