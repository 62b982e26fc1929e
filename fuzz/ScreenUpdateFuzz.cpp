/*
 * Feeds a screen-update sequence to the order screen of an open table and checks what is drawn.
 * The first byte picks the small or large screen, and the remaining bytes, as UTF-8, are queued on
 * the table before StampaOrdini draws into one telegram. Cursor and row moves must stay within the
 * order area, and texts must fit their row. A logged fault must coincide with a cancelled reply.
 * For sequences of plain decimals, expect() predicts from the text alone how many commands are
 * drawn and how many are logged as ignored.
 */
#include "FuzzCheck.h"
#include "FuzzRestaurant.h"
#include "FuzzTargets.h"

#include "common/DialogueState.h"
#include "dialogue/StampaOrdini.h"
#include "session/CQvo.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

namespace {

using test::DriverCall;

// Ids of the recorded driver calls that the checks below look at.
constexpr int kGotoXY = 25, kPrintText = 77, kScrollUp = 26, kScrollDown = 27, kMoveRows = 54, kCancel = 76;

// What the sequence must do, worked out from its text alone; `known` is false when a number is not
// a plain decimal one (the reader of numbers decides those).
struct Expected
{
    bool known = true;
    bool malformed = false; // unknown command or missing argument: the rest is dropped
    int drawn = 0;          // commands within range
    int ignored = 0;        // commands out of range
};

// The last character is dropped before splitting on '|', and then commands are read in turn. e, E
// and s take three arguments and S takes one; anything else, or too few fields left, is malformed.
// E's middle argument is text, and only its length is checked. Example with 9 rows: "S|-3|" gives
// the fields S and -3, and -3 is non-zero and between -9 and 9, so drawn is 1.
Expected expect(const QString &sequence, qint32 rows, qint32 width)
{
    // Limiting numbers to nine digits keeps toInt from overflowing, so only such numbers are
    // predicted.
    static const QRegularExpression plain(u"^-?[0-9]{1,9}$"_s);
    Expected e;
    const QStringList f = sequence.left(sequence.size() - 1).split(u'|');
    for (qsizetype i = 0; i < f.size();) {
        const QString &c = f[i];
        const qsizetype argc = (c == u"e"_s || c == u"E"_s || c == u"s"_s) ? 3 : c == u"S"_s ? 1 : -1;
        if (argc < 0 || i + argc >= f.size()) {
            e.malformed = true;
            return e;
        }
        qint32 n[3] = {};
        for (qsizetype a = 0; a < argc; ++a) {
            if (c == u"E"_s && a == 1)
                continue;
            if (!plain.match(f[i + 1 + a]).hasMatch()) {
                e.known = false;
                return e;
            }
            n[a] = f[i + 1 + a].toInt();
        }
        bool inRange = false;
        // The rules: e needs row 1..rows, then 0..9 and 0..3. E needs row 1..rows, a text of at
        // most width + 1 characters, and 0..3. S needs a non-zero shift smaller than rows either
        // way. s needs first row, count and shift such that both the block and its moved copy lie
        // inside rows 1..rows.
        if (c == u"e"_s)
            inRange = n[0] >= 1 && n[0] <= rows && n[1] >= 0 && n[1] <= 9 && n[2] >= 0 && n[2] <= 3;
        else if (c == u"E"_s)
            inRange = n[0] >= 1 && n[0] <= rows && f[i + 2].size() <= width + 1 && n[2] >= 0 && n[2] <= 3;
        else if (c == u"S"_s)
            inRange = n[0] != 0 && n[0] < rows && n[0] > -rows;
        else
            inRange = n[0] >= 1 && n[1] >= 1 && n[0] + n[1] - 1 <= rows && n[2] != 0 && n[0] + n[2] >= 1 &&
                      n[0] + n[1] - 1 + n[2] <= rows;
        ++(inRange ? e.drawn : e.ignored);
        i += argc + 1;
    }
    return e;
}

int arg(const DriverCall &c, int i)
{
    return c.args.value(i).toInt();
}

} // namespace

