/*
 * Builds the shared test restaurant once: a work folder, a demo SQLite database, the host server,
 * the disk log, the settings and lists, and then the session registry and dispatcher that share
 * them. putInState powers the fixed terminal off and on and deletes stored table orders. It then
 * logs in, fills in the data a dialogue state works on and sets that state directly. receive
 * clears the recording driver and hands a telegram to the dispatcher. It then checks the
 * recording: one screen reply sent last to the sender, no stray commands and no operator question,
 * followed by the session's invariants through checkSession.
 */
#include "FuzzRestaurant.h"

#include "FuzzCheck.h"

#include "DemoRestaurant.h"
#include "common/DialogueState.h"
#include "content/ListLoader.h"
#include "content/SettingsReader.h"
#include "host/HostDocuments.h"
#include "link/Telegram.h"
#include "link/WireCodec.h"
#include "session/CQvo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

namespace {

// The database and the logs in memory where the system offers it: every input writes to them, and
// a disk that syncs each transaction would set the pace of the whole run.
std::unique_ptr<QTemporaryDir> workFolder()
{
    // /dev/shm is a memory-backed folder on Linux; where it is missing or not writable, the
    // system's default temporary location is used instead.
    const QDir memory(u"/dev/shm"_s);
    if (memory.exists() && QFileInfo(memory.path()).isWritable())
        return std::make_unique<QTemporaryDir>(memory.filePath(u"quarvo-fuzz-XXXXXX"_s));
    return std::make_unique<QTemporaryDir>();
}

} // namespace

// Members are built in dependency order: the demo database must exist before the host opens it,
// and the log must exist before ErrorReport. Settings and lists are read into dati before the
// session context and dispatcher take references to it.
FuzzRestaurant::FuzzRestaurant() : dir(workFolder())
{
    require(dir->isValid(), "a temporary folder");
    // The database file lives inside the temporary folder, so it is removed with the folder when
    // dir is destroyed.
    url = u"sqlite:"_s + dir->filePath(u"tirlo.sqlite"_s);
    createDemoRestaurant(url, clock, dir->path());
    SqlHostServer::Options options;
    options.url = url;
    options.textFolder = dir->path();
    host = std::make_unique<SqlHostServer>(clock, options);
    require(host->IsReady(), "the demo database opens", host->LastError());
    log = std::make_unique<Logger>(clock, dir->path());
    require(log->SetDiskLog(true), "the disk log opens");
    errors = std::make_unique<ErrorReport>(*log, ui, [] {});
    ReadSettings(dati, *host);
    require(CaricaListe(dati, *host, *log), "the demo lists load");
    // Terminals that hold the current lists and macros go straight to the waiter list.
    dati.settings.CHKListe = 0x0102;
    // powerOn() sends these same two values back in bytes 3-4 and 6-7 of its data, which is how
    // the fuzz terminal always reports current lists and macros.
    dati.settings.CHKMacro = 0x0304;
    // The recording driver is given the wire codec's listSelection to read list selections out of
    // telegrams.
    qvo.listSelection = [](const QByteArray &t) { return wire::listSelection(t); };
    // The session context gets a factory that builds a further SqlHostServer on the same database
    // and folder each time it is called, alongside the shared host.
    sessionContext.reset(new SessionContext{dati, schermo, *log, qvo, clock,
                                            [this]() -> std::unique_ptr<HostServer> {
                                                SqlHostServer::Options o;
                                                o.url = url;
                                                o.textFolder = dir->path();
                                                return std::make_unique<SqlHostServer>(clock, o);
                                            },
                                            *host, nomeGestionale});
    // The registry holds the terminal sessions; the dispatcher reaches them through it and shares
    // the same data, log, host, driver and clock.
    palmari = std::make_unique<SessionRegistry>(*sessionContext);
    dispatcher = std::make_unique<Dispatcher>(
        DialogueContext{dati, *palmari, *log, *errors, qvo, *host, clock, schermo});
}

FuzzRestaurant::~FuzzRestaurant() = default;

// Built on first use, after LLVMFuzzerInitialize has made the application object. qAddPostRoutine
// deletes it while that object is destroyed and resets the pointer, so a later call would build a
// new one.
FuzzRestaurant &FuzzRestaurant::shared()
{
    static FuzzRestaurant *restaurant = nullptr;
    if (!restaurant) {
        restaurant = new FuzzRestaurant;
        qAddPostRoutine([] {
            delete restaurant;
            restaurant = nullptr;
        });
    }
    return *restaurant;
}

// Layout: terminal number low byte, then high byte, then the instruction byte, then the data
// unchanged; with kTerminal 7, instruction 0x10 and data "ab" the bytes are 07 00 10 61 62.
QByteArray FuzzRestaurant::telegram(quint8 instruction, const QByteArray &data)
{
    QByteArray t;
    t.append(char(kTerminal & 0xFF));
    t.append(char(kTerminal >> 8));
    t.append(char(instruction));
    return t + data;
}

