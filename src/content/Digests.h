#pragma once

#include "content/Dati.h"

namespace quarvo {

class HostServer;
class Logger;

// Text that changes exactly when a list sent to the terminals changes: one CR LF ended line per
// waiter, printer, table, category and dish (menu pools included), the list format and version 6.
QString ListDigestText(const Dati &d);
// Text that changes exactly when a macro changes: the categories' keys, the layout file as read,
// the FUNZ key's scancode (0 = none), version 14.
QString MacroDigestText(const Dati &d, const QString &layoutFileText);
// CRC-32 of the text's UTF-16LE bytes as 8 uppercase hexadecimal digits.
QString DigestValue(const QString &text);

// Compares the digests of the loaded content with CRCListe and CRCMacro. A changed one is logged
// for the operator, stored in the settings and the configuration, and its learned terminal
// checksum is reset to -1, so every terminal is updated at its next power-on. Lets the host
// server's QvoError through.
void ControllaDigest(Dati &d, HostServer &host, Logger &log);

} // namespace quarvo
