/*
 * Lookup tables of the loaded content, plus the naming of pool lists. It holds a fixed 99-entry
 * scancode table indexed from 1 and a case-insensitive function-name table kept as an ordered
 * vector and searched linearly. QvoFileOf builds the pool list ids.
 */
#include "content/Dati.h"

#include <algorithm>

namespace quarvo {

qint32 &ScanCodeTable::operator()(qint32 scanCode)
{
    if (!InRange(scanCode))
        ThrowIndexOutOfRange(scanCode, kSize);
    // Scancode n is stored at entries[n - 1], so the array needs no unused slot 0.
    return entries[size_t(scanCode - 1)];
}

qint32 ScanCodeTable::operator()(qint32 scanCode) const
{
    if (!InRange(scanCode))
        ThrowIndexOutOfRange(scanCode, kSize);
    return entries[size_t(scanCode - 1)];
}

// Returns the first match in insertion order; because Add skips keys already present, there is at
// most one match.
qint32 SpecialScanCodeTable::Value(const QString &key) const
{
    for (const auto &[name, scanCode] : entries)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return scanCode;
    return 0;
}

bool SpecialScanCodeTable::HasScanCode(qint32 scanCode) const
{
    return std::any_of(entries.begin(), entries.end(), [scanCode](const auto &e) { return e.second == scanCode; });
}

bool SpecialScanCodeTable::Contains(const QString &key) const
{
    for (const auto &entry : entries)
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SpecialScanCodeTable::Add(const QString &key, qint32 scanCode)
{
    if (!Contains(key))
        entries.emplace_back(key, scanCode);
}

QString QvoFileOf(qint32 poolId)
{
    // Ids are database keys and never negative; the modulus keeps every digit within 1..254 anyway.
    const auto digit = [](qint64 v) { return QChar(char16_t(((v % 254) + 254) % 254 + 1)); };
    const qint64 id = poolId;
    // Example: id 300 is 46 + 1 * 254, which gives "M" followed by the characters with codes 47, 2
    // and 1.
    QString name = QStringLiteral("M");
    name += digit(id);
    name += digit(id / 254);
    name += digit(id / 254 / 254);
    return name;
}

} // namespace quarvo