QByteArray FuzzRestaurant::powerOn() const
{
    // Eight data bytes. Bytes 3-4 and 6-7 hold the list and macro checksums low byte first, and
    // bytes 0, 1 and 5 stay zero; with CHKListe 0x0102, byte 3 is 02 and byte 4 is 01.
    QByteArray data(8, '\0');
    data[2] = char(1); // card reader present
    data[3] = char(dati.settings.CHKListe & 0xFF);
    data[4] = char(dati.settings.CHKListe >> 8);
    data[6] = char(dati.settings.CHKMacro & 0xFF);
    data[7] = char(dati.settings.CHKMacro >> 8);
    return telegram(QUARVOPOWERONINSTR, data);
}

CQvo *FuzzRestaurant::session() const
{
    // A negative index from the registry means the terminal has no session, which becomes null
    // here.
    const qint32 index = palmari->GetQvoIndex(kTerminal, false);
    return index < 0 ? nullptr : palmari->Palmare(index);
}

// Reads the whole file before removing it, so each call returns only what was written since the
// previous removal; a file that cannot be opened gives an empty string.
QString FuzzRestaurant::takeDiskLog()
{
    QFile file(log->diskLogPath());
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    log->RemoveDiskLog();
    return text;
}

void FuzzRestaurant::receive(const QByteArray &tele)
{
    // The telegram in spaced hex goes into every failure message, so a broken check shows which
    // input telegram caused it.
    const QString what = QString::fromLatin1(tele.toHex(' '));
    // Clearing first leaves only this telegram's output in the recording for the checks below.
    qvo.clear();
    dispatcher->ReceivedTelegram(tele);
    qsizetype sent = 0;
    // Each recorded telegram is either sent, and must then go to the terminal named in the
    // incoming telegram, or unsent, and its last call must then be 76, the cancel call.
    for (const test::RecordedTelegram &t : qvo.telegrams) {
        if (t.sent) {
            ++sent;
            require(t.sentTo == qvo.GetTerminal(tele), "every telegram goes to the sender", what);
        } else {
            require(!t.calls.empty() && t.calls.back().id == 76, "a reply is only dropped by cancelling it",
                    what + u"\n"_s + qvo.dump());
        }
    }
    // A terminal whose lists or macros are out of date gets them in telegrams of their own first.
    const bool update = qvo.GetInstruction(tele) == QUARVOPOWERONINSTR;
    // A power-on may first send list or macro telegrams of their own, so it needs at least one
    // sent telegram; every other instruction must send exactly one.
    require(update ? sent >= 1 : sent == 1, "exactly one reply per telegram", what + u"\n"_s + qvo.dump());
    require(!qvo.telegrams.empty() && qvo.telegrams.back().sent &&
                qvo.telegrams.back().instruction == ASCIISCREENINSTR,
            "the reply is a screen telegram, sent last", what + u"\n"_s + qvo.dump());
    require(qvo.strays.empty(), "no command outside the reply", what + u"\n"_s + qvo.dump());
    // Any question raised on the fake operator UI counts as a run-time error; only the first one's
    // text is shown.
    require(ui.questions.empty(), "no run-time error reaches the operator",
            what + u"\n"_s + (ui.questions.empty() ? QString() : ui.questions.front().text));
    if (const CQvo *s = session())
        checkSession(*s, what);
}

void FuzzRestaurant::checkSession(const CQvo &s, const QString &context) const
{
    const qint32 state = s.statoCor();
    require(state >= 0 && state <= kLastDialogueState, "the dialogue state is one of the 41", context);
    require(s.table().isOpen() == (s.table().tableIndex() >= 1),
            "a table index exactly while a table is open", context);
    require(s.table().tableIndex() == -1 || dati.Tavoli.Contains(s.table().tableIndex()),
            "the open table is a table", context);
    require(s.waiterIndex() == -1 || dati.Camerieri.Contains(s.waiterIndex()), "the waiter is a waiter",
            context);
    require(s.table().numPiattiPrec() >= 0 && s.table().numPiattiCor() >= 0, "dish line counts", context);
    require(s.table().primoVis() >= 0 && s.table().primoVis() <= std::max(1, s.table().numPiatti()),
            "the first shown line is a line", context);
    const bool ordering = state == OS_TAVOLOAPERTO || state == OS_CODICEPIATTO || state == OS_PAGACARD ||
                          state == OS_LEGGICARD;
    require(!ordering || s.table().isOpen(), "the order states have a table", context);
    require(state != OS_MENUTAVOLI || !s.table().isOpen(), "the table menu has no table", context);
}

