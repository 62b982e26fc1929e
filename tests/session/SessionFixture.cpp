/*
 * Builds the small restaurant shared by the session tests and the helpers that drive a session and
 * read back what it produced. The constructor fills `dati` with two waiters, three tables, two
 * categories and nine dishes, among them two variations, a menu with two pools and two
 * pseudo-dishes with negative codes. It also switches on the disk log and seeds the fake
 * database's canned answers. Tests can add more answers with `storeLines`/`setMainTable` before
 * `makeSession`. `diskLog` and `messageBoxes` inspect the log file and the calls recorded by `qvo`
 * afterwards.
 */
#include "SessionFixture.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {
// Builds a dish with the fields the fixture needs; any dish not given `variazione`/`seqDef` is a
// plain dish with default sequence 0.
TPiatto piatto(qint32 codice, qint32 categoria, const QString &descrizione, bool variazione = false, qint32 seqDef = 0)
{
    TPiatto p;
    p.Codice = codice;
    p.Categoria = categoria;
    p.Descrizione = descrizione;
    p.Variazione = variazione;
    p.SeqDef = seqDef;
    return p;
}

// Pool entries are dish indexes into `dati.Piatti`, not dish codes. They are wrapped in
// `OneBased`, so the first choice is number 1.
TPoolMenu pool(qint32 id, qint32 ricorrenze, std::vector<qint32> piatti)
{
    TPoolMenu p;
    p.Id = id;
    p.Descrizione = u"Pool "_s + QString::number(id);
    p.Ricorrenze = ricorrenze;
    p.Piatti = OneBased<qint32>(std::move(piatti));
    p.QvoFile = QvoFileOf(id);
    return p;
}
} // namespace

SessionFixture::SessionFixture()
{
    // Turned on first so `diskLog()` has a file to read for every test.
    log.SetDiskLog(true);
    // A journal that cannot open only records a non-fatal failure; the constructor still builds
    // the rest of the data.
    if (!journal.open())
        ADD_FAILURE() << journal.lastError().toStdString();
    dati.Camerieri.Append({7, u"Mario Rossi"_s, QString(), false, false, false});
    dati.Camerieri.Append({8, u"Anna Bianchi"_s, QString(), false, false, false});
    dati.Tavoli.Append({12, u"Terrazza 12"_s, 0.1});
    dati.Tavoli.Append({13, u"Sala 13"_s, 0});
    dati.Tavoli.Append({14, u"Sala 14"_s, 0});
    TCategoria primi;
    primi.Codice = 1;
    primi.Categoria = u"Primi"_s;
    TCategoria bevande;
    bevande.Codice = 2;
    bevande.Categoria = u"Bevande"_s;
    dati.Categorie.Append(primi);
    dati.Categorie.Append(bevande);
    // Append order fixes the one-based indexes named by the `k` constants (Spaghetti 1 … LCARD 9).
    // Inserting a dish before another shifts every later index and breaks the constants.
    dati.Piatti.Append(piatto(101, 1, u"Spaghetti"_s, false, 1));
    dati.Piatti.Append(piatto(201, 1, u"Panna"_s, true));
    TPiatto menu = piatto(301, 1, u"Menu pranzo"_s);
    menu.Menu = true;
    // Pool 5 is answered twice with Spaghetti, pool 6 once with Acqua or Vino.
    menu.Pool.Append(pool(5, 2, {kSpaghetti}));
    menu.Pool.Append(pool(6, 1, {kAcqua, kVino}));
    dati.Piatti.Append(menu);
    dati.Piatti.Append(piatto(401, 2, u"Acqua"_s));
    dati.Piatti.Append(piatto(501, 1, u"Penne al pomodoro con basilico"_s));
    dati.Piatti.Append(piatto(601, 2, u"Vino"_s));
    dati.Piatti.Append(piatto(701, 2, u"Cipolla"_s, true));
    dati.Piatti.Append(piatto(-2, -1, u"SOTTOC"_s));
    dati.Piatti.Append(piatto(-3, -1, u"LCARD"_s));
    // Indexes 8 and 9 are the last two appends above.
    dati.IdxPiattoSottoconto = kSottoc;
    dati.IdxPiattoLCard = kLCard;
    // Holds a dish code, so 601 marks Vino (`kVino`) as sold out.
    db.answers.soldOut = {601};
}

std::unique_ptr<CQvo> SessionFixture::makeSession()
{
    auto s = std::make_unique<CQvo>(ctx);
    // Terminal 3 and the first waiter, Mario Rossi with code 7, appear in every log line and order
    // the tests check.
    s->setSnr(3);
    s->selectWaiter(1);
    return s;
}

void SessionFixture::storeLines(qint32 code, const QList<Movimento> &rows)
{
    // Values follow the column order of the header below; a null `QVariant` in a `Movimento`
    // becomes a NULL column.
    QVector<QVariantList> values;
    for (const Movimento &m : rows)
        values.append({m.id, m.piatto, m.descrizione, m.quant, m.tipoStampa, m.idMovColleg, m.seq, m.idPoolMenu,
                       m.idContoSep, m.menu});
    // Replaces any earlier answer for the same table code.
    db.answers.storedLines[code] =
        RecordSet({u"ID"_s, u"PIATTO"_s, u"DESCRIZIONE"_s, u"QUANT"_s, u"TIPOSTAMPA"_s, u"IDMOVCOLLEG"_s,
                   u"SEQ"_s, u"IDPOOLMENU"_s, u"IDCONTOSEP"_s, u"MENU"_s},
                  values);
}

void SessionFixture::setMainTable(qint32 code, const QVariant &principale)
{
    db.answers.mainTables[code] = principale;
}

void SessionFixture::open(CQvo &s, qint32 tavIndex, const QString &sottoconto)
{
    // `ASSERT_TRUE` here ends only this helper. The disk log is attached so a refused opening
    // shows its reason.
    ASSERT_TRUE(s.ApriTavolo(tavIndex, sottoconto)) << diskLog().toStdString();
}

void SessionFixture::addLines(CQvo &s, qint32 n)
{
    // Each line is one Acqua with sequence -1, so it gets the dish's own sequence 0 and the
    // description "Riga i".
    for (qint32 i = 1; i <= n; ++i)
        ASSERT_TRUE(s.table().AggiungiPiatto(1, kAcqua, -1, u"Riga "_s + QString::number(i), -1, 0));
}

QString SessionFixture::diskLog() const
{
    QFile f(log.diskLogPath());
    // If the log file is missing or unreadable, the result is an empty string rather than a
    // failure.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QStringList SessionFixture::messageBoxes() const
{
    QStringList boxes;
    // A message-box call carries the style at argument 0, the title at 1 and the text at 2; they
    // are reordered into "TITLE|text|style".
    auto collect = [&](const Calls &calls) {
        for (const DriverCall &c : calls) {
            if (c.id == cmd::MessageBox)
                boxes.append(c.args.value(1).toString() + u"|"_s + c.args.value(2).toString() + u"|"_s
                             + QString::number(c.args.value(0).toInt()));
        }
    };
    // Stray boxes come first, then those of each telegram in recorded order, so the list is not
    // strictly chronological.
    collect(qvo.strays);
    for (const RecordedTelegram &t : qvo.telegrams)
        collect(t.calls);
    return boxes;
}

} // namespace quarvo::test
