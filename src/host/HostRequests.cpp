#include "host/HostRequests.h"

#include "host/HostDatabase.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void postMessage(HostDatabase &db, long terminal, const QString &from, const QString &text, const QDateTime &when)
{
    db.execute(u"INSERT INTO MESSAGGI (TERMINALE, MITTENTE, TESTO, DATA, PROSSIMAOFFERTA) VALUES (?, ?, ?, ?, ?)"_s,
               {qlonglong(terminal), from, text, when, when});
}

void postRequest(HostDatabase &db, HostRequest request, const QDateTime &when)
{
    db.execute(u"INSERT INTO EVENTI (TIPO, DATA) VALUES (?, ?)"_s,
               {request == HostRequest::Quit ? u"QUIT"_s : u"REFRESH"_s, when});
}

} // namespace quarvo
