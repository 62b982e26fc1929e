/*
 * Serves the host's requests from the shared management database: settings, text files, free
 * queries, message destinations, the fax outbox, table locks, table moves and bills. Nothing
 * touches the database until IsReady has opened it and run this instance's one-time start, and
 * db() enforces that for every public call. Two timers then drive the background work. lockTimer
 * renews this instance's table locks. pollTimer starts only once a listener is connected to
 * OnMessage, OnForceRefresh or OnQuit; it raises new EVENTI rows and claims and offers pending
 * messages. lastEventId, the pending declines and the flags around an OnMessage emission are the
 * state carried between polls.
 */
#include "host/SqlHostServer.h"

#include "common/Clock.h"
#include "common/QvoError.h"
#include "host/DateLiterals.h"
#include "host/HostErrors.h"
#include "host/SettingCatalogue.h"
#include "host/SqlBill.h"
#include "host/SqlSeparateBill.h"
#include "host/SqlTableHandle.h"
#include "host/TableState.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QPointer>
#include <QStringDecoder>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// DESTMESSAGGI rows of this TIPO belong to one host and are filtered by HOST; rows of any other
// type are shared by all hosts.
constexpr qint32 kHandheld = 1;

// The setting that SetMessageOption writes.
const QString kMessageOptionKey = u"SYS_OpzioneMessaggi"_s;
// The outbox's two flags: every fax a terminal sends was stored with these, and the management
// software reads them as before.
const QString kOutboxFlag1 = u"S"_s;
const QString kOutboxFlag2 = u"N"_s;

// Plain names only: no folder part, nothing that climbs out, no drive.
bool isPlainFileName(const QString &name)
{
    // E.g. "menu.txt" passes, while "..", "sub/menu.txt", "sub\menu.txt" and "C:menu.txt" are
    // refused, so the file always lies directly in the text folder.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(u':') && !name.contains(QChar(0));
}

QString decodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The stateless decoder sets hasError on any invalid UTF-8 sequence, and one such sequence
    // makes the whole file be read as Latin-1.
    QString text = utf8(bytes);
    // Files written by older Windows tools are in Latin-1.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The owner column holds 40 characters: the host identity and 23 digits of an instance id, or a
// 32-digit instance id alone.
QString newOwner(const QString &identity)
{
    // Id128 gives 32 hex digits without braces or dashes. An identity of 20 characters keeps 19
    // digits, for a 40-character owner. "cassa" keeps all 32 digits, since left never pads.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    return identity.isEmpty() ? id : identity + u':' + id.left(39 - identity.size());
}

} // namespace

// Owns a database of its own, opened lazily from the url in the options.
SqlHostServer::SqlHostServer(const Clock &c, Options o, QObject *parent)
    : SqlHostServer(c, std::make_shared<HostDatabase>(o.url, o.busyTimeoutMs), o, parent)
{
}

// This form lets several servers share one HostDatabase. Each still gets its own lock owner, so
// their table locks stay distinct.
SqlHostServer::SqlHostServer(const Clock &c, std::shared_ptr<HostDatabase> shared, Options o, QObject *parent)
    : HostServer(parent), clock(c), options(std::move(o)), connection(std::move(shared)),
      database(*connection), locks(database, newOwner(options.installation), options.lockExpirySecs)
{
    // Bound as '' rather than NULL: the identity is compared with "=" and is part of a key.
    if (options.installation.isNull())
        options.installation = u""_s;
    // lockRefreshSecs is in seconds, the timer in milliseconds.
    pollTimer.setInterval(options.pollIntervalMs);
    lockTimer.setInterval(options.lockRefreshSecs * 1000);
    QObject::connect(&pollTimer, &QTimer::timeout, this, [this] { PollEvents(); });
    QObject::connect(&lockTimer, &QTimer::timeout, this, [this] { RefreshLocks(); });
}

SqlHostServer::~SqlHostServer()
{
    // There is nothing to release when this instance never started or the connection is closed.
    // Exceptions are swallowed because a destructor must not throw.
    if (!prepared || !database.isOpen())
        return;
    try {
        locks.releaseAll();
    } catch (...) {
        // Locks left behind expire on their own.
    }
}

