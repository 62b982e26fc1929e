#pragma once

#include "content/Dati.h"

namespace quarvo {

class HostServer;
class Logger;

// Names of the text files that hide tables and categories from the terminals.
inline const QString kHiddenTablesFile = QStringLiteral("NascondiTav.txt");
inline const QString kHiddenCategoriesFile = QStringLiteral("NascondiCat.txt");

// Rebuilds the lists of `d` from the management database (CaricaListe): waiters, receipt printers,
// tables, categories, dishes with their menu pools, scancodes, function scancodes and cover charge,
// then compares the list and macro digests and, with the disk log on, dumps what it loaded.
// Clears ScanCodes and SpecialScanCodes first. Returns false after a fatal condition, logged in the
// window log with "Impossibile proseguire."; the lists built before it keep their new content, the
// later ones their old one. Never throws.
bool CaricaListe(Dati &d, HostServer &host, Logger &log);

} // namespace quarvo
