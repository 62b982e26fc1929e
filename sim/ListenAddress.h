#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace quarvo::sim {

// Where a base station waits for the host.
struct ListenAddress
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
};

// "tcp:PORT", "tcp:HOST:PORT" or "HOST:PORT" (HOST a numeric address; 127.0.0.1 when left out);
// nullopt for anything else.
std::optional<ListenAddress> parseListen(QString text);

} // namespace quarvo::sim