int screenUpdate(const std::uint8_t *data, std::size_t size)
{
    FuzzRestaurant &r = FuzzRestaurant::shared();
    // An empty input picks the large screen and leaves an empty sequence.
    const bool small = size > 0 && data[0] % 2 == 1;
    r.schermo = ScreenMetrics::For(small);
    const qint32 rows = r.schermo.RigheOrdini, width = r.schermo.UltimaColonna;
    // One open table with more lines than the order area shows serves every input: drawing does
    // not change the lines.
    if (!r.session() || r.session()->table().numPiatti() < 12) {
        CQvo &opened = r.putInState(OS_TAVOLOAPERTO);
        // Dishes in list order, some of which (variations, menus, sold out) are refused.
        for (qint32 i = 0; opened.table().numPiatti() < 12 && i < 10 * r.dati.Piatti.Count(); ++i)
            opened.table().AggiungiPiatto(1 + i % 3, 1 + i % r.dati.Piatti.Count(), -1, QString(), -1, 0);
        require(opened.table().numPiatti() >= 12, "the order screen has more lines than rows");
    }
    CQvo &s = *r.session();
    r.qvo.clear();
    // Discards the log written so far, so that `logged` holds only this draw's lines.
    r.takeDiskLog();

    const QString sequence =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + (size > 0), qsizetype(size) - (size > 0));
    // Any update left over from earlier is taken away before the new sequence is queued.
    s.table().takeScreenUpdate();
    s.table().queueScreenCommands(sequence);
    r.qvo.BeginTelegram(FuzzRestaurant::kTerminal, 16);
    StampaOrdini(s, r.qvo, *r.log, r.schermo);
    const QString logged = r.takeDiskLog();
    const QString context = sequence + u"\n"_s + r.qvo.dump() + u"\n"_s + logged;

    require(s.table().screenUpdate().isEmpty(), "the sequence is used up", context);
    int drawn = 0;
    for (const test::RecordedTelegram &t : r.qvo.telegrams)
        for (const DriverCall &c : t.calls) {
            // The first argument must lie within 0..width and the second within 0..rows - 1, the
            // order area in the driver's numbering, which starts at 0.
            if (c.id == kGotoXY) {
                ++drawn;
                require(arg(c, 0) >= 0 && arg(c, 0) <= width && arg(c, 1) >= 0 && arg(c, 1) < rows,
                        "the cursor stays on the order area", context);
            } else if (c.id == kMoveRows) {
                ++drawn;
                const int first = arg(c, 0), count = arg(c, 1), shift = arg(c, 2);
                require(first >= 0 && count >= 1 && first + count <= rows && shift != 0 && first + shift >= 0 &&
                            first + count + shift <= rows,
                        "rows move within the order area", context);
            } else if (c.id == kScrollUp || c.id == kScrollDown) {
                ++drawn;
            } else if (c.id == kPrintText) {
                require(c.args.value(0).toString().size() <= width, "a text fits its row", context);
            }
        }

    // Sequences with an R command, and those whose text could appear in the log, are left out of
    // the log and count checks below.
    const bool redraw = sequence.startsWith(u"R|"_s) || sequence.contains(u"|R|"_s);
    // A cancelled reply shows as two telegrams, the first ending in a cancel call for this
    // terminal.
    const bool cancelled = r.qvo.telegrams.size() == 2 && !r.qvo.telegrams[0].calls.empty() &&
                           r.qvo.telegrams[0].calls.back() == DriverCall{kCancel, {qint32(FuzzRestaurant::kTerminal)}};
    require(r.qvo.telegrams.size() == (cancelled ? 2u : 1u), "only a cancelled reply is followed by another",
            context);
    // A text that holds log lines of its own would be counted with them.
    if (sequence.isEmpty() || redraw || sequence.contains(u'\n') || sequence.contains(u'\r') ||
        sequence.contains(u"ignorato"_s) || sequence.contains(u"StampaOrdini"_s))
        return 0;
    // A faulty sequence writes a log line containing this text, followed by the sequence in
    // quotes.
    const bool failed = logged.contains(u"di aggiornamento schermo (\""_s);
    require(failed == cancelled, "a faulty sequence is logged and cancels the reply, nothing else does", context);

    const Expected e = expect(sequence, rows, width);
    if (e.malformed)
        require(failed, "an unknown command or a missing argument is reported", context);
    if (!e.known || e.malformed)
        return 0;
    // Each command out of range writes one such log line, so their number must equal e.ignored.
    const int ignored = int(logged.count(u"aggiornamento schermo ignorato ("_s));
    require(!failed && drawn == e.drawn && ignored == e.ignored,
            "each command in range is drawn once and each out of range is logged", context);
    return 0;
}

} // namespace quarvo::fuzz