HostDatabase &SqlHostServer::db()
{
    // Every public database call passes here, so the first one opens the database and runs the
    // start in IsReady.
    if (!IsReady())
        throw QvoError(kNotReady, u"database not available: %1"_s.arg(database.lastError()));
    return database;
}

bool SqlHostServer::IsReady()
{
    // A shared database may have been opened, or opened again, by another instance: this one's
    // own start still has to run once.
    if (database.isOpen() && prepared)
        return true;
    // A database already opened by another instance is not reopened; only this instance's start
    // below runs.
    if (!database.isOpen() && !database.open())
        return false;
    prepared = true;
    ticksWithoutDatabase = 0;
    // After a lost connection the requests written meanwhile are still to be raised.
    if (lastEventId < 0) {
        try {
            // MAX over an empty table gives NULL, read as 0, so every later event is raised.
            // Events written before the first start are skipped.
            RecordSet rs = database.query(u"SELECT MAX(ID) AS M FROM EVENTI"_s);
            rs.MoveFirst();
            lastEventId = rs.Field(u"M"_s).toLongLong();
        } catch (const QvoError &) {
            // pollRequests then reads the maximum again at its first tick instead.
            lastEventId = -1;
        }
    }
    // Runs once per instance, and only with an identity, since only then do owners start with
    // "identity:" and locks of earlier runs can be told apart from those of other hosts.
    if (options.takeOverEarlierLocks && !options.installation.isEmpty()) {
        options.takeOverEarlierLocks = false;
        try {
            // E.g. with identity "cassa", owners beginning "cassa:" from an earlier run are
            // deleted, while this instance's own owner is kept.
            database.execute(u"DELETE FROM BLOCCHITAVOLI WHERE PROPRIETARIO LIKE ? AND PROPRIETARIO <> ?"_s,
                             {options.installation + u":%"_s, locks.owner()});
        } catch (const QvoError &) {
            // Left to expire on their own.
        }
        try {
            // Messages an earlier run had taken but not read go back to the queue, as the claim in
            // pollMessages expects.
            if (const qlonglong n = handBackUnreadMessages(); n > 0)
                Q_EMIT Notice(u"%1 messaggi presi e non letti prima dell'ultima interruzione dell'host restituiti: "
                              "verranno offerti di nuovo."_s.arg(n));
        } catch (const QvoError &e) {
            Q_EMIT Notice(u"ERRORE: i messaggi presi e non letti prima dell'ultima interruzione dell'host non sono "
                          "stati restituiti (%1)."_s.arg(e.text));
        }
    }
    // lockTimer runs whether or not anyone listens; polling waits for pollWanted.
    if (!lockTimer.isActive())
        lockTimer.start();
    if (pollWanted)
        startPolling();
    return true;
}

void SqlHostServer::connectNotify(const QMetaMethod &signal)
{
    // Qt calls connectNotify for each connection, and only these three signals need polling. If
    // the database is not ready yet, IsReady starts the timer later through pollWanted.
    if (signal == QMetaMethod::fromSignal(&HostServer::OnMessage) ||
        signal == QMetaMethod::fromSignal(&HostServer::OnForceRefresh) ||
        signal == QMetaMethod::fromSignal(&HostServer::OnQuit)) {
        pollWanted = true;
        if (database.isOpen() && prepared)
            startPolling();
    }
}

void SqlHostServer::startPolling()
{
    if (!pollTimer.isActive())
        pollTimer.start();
}

QString SqlHostServer::edition()
{
    const SettingKey &setting = settingKey(u"SYS_Edizione"_s);
    // E.g. " Plus " reads as "plus"; an unset or blank value means the catalogue default.
    const QString value = GetConfigValue(setting.key).trimmed().toLower();
    return value.isEmpty() ? setting.defaultValue : value;
}

// Any value other than "base", even one outside the choices, counts as having the plus features;
// only "top" counts as the top edition.
bool SqlHostServer::HasPlusFeatures() { return edition() != u"base"_s; }

bool SqlHostServer::IsTopEdition() { return edition() == u"top"_s; }

QDateTime SqlHostServer::DataCorrente() { return clock.now(); }

