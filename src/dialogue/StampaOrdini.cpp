/*
 * Applies the open table's pending screen-update sequence to the terminal's order area. The
 * sequence is taken from the session and split at its bars into commands and arguments. Each
 * command becomes driver calls that write a sequence digit or a dish row, or move rows. A sequence
 * holding an R field redraws the whole area from the dish lines instead. ScreenWriter pairs the
 * driver with the screen metrics that set the row count and the column of the sequence digits.
 */
#include "dialogue/StampaOrdini.h"

#include "common/Conversions.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <QStringBuilder>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// kCifraSequenza plus a colour 0..3 gives the four digit styles 68..71.
enum : qint32 { kNormale = 65, kCifraSequenza = 68, kTestoCorto = 72 };

struct ScreenWriter
{
    QvoDriver &qvo;
    const ScreenMetrics &m;

    qint32 rows() const { return m.RigheOrdini; }
    qint32 width() const { return m.UltimaColonna; }
    void style(qint32 s) { qvo.SetTextStyle(s, m.FontSchermo, 0); }

    // One dish row; `marker` interprets a "§" in the last text column as the fax glyph.
    void dishRow(qint32 row, const QString &text, qint32 colour, bool marker)
    {
        qvo.GotoXY(0, row - 1);
        // A text of exactly width()+1 characters carries its sequence digit last. With width 20,
        // characters 0..19 fill the text columns and character 20 is drawn at column 20 in the
        // colour style. A shorter text is drawn whole in the short style, then one blank in the
        // digit style.
        if (text.size() == width() + 1) {
            style(kNormale);
            if (marker && text.at(width() - 1) == u'§') {
                qvo.PrintText(text.left(width() - 1));
                style(kTestoCorto);
                qvo.PrintText(u"f"_s);
            } else {
                qvo.PrintText(text.left(width()));
            }
            style(kCifraSequenza + colour);
            qvo.PrintText(text.right(1));
        } else {
            style(kTestoCorto);
            qvo.PrintText(text);
            style(kCifraSequenza);
            qvo.PrintText(u" "_s);
        }
    }

    void redraw(const CQvo &s)
    {
        // Dish rows shown from primoVis on, held to 0..rows(). With 12 dishes, primoVis 5 and 10
        // rows, 8 are drawn and screen rows 8 and 9 are blanked.
        const qint32 visible = std::clamp(s.table().numPiatti() - s.table().primoVis() + 1, 0, rows());
        qvo.DefineWindow(0, 0, 17, 160, 112);
        qvo.Cmd(cmd::TextCursor, {0, 0, 0});
        qvo.ClearWindow();
        for (qint32 i = s.table().primoVis(); i < s.table().primoVis() + visible; ++i)
            dishRow(i - s.table().primoVis() + 1, s.table().FormattaPiatto(i), s.table().piattiSeqColor(i),
                    false);
        style(kCifraSequenza);
        // Blank rows are cleared in two passes: the digit column in the digit style, then the text
        // columns with spaces in the normal style.
        for (qint32 r = visible; r < rows(); ++r) {
            qvo.GotoXY(width(), r);
            qvo.PrintText(u" "_s);
        }
        style(kNormale);
        for (qint32 r = visible; r < rows(); ++r) {
            qvo.GotoXY(0, r);
            qvo.PrintText(QString(width(), u' '));
        }
    }
};

enum class SequenceError { None, ArgumentCount, Format, Command };

bool hasRedraw(const QString &sequence)
{
    // R counts only as a field of its own, first or between bars, so a row text that merely
    // contains the letter does not trigger a redraw.
    return sequence.startsWith(u"R|"_s) || sequence.contains(u"|R|"_s);
}

} // namespace

