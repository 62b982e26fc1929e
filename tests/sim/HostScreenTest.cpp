// The host's own order-screen updates played on the handheld's screen model: after every
// insertion, removal, scroll and change the model must show exactly the lines the session
// believes are visible, in both character sizes.
#include "Handheld.h"

#include "common/QvoError.h"
#include "dialogue/StampaOrdini.h"
#include "link/QvoDriver.h"

#include "QtPrinters.h"
#include "SessionFixture.h"

#include <functional>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::test;

namespace {

// A named change applied to the session between two draws; `what` appears in every failure message
// of that step.
struct Step
{
    const char *what;
    std::function<void(CQvo &)> change;
};

class HostScreen : public SessionFixture
{
protected:
    // Runs the pending screen-update sequence through the host's renderer and the calls it made
    // through the handheld.
    void draw(CQvo &s, sim::Handheld &t)
    {
        // Clearing first leaves only this draw's telegram in qvo, so the calls read back below are
        // the ones StampaOrdini made for the pending update and none from an earlier draw.
        qvo.clear();
        qvo.BeginTelegram(s.snr(), InstrScreen);
        StampaOrdini(s, qvo, log, schermo);
        QList<wire::Command> commands;
        // Each recorded driver call becomes one wire command, with its id narrowed to a byte and
        // its arguments passed on as recorded; all of them reach the handheld in one outgoing
        // screen telegram addressed by the session number.
        for (const DriverCall &c : qvo.telegrams.back().calls)
            commands.append({quint8(c.id), c.args});
        t.hostTelegram(wire::Frame::telegramOut(quint16(s.snr()), InstrScreen, commands));
    }

    // The dish rows the session believes are on screen.
    QStringList expected(const CQvo &s) const
    {
        QStringList rows;
        for (qint32 r = 0; r < schermo.RigheOrdini; ++r) {
            const qint32 i = s.table().primoVis() + r;
            rows.append(i <= s.table().numPiatti() ? s.table().FormattaPiatto(i)
                                                   : QString(schermo.UltimaColonna + 1, u' '));
        }
        return rows;
    }

    QStringList shown(const sim::Handheld &t) const
    {
        // The model is read in the size the host drew with, so one row index maps to the right
        // band of the screen in both sizes.
        const auto font = sim::HandheldScreen::fontOf(int(schermo.FontSchermo));
        QStringList rows;
        for (qint32 r = 0; r < schermo.RigheOrdini; ++r)
            rows.append(t.screen().orderRow(int(r), font));
        return rows;
    }

    void play(bool small, qint32 lines, qint32 primoVis, const QList<Step> &steps)
    {
        setFonts(small);
        // play runs twice per test on one fixture; emptying the tables makes the second run start
        // from a fresh session rather than from the first run's lines.
        db.tables.clear();
        auto s = makeSession();
        open(*s);
        addLines(*s, lines);
        s->table().setPrimoVis(primoVis);
        // A full redraw first gives the handheld a known screen; every later step is then drawn
        // only from the incremental update.
        s->table().redrawScreen();
        // The sender accepts every telegram the handheld sends back and keeps none; only the
        // screen is checked.
        sim::Handheld t(3, [](const QByteArray &) { return true; });
        draw(*s, t);
        ASSERT_EQ(shown(t), expected(*s)) << "after the full redraw";
        for (const Step &step : steps) {
            try {
                // A QvoError from the session is reported as a failure that names the step,
                // instead of escaping the test.
                step.change(*s);
            } catch (const QvoError &e) {
                FAIL() << step.what << ": " << e.text.toStdString();
            }
            // A pending full redraw, "R|", would repaint everything and hide errors in the row
            // moves, so each step must leave a row-by-row update.
            ASSERT_NE(s->table().screenUpdate(), u"R|"_s)
                << step.what << ": the change must be drawn row by row";
            draw(*s, t);
            // EXPECT lets the following steps run after a mismatch; the steps are cumulative, each
            // starting from the session and screen the previous one left.
            EXPECT_EQ(shown(t), expected(*s)) << (small ? "small: " : "large: ") << step.what;
        }
    }
};

void insertAfter(CQvo &s, qint32 line)
{
    // Selecting the line first makes AggiungiPiatto add the new dish relative to it; the text
    // carries the line number, so each inserted row is distinct.
    s.table().selectLine(line);
    s.table().AggiungiPiatto(1, kAcqua, -1, u"Nuova %1"_s.arg(line), -1, 0);
}

// Lines 1..40 with the window on lines 20..: rows at the top, middle and bottom of the window.
QList<Step> steps(qint32 rows)
{
    const qint32 first = 20;
    return {
        {"insertion above the first visible row", [=](CQvo &s) { insertAfter(s, first); }},
        {"insertion in the middle", [=](CQvo &s) { insertAfter(s, first + rows / 2); }},
        {"insertion above the last row", [=](CQvo &s) { insertAfter(s, first + rows - 2); }},
        {"removal at the top", [=](CQvo &s) { s.table().RimuoviPiatto(first); }},
        {"removal in the middle", [=](CQvo &s) { s.table().RimuoviPiatto(first + rows / 2); }},
        {"removal of the last visible row", [=](CQvo &s) { s.table().RimuoviPiatto(first + rows - 1); }},
        {"scroll one row up", [=](CQvo &s) { s.table().setPrimoVis(s.table().primoVis() - 1); }},
        {"scroll one row down", [=](CQvo &s) { s.table().setPrimoVis(s.table().primoVis() + 1); }},
        {"scroll back by rows - 2",
         [=](CQvo &s) { s.table().setPrimoVis(s.table().primoVis() - (rows - 2)); }},
        {"scroll on by rows - 2", [=](CQvo &s) { s.table().setPrimoVis(s.table().primoVis() + (rows - 2)); }},
        {"scroll on by two", [=](CQvo &s) { s.table().setPrimoVis(s.table().primoVis() + 2); }},
        {"quantity of a visible line",
         [=](CQvo &s) { s.table().setPiattiQuant(s.table().primoVis() + 1, 7); }},
        {"sequence of a visible line", [=](CQvo &s) { s.table().setPiattiSeq(s.table().primoVis() + 2, 3); }},
    };
}

TEST_F(HostScreen, UpdatesOfAScrolledTableShowTheSessionsLinesInBothSizes)
{
    // The rows passed to steps are the number of order rows in each size, 8 large and 14 small, so
    // the top, middle and bottom cases land inside the window.
    play(false, 40, 20, steps(8));
    play(true, 40, 20, steps(14));
}

TEST_F(HostScreen, RemovalsNearTheEndBringBlankRowsAndInsertionsFillThem)
{
    // Five lines fit within the window, so removals leave blank rows at the bottom: 5 lines go to
    // 4, then 3, and the two insertions bring them back to 5.
    const QList<Step> atTheEnd{
        {"removal of the last line", [](CQvo &s) { s.table().RimuoviPiatto(s.table().numPiatti()); }},
        {"removal of the first line", [](CQvo &s) { s.table().RimuoviPiatto(1); }},
        {"insertion after the first line", [](CQvo &s) { insertAfter(s, 1); }},
        {"insertion at the end", [](CQvo &s) { insertAfter(s, s.table().numPiatti()); }},
    };
    play(false, 5, 1, atTheEnd);
    play(true, 5, 1, atTheEnd);
}

} // namespace
