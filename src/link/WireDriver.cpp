/*
 * Connects the host to a base station over a serial port or a TCP socket and hands the open device
 * to a WireLink, which frames, acknowledges and repeats what goes over it. A timer says Hello
 * while the driver searches and Ping once it is linked. Connect sets LinkSearching, a Hello
 * answered with the latest session number sets LinkConnecting, and a Status with the radio on the
 * air sets LinkConnected; linkLost falls back to searching and Disconnect to LinkDown. Telegrams
 * are built in the single open frame by BeginTelegram and Cmd. They are then either written at
 * once or queued in waiting and moved through sending as acknowledgements free the window.
 * Terminals whose replies went with a lost link collect in unanswered until LinkFound reports
 * them.
 */
#include "link/WireDriver.h"

#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo {

using wire::Frame;
using wire::Kind;

namespace {

constexpr qint32 kInvalidPort = -2;
constexpr qint32 kOpenFailed = -3;
constexpr qint32 kAccessDenied = -4;
constexpr qint32 kBadBaud = -5;
constexpr qint32 kNoResources = -8;
constexpr qint32 kMaxComPort = 256;
// Instructions of a terminal that starts afresh: what waited for its former self is stale.
constexpr quint8 kPowerOnInstruction = 48;
constexpr quint8 kPowerOffInstruction = 52;

// Maps the error of a failed serial open to a Connect result: a missing device, a refused
// permission and a resource shortage each get their own code, and any other error gets
// kOpenFailed.
qint32 connectResultFor(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return kInvalidPort;
    case QSerialPort::PermissionError:
        return kAccessDenied;
    case QSerialPort::ResourceError:
        return kNoResources;
    default:
        return kOpenFailed;
    }
}

// Sums every decoder fault counter except frames. reportWireFaults compares this sum with the last
// one it logged, so a log line appears only when some counter has moved.
quint64 faultTotal(const wire::DecoderStats &s)
{
    return s.garbageBytes + s.runtFrames + s.checksumErrors + s.badEscapes + s.oversized + s.unknownKinds +
           s.malformed;
}

} // namespace

// link is built from settings, which the member order initialises first. Acknowledged progress
// re-enters sendWaiting, so queued bulk moves on as soon as room frees up on the wire.
WireDriver::WireDriver(WireDriverSettings s, QObject *parent)
    : QvoDriver(parent), settings(std::move(s)), link(settings.repeatMs, settings.maxRepeats)
{
    linkTimer.setInterval(settings.tickMs);
    connect(&linkTimer, &QTimer::timeout, this, &WireDriver::linkTick);
    connect(&link, &wire::WireLink::frameReceived, this, &WireDriver::frameReceived);
    connect(&link, &wire::WireLink::repeatsExhausted, this,
            [this] { linkLost(u"nessuna conferma dalla base"_s); });
    connect(&link, &wire::WireLink::acknowledgedProgress, this, &WireDriver::sendWaiting);
}

WireDriver::~WireDriver()
{
    closeDevice();
}

// With serialDevice empty, port 3 becomes COM3 on Windows and /dev/ttyS2 elsewhere. A serialDevice
// that is set serves every port number.
QString WireDriver::serialDeviceFor(qint32 port) const
{
    if (!settings.serialDevice.isEmpty())
        return settings.serialDevice;
#ifdef Q_OS_WIN
    return u"COM%1"_s.arg(port);
#else
    return u"/dev/ttyS%1"_s.arg(port - 1);
#endif
}

// Disconnect comes first, so an earlier device, queue and session never outlive a new Connect.
qint32 WireDriver::Connect(qint32 port, qint32 baud)
{
    Disconnect();
    openFailure.clear();
    // In TCP mode port and baud are ignored, and 1 is returned before the connection exists. Hello
    // follows from the connected handler in startTcp.
    if (!settings.tcpHost.isEmpty()) {
        if (settings.tcpPort == 0)
            return kInvalidPort;
        status = LinkSearching;
        startTcp();
        linkTimer.start();
        return 1;
    }
    // Only COM ports 1..256 are accepted. Port and baud are kept so that reopen can open the same
    // device while searching.
    if (port < 1 || port > kMaxComPort)
        return kInvalidPort;
    if (baud <= 0)
        return kBadBaud;
    serialPort = port;
    serialBaud = baud;
    const qint32 result = openSerial(port, baud);
    if (result != 1)
        return result;
    status = LinkSearching;
    sendHello();
    linkTimer.start();
    return 1;
}

