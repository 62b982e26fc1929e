#pragma once

#include "link/WireCodec.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace quarvo::wire {

// One end of the wire over an open QIODevice, used by the host's driver and by the base station:
// encodes and decodes frames, numbers the sequenced ones, acknowledges what it receives, repeats
// what the peer has not acknowledged (go-back-N) and delivers every sequenced frame once and in
// order.
class WireLink : public QObject
{
    Q_OBJECT
public:
    struct Stats
    {
        quint64 framesOut = 0;
        quint64 repeatsOut = 0;   // frames written again because no acknowledgement came
        quint64 duplicatesIn = 0; // sequenced frames received again (their ack was lost)
        quint64 outOfOrderIn = 0; // sequenced frames after a gap, dropped until repeated
    };

    // `repeatMs`: time without acknowledgement before the unacknowledged frames are repeated;
    // after `maxRepeats` rounds without progress repeatsExhausted() is emitted.
    explicit WireLink(int repeatMs = 500, int maxRepeats = 5, QObject *parent = nullptr);

    // Starts reading and writing `device` (open, not owned). Drops a partial frame and every
    // unacknowledged frame and restarts the sequence numbers.
    void attach(QIODevice *device);
    // Stops using the device (it is not closed). Unacknowledged frames are dropped.
    void detach();
    QIODevice *device() const { return dev; }
    // Restarts both sequence numbers at 0 and drops unacknowledged frames (after a Hello).
    void resetSequences();

    // Writes `frame`; a sequenced frame gets the next number and is kept until acknowledged.
    // False (nothing written) when no device is attached or the body would exceed kMaxBody.
    bool send(Frame frame);
    // Writes bytes as they are (fault injection in tests). False when no device is attached.
    bool sendRaw(const QByteArray &bytes);
    // How integer arguments of outgoing telegrams are written (Small only to a peer that reads them).
    void setIntegers(Integers form) { integerForm = form; }
    Integers integers() const { return integerForm; }
    // While muted the link reads and discards everything and writes nothing: a peer that hangs.
    void setMuted(bool on) { muted = on; }
    // Frames written and not yet acknowledged, and their bytes on the wire.
    qsizetype unacknowledged() const { return pending.size(); }
    qsizetype unacknowledgedBytes() const { return pendingBytes; }
    // The terminals of the outgoing telegrams among them, in the order written (one per telegram).
    QList<quint16> unacknowledgedTerminals() const;

    // Reads what the device holds and delivers the frames (readyRead handler).
    void readAvailable();
    // Repeat-timer handler: writes the unacknowledged frames again.
    void repeatTick();

    const DecoderStats &decoderStats() const { return decoder.stats(); }
    const Stats &stats() const { return counts; }

Q_SIGNALS:
    // A frame from the peer; sequenced frames once each and in order, Ack frames never.
    void frameReceived(const quarvo::wire::Frame &frame);
    // The peer acknowledged nothing for maxRepeats repeat rounds.
    void repeatsExhausted();
    // An acknowledgement took frames off the unacknowledged ones.
    void acknowledgedProgress();

private:
    struct Pending
    {
        quint16 seq;
        QByteArray bytes;
        int terminal; // of an outgoing telegram; -1 for other frames
    };
    void write(const QByteArray &bytes);
    void acknowledged(quint16 seq);
    // True when the frame is new and must be delivered.
    bool acceptSequenced(const Frame &frame);

    QPointer<QIODevice> dev;
    Decoder decoder;
    std::deque<Pending> pending;
    qsizetype pendingBytes = 0;
    quint16 nextOut = 0;
    quint16 expectedIn = 0;
    int repeatRounds = 0;
    int maxRounds;
    bool muted = false;
    Integers integerForm = Integers::Wide;
    quint64 generation = 0;
    QTimer repeatTimer;
    Stats counts;
};

} // namespace quarvo::wire
