#pragma once

#include "host/HostServer.h"

#include <QString>

namespace quarvo {

class Clock;
class OrderJournal;
class Logger;
class QvoDriver;
struct Dati;

// The order screen's geometry for the character size chosen at connection.
struct ScreenMetrics
{
    qint32 UltimaColonna = 19; // text columns of a dish row (the sequence digit follows)
    qint32 RigheOrdini = 8;    // dish rows of the order area
    qint32 FontSchermo = 1;    // font argument of SetTextStyle

    // Small characters: 25 columns, 14 rows, font 0; large: 19, 8, 1.
    static ScreenMetrics For(bool fontsPiccoli)
    {
        return fontsPiccoli ? ScreenMetrics{25, 14, 0} : ScreenMetrics{19, 8, 1};
    }
};

// What a session works with; every member is owned by the host for the whole run and outlives
// every session.
struct SessionContext
{
    Dati &dati;
    const ScreenMetrics &schermo;
    Logger &log;
    QvoDriver &qvo;
    const Clock &clock;
    // Makes the session's own host-server instance.
    HostServerFactory newHostServer;
    // The host's main server, which keeps the list of message destinations.
    HostServer &hotelServer;
    // The management system's edition name, used in the operator's log texts.
    const QString &nomeGestionale;
    // Where the open tables' pending work is kept; none = not kept (tests of other matters).
    OrderJournal *journal = nullptr;
};

} // namespace quarvo