qint32 FuzzRestaurant::openTable(CQvo &s)
{
    // Tries tables 1, 2, … in order and stops at the first one that opens; if none opens, the
    // require below ends the run.
    for (qint32 table = 1; table <= dati.Tavoli.Count() && !s.table().isOpen(); ++table) {
        qint32 index = table;
        s.ApriTavolo(index, QString());
    }
    require(s.table().isOpen(), "some table opens");
    // A table with no current line gets dish 1 added, so the states built on it have a line to act
    // on.
    if (s.table().numPiattiCor() == 0)
        s.table().AggiungiPiatto(1, 1, -1, QString(), -1, 0);
    return s.table().tableIndex();
}

// The table is opened and closed once so its lines are stored, and then the state decides what
// follows. The receipt-confirmation states load a bill for that table and wait on it. The
// separate-bill states start a separate bill. The time-out states and OS_CSEP_TAVOLOVUOTO leave
// the table closed. Any other state opens the table again.
void FuzzRestaurant::giveData(CQvo &s, qint32 state)
{
    // The table has orders stored by an earlier opening: stored lines to cancel, bill and split.
    const qint32 table = openTable(s);
    require(s.ChiudiTavolo(), "the earlier orders are stored");
    if (state == OS_CONFERMARFBT || state == OS_RISTAMPARFBT) {
        std::unique_ptr<HostBill> bill = host->NewBill();
        bill->LoadTable(dati.Tavoli(table).Codice);
        bill->SetDocumentType(kDocRicevutaFiscale);
        // The document number is read before the bill is moved into the session, after which the
        // bill pointer is empty.
        const qint32 number = bill->DocumentNumber();
        s.AttendiConfermaConto(std::move(bill), dati.Tavoli(table).Posizione, number);
    } else if (state >= OS_CSEP_LISTAPIATTI && state != OS_CSEP_TAVOLOVUOTO) {
        require(s.separateBill().ContoSeparato(table), "the separate bill starts");
        if (state > OS_CSEP_LISTAPIATTI) {
            // One dish chosen and, past the document list, a till receipt.
            require(s.separateBill().SelPiattiContoSep(
                        telegram(KEYBSTRINGINSTR, QByteArray("\0\xFE\x01", 3))) > 0,
                    "a dish of the separate bill is chosen");
            // States after OS_CSEP_TIPODOC need a document type already chosen as well as a dish.
            if (state > OS_CSEP_TIPODOC)
                require(s.separateBill().SetTipoDocContoSep(
                            telegram(KEYBSTRINGINSTR, QByteArray("\0\xFE\x03", 3))) == 3,
                        "a till receipt is chosen");
        }
    } else if (state != OS_TIMEOUTTAVOLO && state != OS_TIMEOUTCONFERMARFBT && state != OS_CSEP_TAVOLOVUOTO) {
        // Opened again: the stored lines and one of this opening.
        openTable(s);
        if (state == OS_PIATTOMENU) {
            // Dish indexes start at 1. The scan stops at the first dish flagged Menu, and the
            // require fails if there is none or the order is refused.
            qint32 menu = 1;
            while (menu <= dati.Piatti.Count() && !dati.Piatti(menu).Menu)
                ++menu;
            require(menu <= dati.Piatti.Count() && s.table().AggiungiPiatto(1, menu, -1, QString(), -1, 0),
                    "a menu dish is ordered");
            // The pools of the menu line just ordered are queued, so OS_PIATTOMENU has menu
            // choices pending.
            s.table().AccodaPoolMenu(s.table().selectedLine());
            require(s.table().PoolMenuResidui(), "the menu's pools are queued");
        }
    }
}

// Order matters: power off any old session, delete every MOVTAV row, power on, and check that the
// new session waits in OS_SELCAMERIERE. The state is set between BeginTelegram and SendTelegram,
// so anything the setup draws lands in one telegram. The recording is then cleared so the input's
// first telegram sees none of it.
CQvo &FuzzRestaurant::putInState(qint32 state)
{
    // A fresh session on a table without stored orders, so that an input does the same every time.
    ui.questions.clear();
    // Powering off through receive also runs the reply and session checks on the old session.
    if (session())
        receive(telegram(QUARVOPOWEROFFINSTR, {}));
    host->OpenQuery(u"DELETE FROM MOVTAV"_s);
    receive(powerOn());
    CQvo *s = session();
    require(s && s->statoCor() == OS_SELCAMERIERE, "a terminal with current lists powers on");
    qvo.clear();
    qvo.BeginTelegram(kTerminal, ASCIISCREENINSTR);
    // Every state from OS_PWDCAMERIERE on gets waiter 1 chosen, and every state from
    // OS_TAVOLOAPERTO on also gets the table data of giveData.
    if (state >= OS_PWDCAMERIERE)
        s->selectWaiter(1);
    if (state >= OS_TAVOLOAPERTO)
        giveData(*s, state);
    s->setStatoCor(state);
    qvo.SendTelegram(kTerminal);
    qvo.clear();
    return *s;
}

} // namespace quarvo::fuzz