void StampaOrdini(CQvo &s, QvoDriver &qvo, Logger &log, const ScreenMetrics &schermo)
{
    log.AddDiskLog(u"["_s % QString::number(s.snr()) % u"/-] Aggiornamento video"_s);
    const QString sequence = s.table().takeScreenUpdate();
    if (sequence.isEmpty())
        return;
    ScreenWriter w{qvo, schermo};
    if (hasRedraw(sequence)) {
        w.redraw(s);
        return;
    }

    // The closing bar is dropped before splitting: "e|3|7|1|" gives the fields e, 3, 7, 1.
    const QStringList f = sequence.left(sequence.size() - 1).split(u'|');
    const qint32 rows = w.rows();
    SequenceError error = SequenceError::None;
    auto number = [&](qsizetype i, qint32 &value) {
        if (!TryCLng(f[i], value))
            error = SequenceError::Format;
        return error == SequenceError::None;
    };
    auto ignored = [&](const QString &args) {
        log.AddDiskLog(u"StampaOrdini: comando della sequenza di aggiornamento schermo ignorato ("_s + args +
                       u")"_s);
    };

    for (qsizetype i = 0; i < f.size() && error == SequenceError::None;) {
        const QString &c = f[i];
        const qsizetype argc = (c == u"e"_s || c == u"E"_s || c == u"s"_s) ? 3 : c == u"S"_s ? 1 : -1;
        if (argc < 0) {
            error = SequenceError::Command;
            break;
        }
        // The command's last argument sits at i+argc and must exist.
        if (i + argc >= f.size()) {
            error = SequenceError::ArgumentCount;
            break;
        }
        if (c == u"e"_s) {
            qint32 row = 0, digit = 0, colour = 0;
            if (!number(i + 1, row) || !number(i + 2, digit) || !number(i + 3, colour))
                break;
            // Only rows 1..rows(), one digit and colours 0..3 are drawn, the digit in the column
            // past the text.
            if (row >= 1 && row <= rows && digit >= 0 && digit <= 9 && colour >= 0 && colour <= 3) {
                qvo.GotoXY(w.width(), row - 1);
                w.style(kCifraSequenza + colour);
                qvo.PrintText(QString::number(digit));
                w.style(kNormale);
            } else {
                ignored(u"e %1 %2 %3"_s.arg(row).arg(digit).arg(colour));
            }
        } else if (c == u"E"_s) {
            qint32 row = 0, colour = 0;
            if (!number(i + 1, row) || !number(i + 3, colour))
                break;
            const QString &text = f[i + 2];
            if (row >= 1 && row <= rows && text.size() <= w.width() + 1 && colour >= 0 && colour <= 3) {
                w.dishRow(row, text, colour, true);
                w.style(kNormale);
            } else {
                ignored(u"E %1 \"%2\" %3"_s.arg(row).arg(text).arg(colour));
            }
        } else if (c == u"S"_s) {
            qint32 n = 0;
            if (!number(i + 1, n))
                break;
            // One row either way uses the scroll commands. Larger moves shift the rows that stay
            // visible: with 10 rows, S 3 moves rows 0..6 down by 3 and S -3 moves rows 3..9 up by
            // 3. A whole screen or more is ignored.
            if (n == 1)
                qvo.Cmd(cmd::ScrollDown);
            else if (n == -1)
                qvo.Cmd(cmd::ScrollUp);
            else if (n >= 2 && n <= rows - 1)
                qvo.Cmd(cmd::MoveRows, {0, qint32(rows - n), qint32(n)});
            else if (n <= -2 && n >= 1 - rows)
                qvo.Cmd(cmd::MoveRows, {qint32(-n), qint32(rows + n), qint32(n)});
            else
                ignored(u"S %1"_s.arg(n));
        } else {
            qint32 first = 0, count = 0, shift = 0;
            if (!number(i + 1, first) || !number(i + 2, count) || !number(i + 3, shift))
                break;
            // The moved block must stay on screen. With 10 rows, s 3 4 2 moves rows 3..6 to 5..8,
            // and the shift may be at most 10-3-4+1 = 4.
            if (first >= 1 && first <= rows && count >= 1 && count <= rows - first + 1 && shift != 0 &&
                shift > -first && shift <= rows - first - count + 1)
                qvo.Cmd(cmd::MoveRows, {qint32(first - 1), qint32(count), qint32(shift)});
            else
                ignored(u"s %1 %2 %3"_s.arg(first).arg(count).arg(shift));
        }
        i += argc + 1;
    }

    if (error == SequenceError::None)
        return;
    const QString what =
        error == SequenceError::ArgumentCount ? u"numero di argomenti errato in almeno uno dei comandi"_s
        : error == SequenceError::Format      ? u"formato degli argomenti errato in almeno uno dei comandi"_s
                                              : u"comando errato nella sequenza"_s;
    const QString tail = error == SequenceError::Command ? u""_s : u" della sequenza"_s;
    log.AddDiskLog(u"StampaOrdini: "_s + what + tail + u" di aggiornamento schermo (\""_s + sequence +
                   u"\")"_s);
    // Cancelling drops everything appended to the telegram so far, including the commands already
    // applied. A new telegram is then opened for the rest of the reply.
    qvo.Cmd(cmd::AbandonTelegram, {qint32(s.snr())});
    qvo.BeginTelegram(s.snr(), 16);
}

} // namespace quarvo