// The port is owned by this driver. If open fails, openFailure keeps the readable reason and the
// error is mapped to a result. If any line setting is refused afterwards, kBadBaud is returned
// whichever setting failed.
qint32 WireDriver::openSerial(qint32 port, qint32 baud)
{
    auto *p = new QSerialPort(serialDeviceFor(port), this);
    if (!p->open(QIODevice::ReadWrite)) {
        openFailure = u"Serial device %1 cannot be opened: %2"_s.arg(p->portName(), p->errorString());
        const qint32 result = connectResultFor(p->error());
        delete p;
        return result;
    }
    if (!p->setBaudRate(qint32(baud)) || !p->setDataBits(QSerialPort::Data8) ||
        !p->setParity(QSerialPort::NoParity) || !p->setStopBits(QSerialPort::OneStop) ||
        !p->setFlowControl(QSerialPort::NoFlowControl)) {
        delete p;
        return kBadBaud;
    }
    // A timeout is not a fault of the line. Every other error goes through linkLost, which closes
    // the device so that linkTick reopens it.
    connect(p, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            linkLost(u"errore della porta seriale %1"_s.arg(int(e)));
    });
    serial = p;
    link.attach(p);
    connect(p, &QIODevice::readyRead, this, &WireDriver::reportWireFaults);
    return 1;
}

