#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace quarvo {

// Turns SIGTERM and SIGINT (a service manager stopping the program, Ctrl+C on the console) into a
// Qt signal on the event loop, so the program closes with its shutdown sequence instead of being
// cut off. One instance per process.
class UnixSignals : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;
    // False when the signal handlers could not be installed.
    bool installed() const { return notifier != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signal);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};

} // namespace quarvo
