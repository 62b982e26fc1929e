#pragma once

#include "host/HostDocuments.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace quarvo {

// An amount rounded to the cent, as bills carry it.
inline double centesimi(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// A percentage as a bill line names it ("10", "12,5").
inline QString percentuale(double v)
{
    return QLocale().toString(std::round(v * 10000.0) / 10000.0, 'g', 12);
}

// The service charge at the table's service factor `servizio` (0.1 = 10%) on the amount
// `soggetto` of the lines subject to it.
inline double ImportoServizio(double soggetto, double servizio)
{
    return centesimi(soggetto * servizio);
}

// Adds the line "Servizio <percentage>%" with ImportoServizio to a bill (HostBill) or a separate
// bill's next document (HostSeparateBill); nothing when either amount is 0. Every bill of a table
// follows this one rule.
template <class Conto> void AggiungiServizio(Conto &conto, double soggetto, double servizio)
{
    if (servizio != 0 && soggetto != 0)
        conto.AddLine(QStringLiteral("Servizio ") + percentuale(servizio * 100.0) + QLatin1Char('%'), 0,
                      ImportoServizio(soggetto, servizio));
}

} // namespace quarvo
