#include "TerminalHub.h"

using namespace Qt::StringLiterals;

namespace quarvo::web {

TerminalHub::TerminalHub(sim::BaseStation &baseStation, int count, const QString &storeDir, Log log,
                         QObject *parent)
    : QObject(parent), station(baseStation)
{
    for (int n = 1; n <= count; ++n) {
        auto t = std::make_unique<sim::Handheld>(
            quint16(n), [this](const QByteArray &telegram) { return station.sendTelegram(telegram); });
        if (!storeDir.isEmpty()) {
            t->keepStoreIn(u"%1/T%2.store"_s.arg(storeDir).arg(n));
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
    if (on)
        switchedOff.remove(number);
    else
        switchedOff.insert(number);
    return on ? t->powerOn(cardReader) : t->powerOff();
}

void TerminalHub::hostHello()
{
    for (const auto &t : handhelds)
        if (!switchedOff.contains(t->number()))
            t->powerOn(false);
}

} // namespace quarvo::web
