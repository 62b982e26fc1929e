/*
 * Parses the key-string telegrams the terminal sends: whether another segment follows, the
 * scan/key pairs without header or end marker, and the steps that answer a list (a row chosen, the
 * list closed, a key typed, or anything else). KeyStringPairs yields the byte pairs that
 * ReadListChoice reads.
 */
#include "session/ListChoice.h"

#include "common/KeyCodes.h"

namespace quarvo {

namespace {
quint8 at(const QByteArray &bytes, qsizetype index)
{
    return quint8(bytes[index]);
}
} // namespace

bool SegmentFollows(const QByteArray &telegram)
{
    // The data starts at the fifth byte of the telegram.
    const QByteArray data = telegram.mid(4);
    if (data.isEmpty() || at(data, data.size() - 1) != scan::SegmentFollows)
        return false;
    // An odd length ends in a lone F6. An even length needs the whole F6 F6 pair, since data
    // ending in FA F6 is a key pair, not a marker.
    return data.size() % 2 == 1 || at(data, data.size() - 2) == scan::SegmentFollows;
}

QByteArray KeyStringPairs(const QByteArray &telegram)
{
    QByteArray data = telegram.mid(4);
    if (data.size() % 2 == 1)
        data.chop(1);
    else if (SegmentFollows(telegram))
        data.chop(2);
    return data;
}

QList<ListChoiceStep> ReadListChoice(const QByteArray &pairs, qint32 rows)
{
    QList<ListChoiceStep> steps;
    // The integer division ignores a trailing odd byte.
    const qsizetype count = pairs.size() / 2;
    auto scan = [&](qsizetype i) { return at(pairs, 2 * i); };
    auto key = [&](qsizetype i) { return at(pairs, 2 * i + 1); };
    for (qsizetype i = 0; i < count; ++i) {
        switch (scan(i)) {
        case scan::SegmentFollows:
            break;
        case scan::Keypad:
            steps.append({ListChoiceStep::Typed, key(i)});
            break;
        case scan::OrderRow:
            if (key(i) == key::RowClosed) {
                steps.append({ListChoiceStep::Closed, key::RowClosed});
            } else if (key(i) != 0) {
                steps.append({ListChoiceStep::Row, key(i)});
            } else if (i + 2 < count && scan(i + 1) == scan::RowExtension &&
                       scan(i + 2) == scan::RowExtension) {
                // FE 00 FC 2C FC 01 gives row 44 + 256 = 300; a result of 0 becomes an Other step.
                const qint32 row = qint32(key(i + 1)) + 256 * qint32(key(i + 2));
                steps.append(row >= 1 ? ListChoiceStep{ListChoiceStep::Row, row}
                                      : ListChoiceStep{ListChoiceStep::Other, scan::OrderRow});
                // Skips the two extension pairs that were just read.
                i += 2;
            } else {
                steps.append({ListChoiceStep::Other, scan::OrderRow});
            }
            break;
        case scan::ListChoice: {
            qint32 row = key(i);
            if (i + 1 < count && scan(i + 1) == scan::ListChoice)
                row += 256 * qint32(key(++i));
            // F7 2C F7 01 also gives row 300. A value of 255 closes the list when there are 10
            // rows, but is a row when there are 300.
            if (row >= 255 && row > rows)
                steps.append({ListChoiceStep::Closed, row});
            else if (row >= 1)
                steps.append({ListChoiceStep::Row, row});
            else
                steps.append({ListChoiceStep::Other, scan::ListChoice});
            break;
        }
        default:
            steps.append({ListChoiceStep::Other, scan(i)});
        }
    }
    return steps;
}

} // namespace quarvo
