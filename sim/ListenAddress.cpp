/*
 * Parses a listen text: drops an optional "tcp:" prefix, reads an address before the last colon if
 * there is one, then requires a port of 0 to 65535.
 */
#include "ListenAddress.h"

namespace quarvo::sim {

std::optional<ListenAddress> parseListen(QString text)
{
    if (text.startsWith(u"tcp:"))
        text = text.mid(4);
    ListenAddress l;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        if (!l.address.setAddress(text.left(colon)))
            return std::nullopt;
        text = text.mid(colon + 1);
    }
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    l.port = quint16(port);
    return l;
}

} // namespace quarvo::sim