QString SqlHostServer::GetConfigValue(const QString &key)
{
    RecordSet rs = db().query(u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = ?"_s, {key});
    rs.MoveFirst();
    // A missing key gives a null QString; callers apply the catalogue default themselves.
    return rs.Eof() ? QString() : rs.Field(u"VALORE"_s).toString();
}

void SqlHostServer::SetConfigValue(const QString &key, const QString &value)
{
    // Upsert: a key holds at most one row, and writing it again replaces the value.
    db().execute(u"INSERT INTO IMPOSTAZIONI (CHIAVE, VALORE) VALUES (?, ?) "
                 "ON CONFLICT (CHIAVE) DO UPDATE SET VALORE = excluded.VALORE"_s,
                 {key, value});
}

QString SqlHostServer::ReadTextFile(const QString &name)
{
    // The name is checked before the folder, so a bad name is refused even when no folder is set.
    if (!isPlainFileName(name))
        throw QvoError(kBadName, u"Nome di file non ammesso: \"%1\""_s.arg(name));
    // No folder, a missing file or a file that cannot be opened all give empty text rather than an
    // error.
    if (options.textFolder.isEmpty())
        return {};
    QFile file(QDir(options.textFolder).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeText(file.readAll());
}

QString SqlHostServer::ReadLayoutFile(const QString &name) { return ReadTextFile(name); }

RecordSet SqlHostServer::OpenQuery(const QString &sql) { return db().query(rewriteDateLiterals(sql)); }

RecordSet SqlHostServer::OpenQuery(const QString &sql, const QVariantList &params)
{
    return db().query(rewriteDateLiterals(sql), params);
}

QList<MessageDestination> SqlHostServer::MessageDestinations()
{
    // Returns every destination of the other types plus this host's own terminals.
    RecordSet rs = db().query(u"SELECT TIPO, NUMERO, NOME FROM DESTMESSAGGI WHERE TIPO <> ? OR HOST = ? "
                              "ORDER BY TIPO, NUMERO"_s,
                              {qlonglong(kHandheld), options.installation});
    QList<MessageDestination> result;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        result.append({qint32(rs.Field(u"TIPO"_s).toLongLong()), qint32(rs.Field(u"NUMERO"_s).toLongLong()),
                       rs.Field(u"NOME"_s).toString()});
    return result;
}

void SqlHostServer::AddMessageDestination(qint32 terminal, const QString &name)
{
    // Adding a terminal already listed for this host only renames it.
    db().execute(u"INSERT INTO DESTMESSAGGI (TIPO, NUMERO, HOST, NOME) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT (TIPO, NUMERO, HOST) DO UPDATE SET NOME = excluded.NOME"_s,
                 {qlonglong(kHandheld), qlonglong(terminal), options.installation, name});
}

void SqlHostServer::RemoveMessageDestination(qint32 terminal)
{
    db().execute(u"DELETE FROM DESTMESSAGGI WHERE TIPO = ? AND NUMERO = ? AND HOST = ?"_s,
                 {qlonglong(kHandheld), qlonglong(terminal), options.installation});
}

void SqlHostServer::SetMessageOption(qint32 option)
{
    SetConfigValue(kMessageOptionKey, QString::number(option));
}

void SqlHostServer::SendMessage(const QString &name, qint32 id, qint32 terminal, const QByteArray &drawing)
{
    // The destination's current name is copied into the outbox row, so a later rename in FAXDEST
    // does not change faxes already sent.
    RecordSet dest = db().query(u"SELECT NOME FROM FAXDEST WHERE CODICE = ?"_s, {qlonglong(id)});
    dest.MoveFirst();
    if (dest.Eof())
        throw QvoError(kRefused, u"Il destinatario %1 (%2) non esiste"_s.arg(id).arg(name));
    db().execute(u"INSERT INTO FAXUSCITA (DESTINATARIO, CODDEST, TERMINALE, TESTO, FLAG1, FLAG2, DATA) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                 {dest.Field(u"NOME"_s).toString(), qlonglong(id), qlonglong(terminal), drawing, kOutboxFlag1,
                  kOutboxFlag2, clock.now()});
}

void SqlHostServer::SetMessageHandled(bool handled)
{
    // Honoured only while an OnMessage emission is running, so a call at any other time cannot
    // decide the fate of the next message.
    if (insideOnMessage)
        messageHandled = handled;
}

void SqlHostServer::ReturnMessage(qint32 id)
{
    // Only a message this host took and has not marked read is handed back, and it is offered
    // again at once. Any other id changes no row.
    db().execute(u"UPDATE MESSAGGI SET PRESO = 'N', PRESODA = NULL, ORAPRESO = NULL, PROSSIMAOFFERTA = ? "
                 "WHERE ID = ? AND PRESO = 'S' AND LETTO = 'N' AND PRESODA = ?"_s,
                 {clock.now(), qlonglong(id), options.installation});
}

void SqlHostServer::MarkMessageRead(qint32 id)
{
    // Restricted to messages this host holds, so marking another host's message read changes
    // nothing.
    db().execute(u"UPDATE MESSAGGI SET LETTO = 'S' WHERE ID = ? AND PRESO = 'S' AND PRESODA = ?"_s,
                 {qlonglong(id), options.installation});
}

qlonglong SqlHostServer::handBackUnreadMessages()
{
    // Uses the database directly because it runs inside IsReady. Returns the number of messages
    // released.
    return database.execute(u"UPDATE MESSAGGI SET PRESO = 'N', PRESODA = NULL, ORAPRESO = NULL, PROSSIMAOFFERTA = ? "
                            "WHERE PRESO = 'S' AND LETTO = 'N' AND PRESODA = ?"_s,
                            {clock.now(), options.installation});
}

QList<FaxDestination> SqlHostServer::FaxDestinations()
{
    RecordSet rs = db().query(u"SELECT CODICE, NOME, TIPO FROM FAXDEST ORDER BY CODICE"_s);
    QList<FaxDestination> result;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        result.append({qint32(rs.Field(u"CODICE"_s).toLongLong()), rs.Field(u"NOME"_s).toString(),
                       qint32(rs.Field(u"TIPO"_s).toLongLong())});
    return result;
}

void SqlHostServer::PollEvents()
{
    // Any exception ends this tick quietly. insideOnMessage is cleared so that a SetMessageHandled
    // after an interrupted emission is ignored.
    try {
        // A closed database is reconnected only when connectionLost reports true, and then only
        // every kReconnectTicks-th tick.
        if (!database.isOpen()) {
            // Connecting may take seconds when the server does not answer: not at every tick.
            if (!database.connectionLost() || ++ticksWithoutDatabase % kReconnectTicks != 0 || !IsReady())
                return;
        }
        // A slot connected to the signals may destroy this server; the QPointer tells whether
        // members may still be touched.
        QPointer<SqlHostServer> alive(this);
        pollRequests();
        if (alive)
            pollMessages();
    } catch (...) {
        // A database that does not answer now is asked again at the next tick.
        insideOnMessage = false;
    }
}

void SqlHostServer::pollRequests()
{
    // Without a starting point nothing is raised at this tick; only the current maximum is
    // recorded.
    if (lastEventId < 0) {
        RecordSet rs = database.query(u"SELECT MAX(ID) AS M FROM EVENTI"_s);
        rs.MoveFirst();
        lastEventId = rs.Field(u"M"_s).toLongLong();
        return;
    }
    RecordSet rs = database.query(u"SELECT ID, TIPO FROM EVENTI WHERE ID > ? ORDER BY ID"_s, {lastEventId});
    QPointer<SqlHostServer> alive(this);
    for (rs.MoveFirst(); !rs.Eof() && alive; rs.MoveNext()) {
        // The id advances before each emission, so an event whose listener throws is not raised
        // again at the next tick. Unknown types are skipped but still counted.
        lastEventId = rs.Field(u"ID"_s).toLongLong();
        const QString kind = rs.Field(u"TIPO"_s).toString();
        if (kind == u"REFRESH"_s)
            Q_EMIT OnForceRefresh();
        else if (kind == u"QUIT"_s)
            Q_EMIT OnQuit();
    }
}

void SqlHostServer::declineMessage(qlonglong id, const QDateTime &now)
{
    // The message goes back to the queue but is offered again only messageRetrySecs after now. The
    // conditions leave untouched any message another host holds or that was already read.
    database.execute(u"UPDATE MESSAGGI SET PRESO = 'N', PRESODA = NULL, ORAPRESO = NULL, PROSSIMAOFFERTA = ? "
                     "WHERE ID = ? AND PRESO = 'S' AND LETTO = 'N' AND PRESODA = ?"_s,
                     {now.addSecs(options.messageRetrySecs), id, options.installation});
}

void SqlHostServer::pollMessages()
{
    // With no listener nothing is claimed, so messages stay free for other hosts.
    if (!isSignalConnected(QMetaMethod::fromSignal(&HostServer::OnMessage)))
        return;
    const QDateTime now = clock.now();
    // Declines that failed at an earlier poll are retried first. An id leaves the list only after
    // its update succeeded, so a failure here keeps it and ends the poll.
    while (!declineLater.isEmpty()) {
        declineMessage(declineLater.first(), now);
        declineLater.removeFirst();
    }
    // Messages addressed to this host, and those addressed to no host in particular.
    RecordSet rs = database.query(u"SELECT ID, TERMINALE, MITTENTE, TESTO, DATA FROM MESSAGGI "
                                  "WHERE PRESO = 'N' AND PROSSIMAOFFERTA <= ? AND (HOST IS NULL OR HOST = ?) "
                                  "ORDER BY ID"_s,
                                  {now, options.installation});
    QPointer<SqlHostServer> alive(this);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        const qlonglong id = rs.Field(u"ID"_s).toLongLong();
        // Taken before it is offered, and only while still free: of two hosts polling at once,
        // the one whose update changed the row has it. One killed in between hands it back at
        // its next start, since it is not read.
        if (database.execute(u"UPDATE MESSAGGI SET PRESO = 'S', PRESODA = ?, ORAPRESO = ?, LETTO = 'N' "
                             "WHERE ID = ? AND PRESO = 'N'"_s,
                             {options.installation, now, id}) != 1)
            continue;
        insideOnMessage = true;
        // Cleared before each emission, so a handler that does not call SetMessageHandled(true)
        // leaves the message to be declined.
        messageHandled = false;
        offeredMessage = qint32(id);
        Q_EMIT OnMessage(rs.Field(u"DATA"_s).toDateTime(), qint32(rs.Field(u"TERMINALE"_s).toLongLong()),
                         rs.Field(u"MITTENTE"_s).toString(), rs.Field(u"TESTO"_s).toString());
        if (!alive)
            return;
        insideOnMessage = false;
        // A handled message stays taken by this host until MarkMessageRead or ReturnMessage.
        if (messageHandled)
            continue;
        try {
            declineMessage(id, now);
        } catch (const QvoError &) {
            // Queued for the next poll, and the exception ends this poll. Rows not reached yet
            // were not claimed and come back at the next query.
            declineLater.append(id);
            throw;
        }
    }
}

