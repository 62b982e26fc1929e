#pragma once

#include <QByteArray>
#include <QList>

namespace quarvo {

// One step of a key string that answers a list on the terminal.
struct ListChoiceStep
{
    enum Kind { Row, Closed, Typed, Other };
    Kind kind = Other;
    // Row: the 1-based row; Typed: the key code; Other: the scan code of the unexpected pair.
    qint32 value = 0;
};

// True when a key-string telegram is a segment that another one follows: its data ends with the
// pair F6 F6, or with a lone F6 after its last pair.
bool SegmentFollows(const QByteArray &telegram);

// The scan-code/key-code pairs of a key-string telegram (from position 5), without the marker of
// a segment that another one follows; a lone last byte is dropped.
QByteArray KeyStringPairs(const QByteArray &telegram);

// Reads `pairs`, a list of `rows` rows answered: FE row (a row beyond 254 as FE 00 FC low FC
// high; FE FF the list closed), F7 low [F7 high] (a row the terminal reports on its own; 255 or
// more beyond `rows` is the list closed), FA key (typed keys). Marker pairs F6 are skipped; any
// other pair, FE 00 without its row and a row 0 however written are Other steps.
QList<ListChoiceStep> ReadListChoice(const QByteArray &pairs, qint32 rows);

} // namespace quarvo
