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

// Adds the line "Servizio <percentage>%" of the table's service factor `servizio` (0.1 = 10%) on
// the amount `soggetto` of the lines subject to it; nothing when either is 0.
inline void AggiungiServizio(HostBill &conto, double soggetto, double servizio)
{
    if (servizio != 0 && soggetto != 0)
        conto.AddLine(QStringLiteral("Servizio ") + percentuale(servizio * 100.0) + QLatin1Char('%'), 0,
                      centesimi(soggetto * servizio));
}

} // namespace quarvo
