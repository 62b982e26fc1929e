/*
 * Writes what the management side asks of hosts into the host database and reads which hosts a
 * terminal is registered with. Messages go to MESSAGGI, quit and refresh requests to EVENTI, and a
 * terminal's hosts are read from DESTMESSAGGI rows of TIPO 1.
 */
#include "host/HostRequests.h"

#include "host/HostDatabase.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void postMessage(HostDatabase &db, qint32 terminal, const QString &from, const QString &text,
                 const QDateTime &when, const QString &host)
{
    // `when` fills both DATA and PROSSIMAOFFERTA, and an empty `host` is bound as NULL (a null
    // QVariant) rather than as an empty text.
    db.execute(u"INSERT INTO MESSAGGI (TERMINALE, MITTENTE, TESTO, DATA, PROSSIMAOFFERTA, HOST) VALUES (?, ?, ?, ?, ?, ?)"_s,
               {qlonglong(terminal), from, text, when, when, host.isEmpty() ? QVariant() : QVariant(host)});
}

QStringList hostsOfTerminal(HostDatabase &db, qint32 terminal)
{
    RecordSet rs = db.query(u"SELECT HOST FROM DESTMESSAGGI WHERE TIPO = 1 AND NUMERO = ? ORDER BY HOST"_s,
                            {qlonglong(terminal)});
    QStringList hosts;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        hosts.append(rs.Field(u"HOST"_s).toString());
    return hosts;
}

void postRequest(HostDatabase &db, HostRequest request, const QDateTime &when)
{
    db.execute(u"INSERT INTO EVENTI (TIPO, DATA) VALUES (?, ?)"_s,
               {request == HostRequest::Quit ? u"QUIT"_s : u"REFRESH"_s, when});
}

} // namespace quarvo
