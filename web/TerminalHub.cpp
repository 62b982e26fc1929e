/*
 * Owns the handhelds numbered 1 to count, attached to the base station, each sending its telegrams
 * through it and keeping its store in a file when a directory is given. When a handheld is
 * unreachable, the shared counters count it and the station reports a NAK timeout for that
 * terminal. Terminals switched off through setPower() are remembered, so a host hello powers on
 * only the others. For receipts, answered holds per terminal the print count and printer output
 * size at the last answer: receipt() shows the output after that mark, and answerReceipt() reports
 * the result and moves the mark.
 */
#include "TerminalHub.h"

using namespace Qt::StringLiterals;

namespace quarvo::web {

TerminalHub::TerminalHub(sim::BaseStation &baseStation, int count, const QString &storeDir, Log log,
                         QObject *parent)
    : QObject(parent), station(baseStation)
{
    // Terminal n is kept at index n - 1, which terminal() relies on.
    for (int n = 1; n <= count; ++n) {
        auto t = std::make_unique<sim::Handheld>(
            quint16(n), [this](const QByteArray &telegram) { return station.sendTelegram(telegram); });
        if (!storeDir.isEmpty()) {
            t->keepStoreIn(u"%1/T%2.store"_s.arg(storeDir).arg(n));
            // A store that cannot be read is logged and the terminal still starts.
            if (!t->storeError().isEmpty())
                log(u"T%1: %2; it starts with nothing stored"_s.arg(n).arg(t->storeError()));
        }
        station.attachTerminal(quint16(n), t.get());
        connect(t.get(), &sim::Handheld::unreachable, this, [this, n] {
            ++counters.nak1;
            station.setCounters(counters);
            station.sendNakTimeout(quint16(n));
        });
        handhelds.push_back(std::move(t));
    }
    connect(&station, &sim::BaseStation::hostHello, this, &TerminalHub::hostHello);
}

// Detaches each terminal so the station keeps no pointer to the handhelds destroyed with the hub.
TerminalHub::~TerminalHub()
{
    for (const auto &t : handhelds)
        station.attachTerminal(t->number(), nullptr);
}

sim::Handheld *TerminalHub::terminal(int number) const
{
    return number >= 1 && number <= count() ? handhelds[size_t(number - 1)].get() : nullptr;
}

bool TerminalHub::setPower(int number, bool on, bool cardReader)
{
    sim::Handheld *t = terminal(number);
    if (!t)
        return false;
    // The switch is remembered before the call, whatever the call returns.
    if (on)
        switchedOff.remove(number);
    else
        switchedOff.insert(number);
    return on ? t->powerOn(cardReader) : t->powerOff();
}

QString TerminalHub::receipt(int number) const
{
    const sim::Handheld *t = terminal(number);
    // A terminal never answered reads as {0, 0}. No print since the last answer gives an empty
    // receipt.
    const auto [prints, bytes] = answered.value(number);
    if (!t || t->prints() <= prints)
        return {};
    // Text and line ends; the printer's set-up sequences (ESC and its argument bytes) left out.
    QString text;
    const QByteArray out = t->printerOutput().mid(bytes);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto c = quint8(out[i]);
        // After ESC, the following bytes below 0x20 or from 0x80 up are skipped. CR becomes a line
        // end; other control bytes except tab are dropped.
        if (c == 0x1B) {
            while (i + 1 < out.size() && (quint8(out[i + 1]) < 0x20 || quint8(out[i + 1]) >= 0x80))
                ++i;
            continue;
        }
        if (c == '\r')
            text += u'\n';
        else if (c == '\t' || c >= 0x20)
            text += QChar(char16_t(c));
    }
    return text;
}

bool TerminalHub::answerReceipt(int number, bool printed)
{
    sim::Handheld *t = terminal(number);
    if (!t || t->prints() <= answered.value(number).first)
        return false;
    // 0010: the print was interrupted by the user.
    if (!t->printerResult(printed ? 0 : 0x0010))
        return false;
    // The mark moves to the current print count and output size, so the next receipt() starts
    // after this print.
    answered[number] = {t->prints(), t->printerOutput().size()};
    Q_EMIT t->changed();
    return true;
}

QStringList TerminalHub::saveStores()
{
    QStringList failures;
    for (const auto &t : handhelds) {
        if (!t->saveStore())
            failures << u"T%1: %2"_s.arg(t->number()).arg(t->storeError());
    }
    return failures;
}

void TerminalHub::hostHello()
{
    // Powers on, without the card reader, every terminal not switched off through setPower().
    for (const auto &t : handhelds)
        if (!switchedOff.contains(t->number()))
            t->powerOn(false);
}

} // namespace quarvo::web
