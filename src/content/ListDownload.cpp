/*
 * Writes the terminals' stored lists into the driver's open telegram. ListWriter walks Dati in a
 * fixed order and logs each list before writing it. Each list starts with BeginList and a title
 * row, has one text row per element and closes with EndList. InviaListe wraps a run so that any
 * error becomes a central error report instead of an exception.
 */
#include "content/ListDownload.h"

#include "common/ListStyles.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "content/ListIds.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

const QString kRowEnd = u"\r"_s;

// Link after a row's text: the row opens the stored list `listId`.
QString openListLink(const QString &listId)
{
    // Characters 3 and 4 precede the target list id; a row carrying this link opens that list.
    return QString(QChar(3)) + QChar(4) + listId;
}

class ListWriter
{
public:
    // The log prefix names the terminal, e.g. "[5/-]" for terminal 5.
    ListWriter(const ContentContext &context, qint32 terminalNumber)
        : ctx(context), d(context.dati), qvo(context.qvo), prefix(u"[%1/-]"_s.arg(terminalNumber))
    {
    }

    void run()
    {
        step(u" Cancellazione liste memorizzate sul palmare"_s);
        // Deleting the lists stored on the terminal comes first, ahead of every list written
        // below.
        qvo.Cmd(cmd::DropStore, {1});

        fixedList(u"LIST"_s, u"LISTINI"_s, {u"Listino 1"_s, u"Listino 2"_s, u"Listino 3"_s, u"Listino 4"_s});
        // The "Sposta tavolo" row links to TAVO, the table list written further down.
        fixedList(u"FUNZ"_s, u"FUNZIONI"_s,
                  {u"Riepilogo comande"_s, u"Totale conto"_s,
                   u"Addebita a camera"_s + QChar(3) + QChar(2) + u"3"_s, u"Addebita a camera = tavolo"_s,
                   u"Libera tavolo"_s, u"Sposta tavolo"_s + openListLink(u"TAVO"_s), u"Marca tavolo"_s,
                   u"Chiudi conto card"_s});

        beginList(u"STPR"_s, u"STAMPA PROFORMA"_s);
        row(u"Proforma definitiva"_s);
        row(u"Pre-conto"_s);
        qvo.ListRowStyle(rowstyle::Info);
        row(u"-----------------"_s);
        row(u"ANNULLA"_s);
        qvo.EndList();

        // One QStringList is reused for the three name lists and cleared between them.
        QStringList names;
        for (const TCameriere &c : d.Camerieri)
            names << c.Nominativo;
        fixedList(u"CAME"_s, u"CAMERIERI"_s, names);
        names.clear();
        for (const TDestScontrino &s : d.DestScontrini)
            names << s.Descrizione;
        fixedList(u"DSCO"_s, u"STAMPANTE SCONTRINI"_s, names);
        names.clear();
        for (const TTavolo &t : d.Tavoli)
            names << t.Posizione;
        fixedList(u"TAVO"_s, u"TAVOLI"_s, names);

        menuList();
        categoryLists();
        poolLists();
    }

private:
    // Positions past kMaxCategoryLists get no list, because their four-character ids would repeat.
    qint32 listedCategories() const { return std::min(d.Categorie.Count(), kMaxCategoryLists); }

    void step(const QString &text) { ctx.log.AddDiskLog(prefix + text); }

    void row(const QString &text) { qvo.PrintText(text + kRowEnd); }

    // logName changes only the log text; the list itself is always opened with id.
    void beginList(const QString &id, const QString &title, const QString &logName = {})
    {
        step(u" Invio lista \"%1\""_s.arg(logName.isEmpty() ? id : logName));
        qvo.BeginList(id);
        row(title);
    }

    void fixedList(const QString &id, const QString &title, const QStringList &rows)
    {
        beginList(id, title);
        for (const QString &r : rows)
            row(r);
        qvo.EndList();
    }

    void menuList()
    {
        beginList(u"MENU"_s, u"MENU"_s);
        // Only categories with dishes get a MENU row. The row links to the "P" list that
        // categoryLists writes for the same position i, and goes through ConvertText and SetName
        // rather than row().
        for (qint32 i = 1; i <= listedCategories(); ++i) {
            const TCategoria &c = d.Categorie(i);
            if (c.NumPiatti() > 0)
                qvo.SetName(qvo.ConvertText(c.Categoria) +
                            openListLink(qvo.ConvertText(CategoryListId(u'P', i))) + kRowEnd);
        }
        qvo.EndList();
    }

    // header is the ListHeader code, 3 for dish lists and 5 for variation lists, sent only when
    // NewLists is on; the category name is the title row.
    void dishList(const QString &id, qint32 header, const TCategoria &c, const OneBased<qint32> &dishes)
    {
        step(u" Invio lista \"%1\""_s.arg(id));
        qvo.BeginList(id);
        if (d.settings.NewLists)
            qvo.ListHeader(header);
        row(c.Categoria);
        for (qint32 index : dishes)
            row(d.Piatti(index).Descrizione);
        qvo.EndList();
    }

    void categoryLists()
    {
        for (qint32 i = 1; i <= listedCategories(); ++i) {
            const TCategoria &c = d.Categorie(i);
            if (c.NumPiatti() > 0)
                dishList(CategoryListId(u'P', i), 3, c, c.Piatti);
            if (c.NumVariazioni() > 0)
                dishList(CategoryListId(u'V', i), 5, c, c.Variazioni);
        }
    }

    void poolLists()
    {
        for (const TPiatto &dish : d.Piatti) {
            if (!dish.Menu)
                continue;
            for (const TPoolMenu &pool : dish.Pool) {
                const QString &file = pool.QvoFile;
                // The log shows the three digit characters of the id by code, e.g. "M/47/2/1" for
                // pool id 300.
                beginList(file, pool.Descrizione,
                          u"M/%1/%2/%3"_s.arg(QString::number(file.at(1).unicode()),
                                              QString::number(file.at(2).unicode()),
                                              QString::number(file.at(3).unicode())));
                for (qint32 index : pool.Piatti)
                    row(d.Piatti(index).Descrizione);
                qvo.EndList();
            }
        }
    }

    const ContentContext &ctx;
    const Dati &d;
    QvoDriver &qvo;
    QString prefix;
};

} // namespace

void InviaListe(const ContentContext &ctx, qint32 terminal)
{
    try {
        ListWriter(ctx, terminal).run();
    } catch (const QvoError &e) {
        // A QvoError keeps its number and text; any other exception is reported with number 0 and
        // its what() text. Lists written before the error stay in the telegram.
        ctx.reportError(u"formMain.InviaListe(%1)"_s.arg(terminal), e.number, e.text);
    } catch (const std::exception &e) {
        ctx.reportError(u"formMain.InviaListe(%1)"_s.arg(terminal), 0, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace quarvo