void SqlHostServer::RefreshLocks()
{
    try {
        // Skipped only when the database is closed and connectionLost does not report a lost
        // connection.
        if (database.isOpen() || database.connectionLost())
            locks.refresh();
    } catch (...) {
        // Renewed at the next tick; a lock expires only after several missed ones.
    }
}

void SqlHostServer::MoveTable(qint32 from, qint32 to)
{
    // db() runs first, so an unavailable database is reported before the tables are checked.
    HostDatabase &d = db();
    if (from == to)
        throw QvoError(kRefused, u"Il tavolo di destinazione coincide con quello di partenza"_s);
    requireTable(d, from);
    requireTable(d, to);
    QList<qint32> taken;
    const auto releaseTaken = [&] {
        for (qint32 t : taken)
            locks.release(t);
    };
    try {
        // Locks are taken in the order from, to; if the second is refused, the catch below
        // releases the first.
        for (qint32 t : {from, to}) {
            const TableLocks::Result r = locks.acquire(t);
            if (r == TableLocks::Result::Refused)
                throw QvoError(kTableInUse, u"Sul tavolo %1 sta operando un altro terminale"_s.arg(t));
            // Only locks this call reports as Taken are released afterwards; a result that is
            // neither Taken nor Refused leaves the lock as it was.
            if (r == TableLocks::Result::Taken)
                taken.append(t);
        }
        d.transaction([&] {
            RecordSet src = d.query(u"SELECT COUNT(*) AS N FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(from)});
            src.MoveFirst();
            if (src.Field(u"N"_s).toLongLong() == 0)
                throw QvoError(kRefused, u"Il tavolo %1 non ha ordinazioni da spostare"_s.arg(from));
            RecordSet dst = d.query(u"SELECT COUNT(*) AS N FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(to)});
            dst.MoveFirst();
            if (dst.Field(u"N"_s).toLongLong() > 0)
                throw QvoError(kRefused, u"Il tavolo %1 è già occupato"_s.arg(to));
            // Read before the orders move; the seven TAVOLI columns are copied unchanged to the
            // destination.
            RecordSet state = d.query(u"SELECT ORAOCCUPAZ, PROGR, CAMERIERE, LISTINO, SEQCORRENTE, SEQCHIAMATA, STATO "
                                      "FROM TAVOLI WHERE CODICE = ?"_s,
                                      {qlonglong(from)});
            state.MoveFirst();
            d.execute(u"UPDATE MOVTAV SET TAVOLO = ? WHERE TAVOLO = ?"_s, {qlonglong(to), qlonglong(from)});
            d.execute(u"UPDATE TAVOLI SET ORAOCCUPAZ = ?, PROGR = ?, CAMERIERE = ?, LISTINO = ?, SEQCORRENTE = ?, "
                      "SEQCHIAMATA = ?, STATO = ? WHERE CODICE = ?"_s,
                      {state.Field(u"ORAOCCUPAZ"_s), state.Field(u"PROGR"_s), state.Field(u"CAMERIERE"_s),
                       state.Field(u"LISTINO"_s), state.Field(u"SEQCORRENTE"_s), state.Field(u"SEQCHIAMATA"_s),
                       state.Field(u"STATO"_s), qlonglong(to)});
            // The source keeps its other columns and gets LISTINO 1 and both SEQ columns 0, then
            // updateOccupation runs for it at the current time.
            d.execute(u"UPDATE TAVOLI SET LISTINO = 1, SEQCORRENTE = 0, SEQCHIAMATA = 0 WHERE CODICE = ?"_s,
                      {qlonglong(from)});
            updateOccupation(d, from, clock.now());
        });
    } catch (...) {
        releaseTaken();
        throw;
    }
    // Released on success as on failure, so no lock outlasts the move.
    releaseTaken();
}

std::unique_ptr<TableHandle> SqlHostServer::newTableHandle(HostDatabase &d, qint32 code)
{
    // Notices from the handle go out through this server's Notice signal.
    return std::make_unique<SqlTableHandle>(d, locks, clock, code,
                                            [this](const QString &text) { Q_EMIT Notice(text); });
}

std::unique_ptr<TableHandle> SqlHostServer::OpenTable(qint32 code)
{
    HostDatabase &d = db();
    requireTable(d, code);
    // On success the lock stays held for the returned handle; only a failure to build the handle
    // releases it.
    if (locks.acquire(code) == TableLocks::Result::Refused)
        throw QvoError(kTableInUse, u"Sul tavolo %1 sta già operando un altro terminale"_s.arg(code));
    try {
        return newTableHandle(d, code);
    } catch (...) {
        locks.release(code);
        throw;
    }
}

std::unique_ptr<TableHandle> SqlHostServer::OpenPendingTable(qint32 code)
{
    HostDatabase &d = db();
    requireTable(d, code);
    // Uses takeOver instead of acquire. Unlike OpenTable, a failure to build the handle keeps the
    // lock rather than releasing it.
    if (locks.takeOver(code) == TableLocks::Result::Refused)
        throw QvoError(kTableInUse, u"Sul tavolo %1 sta già operando un altro terminale"_s.arg(code));
    try {
        return newTableHandle(d, code);
    } catch (...) {
        // The table stays this host's: its orders are still pending.
        locks.keep(code);
        throw;
    }
}

// db() makes sure the database is ready; the bill keeps references to it and to the clock.
std::unique_ptr<HostBill> SqlHostServer::NewBill() { return std::make_unique<SqlBill>(db(), clock); }

std::unique_ptr<HostSeparateBill> SqlHostServer::SeparateBill(qint32 tableCode)
{
    HostDatabase &d = db();
    requireTable(d, tableCode);
    // The table's lock stays held; the separate bill receives the lock set along with the database
    // and the clock.
    if (locks.acquire(tableCode) == TableLocks::Result::Refused)
        throw QvoError(kTableInUse, u"Sul tavolo %1 sta già operando un altro terminale"_s.arg(tableCode));
    return std::make_unique<SqlSeparateBill>(d, locks, clock, tableCode);
}

} // namespace quarvo