void WireDriver::startTcp()
{
    auto *s = new QTcpSocket(this);
    // Hello waits for the connection, because a socket that is still connecting cannot carry it.
    // Restarting the timer puts the next tick a full interval later.
    connect(s, &QTcpSocket::connected, this, [this] {
        sendHello();
        // No second Hello right behind the first: the next one waits a full interval.
        linkTimer.start();
    });
    connect(s, &QTcpSocket::disconnected, this, [this] { linkLost(u"connessione chiusa dalla base"_s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this] { linkLost(u"errore di rete"_s); });
    socket = s;
    link.attach(s);
    connect(s, &QIODevice::readyRead, this, &WireDriver::reportWireFaults);
    s->connectToHost(settings.tcpHost, settings.tcpPort);
}

// For TCP the outcome arrives later through the socket's signals, so true only means that an
// attempt started. A serial failure is counted, and the next tick tries again.
bool WireDriver::reopen()
{
    if (!settings.tcpHost.isEmpty()) {
        startTcp();
        return true;
    }
    const qint32 result = openSerial(serialPort, serialBaud);
    if (result != 1)
        ++counts.reopenFailures;
    return result == 1;
}

// Each terminal with unacknowledged frames counts as one dropped telegram. Signals are cut before
// close or abort, so these calls cannot re-enter linkLost. deleteLater covers a device whose own
// signal is still running.
void WireDriver::closeDevice()
{
    counts.droppedTelegrams += quint64(link.unacknowledgedTerminals().size());
    link.detach();
    if (serial) {
        disconnect(serial, nullptr, this, nullptr);
        serial->close();
        serial->deleteLater();
    }
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    serial = nullptr;
    socket = nullptr;
}

// Bye goes only to a base station that said Hello, and the flush tries to get it out before the
// device closes. Queued telegrams are dropped here without counting as lost replies. LinkDown
// makes linkTick stop the timer and makes linkLost return early.
void WireDriver::Disconnect()
{
    if (baseSaidHello && link.device()) {
        link.send(Frame::bye());
        if (serial)
            serial->flush();
        if (socket)
            socket->flush();
    }
    dropAllWaiting(false);
    closeDevice();
    linkTimer.stop();
    baseSaidHello = false;
    silent = 0;
    status = LinkDown;
    // The sessions go with the link: nothing is owed to any terminal any more.
    searchingAfterLoss = false;
    unanswered.clear();
    repliesLost = 0;
}

// repliesLost counts every lost reply, while unanswered lists each terminal once. Two lost replies
// for terminal 7 give repliesLost 2 and unanswered [7].
void WireDriver::replyLost(qint32 terminal)
{
    ++repliesLost;
    if (!unanswered.contains(terminal))
        unanswered.append(terminal);
}

// Unacknowledged and queued telegrams count as lost replies only when the base station had been
// found and the driver was not disconnected. The device is closed in every case, and the running
// timer later reopens it.
void WireDriver::linkLost(const QString &why)
{
    const bool wasLinked = baseSaidHello;
    if (wasLinked && status != LinkDown) {
        for (quint16 terminal : link.unacknowledgedTerminals())
            replyLost(qint32(terminal));
    }
    dropAllWaiting(wasLinked && status != LinkDown);
    closeDevice();
    baseSaidHello = false;
    silent = 0;
    // After Disconnect, a device error that is still pending changes nothing.
    if (status == LinkDown)
        return;
    status = LinkSearching;
    // A loss during the search stays silent. LinkLost is raised only for a link that had been
    // found, and it is answered by LinkFound on the next accepted Hello.
    if (wasLinked) {
        ++counts.linkLosses;
        searchingAfterLoss = true;
        Q_EMIT linkEvent(u"Link: collegamento con la base perso (%1), ricerca in corso"_s.arg(why));
        Q_EMIT LinkLost();
    }
}

// silent is incremented before the check. With silentTicks at 3, the fourth tick without any frame
// closes a searching device, and the tick after that reopens it. A linked device is lost on that
// same fourth tick instead.
void WireDriver::linkTick()
{
    if (status == LinkDown) {
        linkTimer.stop();
        return;
    }
    if (!baseSaidHello) {
        if (!link.device() && !reopen())
            return;
        // A line that answers nothing is opened afresh: a half-open TCP connection or a serial
        // adapter in a bad state would otherwise hold the search forever.
        if (++silent > settings.silentTicks) {
            ++counts.silentReopens;
            closeDevice();
            silent = 0;
            return;
        }
        // A socket that is still connecting gets no Hello here; the connected handler in startTcp
        // sends it.
        if (serial || (socket && socket->state() == QAbstractSocket::ConnectedState))
            sendHello();
        return;
    }
    if (++silent > settings.silentTicks) {
        linkLost(u"la base non risponde"_s);
        return;
    }
    link.send(Frame::ping());
}

// Each Hello carries a new session number, which wraps after 65535. Only an answer that echoes the
// latest number is accepted.
void WireDriver::sendHello()
{
    link.send(Frame::hello(wire::Role::Host, ++helloSession));
}

// Any frame, even one that is ignored, resets the silence count.
void WireDriver::frameReceived(const Frame &f)
{
    silent = 0;
    if (f.kind == Kind::Hello) {
        // An echoing line hands the host its own Hello back. Only the answer to the latest Hello
        // counts: the base station restarted its numbering at that one, after any earlier one.
        if (f.role != wire::Role::BaseStation || baseSaidHello || f.session != helloSession)
            return;
        if (f.version != wire::kProtocolVersion) {
            ++counts.versionMismatches;
            Q_EMIT linkEvent(u"Link: la base usa il protocollo v%1, l'host il v%2"_s.arg(f.version).arg(
                wire::kProtocolVersion));
            return;
        }
        // The sequence numbers restart with the accepted Hello. The feature bits then choose
        // parts, the window size and how integer arguments are encoded.
        link.resetSequences();
        Q_EMIT linkEvent(u"Link: base trovata (protocollo v%1)"_s.arg(f.version));
        baseSaidHello = true;
        baseTakesParts = (f.features & wire::kTakesParts) != 0;
        baseFastLine = (f.features & wire::kFastLine) != 0;
        link.setIntegers((f.features & wire::kSmallIntegers) != 0 ? wire::Integers::Small
                                                                  : wire::Integers::Wide);
        status = LinkConnecting;
        // LinkFound is raised only after a LinkLost, and it hands over the lost terminals and the
        // lost-reply count, resetting both.
        if (std::exchange(searchingAfterLoss, false)) {
            const QList<qint32> terminals = std::exchange(unanswered, {});
            Q_EMIT LinkFound(terminals, std::exchange(repliesLost, 0));
        }
        return;
    }
    // Frames other than Hello are ignored until a matching Hello has been accepted.
    if (!baseSaidHello)
        return;
    // An exception thrown while a frame is handled is logged and does not leave this slot.
    try {
        switch (f.kind) {
        case Kind::Status:
            radio = f.counters;
            // A radio value of 0 means the radio is still starting, which keeps LinkConnecting;
            // any other value means LinkConnected.
            status = f.radio ? LinkConnected : LinkConnecting;
            break;
        case Kind::Bye:
            linkLost(u"la base ha chiuso il collegamento"_s);
            break;
        case Kind::TelegramIn: {
            ++counts.telegramsReceived;
            const auto instruction = quint8(f.telegram.at(2));
            if (instruction == kPowerOnInstruction || instruction == kPowerOffInstruction) {
                // The first two telegram bytes are the terminal, low byte first: bytes 0x05 and
                // 0x01 give terminal 261.
                const quint16 terminal = quint16(quint8(f.telegram.at(0)) | quint8(f.telegram.at(1)) << 8);
                // Only whole waiting telegrams are dropped. A telegram already being written in
                // parts is finished.
                const auto stale = qsizetype(
                    std::erase_if(waiting, [terminal](const Frame &t) { return t.terminal == terminal; }));
                if (stale > 0) {
                    counts.droppedTelegrams += quint64(stale);
                    Q_EMIT linkEvent(
                        u"Link: %1 telegrammi in attesa per il terminale %2 scartati (acceso o spento)"_s
                            .arg(stale)
                            .arg(terminal));
                }
            }
            Q_EMIT ReceivedTelegram(f.telegram);
            break;
        }
        case Kind::NakTimeout:
            Q_EMIT NakTimeout(qint32(f.terminal));
            break;
        case Kind::DriverError:
            Q_EMIT DriverError(qint32(f.code));
            break;
        default:
            break;
        }
    } catch (...) {
        Q_EMIT linkEvent(u"Link: errore imprevisto nella gestione di un messaggio della base"_s);
    }
}

// Runs after each readyRead and logs every decoder counter, but only when their sum has changed
// since the last report.
void WireDriver::reportWireFaults()
{
    const wire::DecoderStats &s = link.decoderStats();
    const quint64 total = faultTotal(s);
    if (total == reportedWireFaults)
        return;
    reportedWireFaults = total;
    Q_EMIT linkEvent(
        u"Link: dati non validi dalla base (checksum errati %1, frammenti %2, byte estranei %3, "
        "escape errati %4, troppo lunghi %5, tipi sconosciuti %6, malformati %7)"_s.arg(s.checksumErrors)
            .arg(s.runtFrames)
            .arg(s.garbageBytes)
            .arg(s.badEscapes)
            .arg(s.oversized)
            .arg(s.unknownKinds)
            .arg(s.malformed));
}

qint64 WireDriver::StatRepeatedTelegrams() const
{
    // Combines repeats seen by the base station's radio with duplicate frames the link received.
    return qint64(radio.repeated + link.stats().duplicatesIn);
}

qint64 WireDriver::StatChecksumErrors() const
{
    return qint64(radio.checksumErrors + link.decoderStats().checksumErrors);
}

qint32 WireDriver::GetListSelection(const QByteArray &telegram) const
{
    return wire::listSelection(telegram);
}

// A telegram left open without being sent is dropped and counted before the new one starts.
void WireDriver::BeginTelegram(qint32 terminal, qint32 instruction)
{
    if (open) {
        ++counts.droppedTelegrams;
        Q_EMIT linkEvent(u"Link: telegramma per il terminale %1 mai inviato, scartato"_s.arg(open->terminal));
    }
    open.reset();
    // Terminal must lie in 0..65535 and instruction in 0..255. An invalid pair leaves nothing
    // open, so the Cmd calls that follow are rejected.
    if (terminal < 0 || terminal > 0xFFFF || instruction < 0 || instruction > 0xFF) {
        ++counts.droppedTelegrams;
        Q_EMIT linkEvent(
            u"Link: telegramma non valido (terminale %1, istruzione %2)"_s.arg(terminal).arg(instruction));
        return;
    }
    open = Frame::telegramOut(quint16(terminal), quint8(instruction));
}

void WireDriver::Cmd(int id, const QVariantList &args)
{
    // The reasons are checked in order, and only a command that passes all of them is appended.
    // This keeps encode's rule that it receives only arguments that pass checkArguments.
    QString why;
    if (!open)
        why = u"nessun telegramma aperto"_s;
    else if (id < 1 || id > 255)
        why = u"codice fuori intervallo"_s;
    else
        why = wire::checkArguments(args);
    if (!why.isEmpty()) {
        ++counts.rejectedCommands;
        Q_EMIT linkEvent(u"Link: comando %1 scartato (%2)"_s.arg(id).arg(why));
        return;
    }
    open->commands.append(wire::Command{quint8(id), args});
}

// open is cleared in every case, so each telegram is either handed over once or dropped once.
std::optional<Frame> WireDriver::takeOpen(qint32 terminal)
{
    std::optional<Frame> frame = std::move(open);
    open.reset();
    QString why;
    if (!frame)
        why = u"nessun telegramma aperto"_s;
    else if (qint32(frame->terminal) != terminal)
        why = u"aperto per il terminale %1"_s.arg(frame->terminal);
    else if (status < LinkConnecting)
        why = u"base non collegata"_s;
    if (why.isEmpty())
        return frame;
    ++counts.droppedTelegrams;
    // During a search after a loss, a telegram for the right terminal counts as a reply lost with
    // the link and is reported with LinkFound.
    if (frame && searchingAfterLoss && qint32(frame->terminal) == terminal)
        replyLost(terminal);
    Q_EMIT linkEvent(u"Link: telegramma per il terminale %1 scartato (%2)"_s.arg(terminal).arg(why));
    return std::nullopt;
}

// Without waiting telegrams for its terminal, a reply is written at once, outside the window.
void WireDriver::SendTelegram(qint32 terminal)
{
    std::optional<Frame> frame = takeOpen(terminal);
    if (!frame)
        return;
    // Behind its own terminal's waiting telegrams, never ahead of them.
    if (hasWaiting(frame->terminal)) {
        waiting.push_back(std::move(*frame));
        sendWaiting();
    } else if (write(*frame)) {
        ++counts.telegramsSent;
    }
}

// Bulk telegrams always join the queue, behind everything already waiting.
void WireDriver::SendBulkTelegram(qint32 terminal)
{
    std::optional<Frame> frame = takeOpen(terminal);
    if (!frame)
        return;
    waiting.push_back(std::move(*frame));
    sendWaiting();
}

// Both queues are checked, so a telegram that is halfway through its parts also holds back its
// terminal's replies.
bool WireDriver::hasWaiting(quint16 terminal) const
{
    const auto forTerminal = [terminal](const Frame &t) { return t.terminal == terminal; };
    return std::any_of(waiting.begin(), waiting.end(), forTerminal) ||
           std::any_of(sending.begin(), sending.end(), forTerminal);
}

QList<Frame> WireDriver::framesOf(const Frame &telegram) const
{
    return baseTakesParts ? wire::splitTelegram(telegram, settings.partBytes, link.integers())
                          : QList<Frame>{telegram};
}

bool WireDriver::write(const Frame &telegram)
{
    // A reply goes as one frame even to a station that takes parts: it is written at once, so
    // nothing could go between its parts, and every part would add a frame's header and CRC to
    // what the waiter waits for. Only one too long for a single frame goes in parts; parts are
    // small, so none is left half.
    if (link.send(telegram))
        return true;
    // A split into a single part would be the same frame that has just failed, so only a real
    // split is tried.
    if (baseTakesParts) {
        const QList<Frame> parts = framesOf(telegram);
        if (parts.size() > 1 &&
            std::all_of(parts.begin(), parts.end(), [this](const Frame &part) { return link.send(part); }))
            return true;
    }
    tooLong(telegram.terminal);
    return false;
}

void WireDriver::tooLong(quint16 terminal)
{
    ++counts.droppedTelegrams;
    Q_EMIT linkEvent(u"Link: telegramma per il terminale %1 scartato (troppo lungo)"_s.arg(terminal));
}

// A frame is held back only while something is unacknowledged. With windowBytes 160, at 150
// unacknowledged bytes one more frame goes; at 160 the loop waits for acknowledgedProgress. With
// nothing in flight, one frame goes whatever its size.
void WireDriver::sendWaiting()
{
    while (status >= LinkConnecting && link.device()) {
        if (sending.empty()) {
            if (waiting.empty())
                return;
            const QList<Frame> frames = framesOf(waiting.front());
            waiting.pop_front();
            sending.assign(frames.begin(), frames.end());
        }
        const int window = baseFastLine ? settings.fastWindowBytes : settings.windowBytes;
        if (link.unacknowledged() > 0 && link.unacknowledgedBytes() >= window)
            return;
        const Frame frame = std::move(sending.front());
        sending.pop_front();
        // If a part cannot be sent, the rest of its telegram is dropped with it. telegramsSent
        // counts only the final TelegramOut frame, never a part.
        if (!link.send(frame)) {
            sending.clear();
            tooLong(frame.terminal);
        } else if (frame.kind == Kind::TelegramOut) {
            ++counts.telegramsSent;
        }
    }
}

void WireDriver::dropAllWaiting(bool lost)
{
    // This way a half-written telegram counts once as dropped and, when lost is set, once as a
    // lost reply of its terminal.
    if (!sending.empty())
        waiting.push_front(sending.back()); // the last part stands for the whole telegram
    sending.clear();
    for (const Frame &t : waiting) {
        ++counts.droppedTelegrams;
        if (lost)
            replyLost(qint32(t.terminal));
    }
    waiting.clear();
}

} // namespace quarvo
