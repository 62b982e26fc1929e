#include "session/ListChoice.h"

namespace quarvo {

namespace {
enum : quint8 {
    kMarker = 246,
    kListRow = 247,
    kTyped = 250,
    kExtension = 252,
    kRow = 254,
    kRowClosed = 255,
};

quint8 at(const QByteArray &bytes, qsizetype index)
{
    return quint8(bytes[index]);
}
} // namespace

bool SegmentFollows(const QByteArray &telegram)
{
    const QByteArray data = telegram.mid(4);
    if (data.isEmpty() || at(data, data.size() - 1) != kMarker)
        return false;
    return data.size() % 2 == 1 || at(data, data.size() - 2) == kMarker;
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

QList<ListChoiceStep> ReadListChoice(const QByteArray &pairs, long rows)
{
    QList<ListChoiceStep> steps;
    const qsizetype count = pairs.size() / 2;
    auto scan = [&](qsizetype i) { return at(pairs, 2 * i); };
    auto key = [&](qsizetype i) { return at(pairs, 2 * i + 1); };
    for (qsizetype i = 0; i < count; ++i) {
        switch (scan(i)) {
        case kMarker:
            break;
        case kTyped:
            steps.append({ListChoiceStep::Typed, key(i)});
            break;
        case kRow:
            if (key(i) == kRowClosed) {
                steps.append({ListChoiceStep::Closed, kRowClosed});
            } else if (key(i) != 0) {
                steps.append({ListChoiceStep::Row, key(i)});
            } else if (i + 2 < count && scan(i + 1) == kExtension && scan(i + 2) == kExtension) {
                const long row = long(key(i + 1)) + 256 * long(key(i + 2));
                steps.append(row >= 1 ? ListChoiceStep{ListChoiceStep::Row, row}
                                      : ListChoiceStep{ListChoiceStep::Other, kRow});
                i += 2;
            } else {
                steps.append({ListChoiceStep::Other, kRow});
            }
            break;
        case kListRow: {
            long row = key(i);
            if (i + 1 < count && scan(i + 1) == kListRow)
                row += 256 * long(key(++i));
            if (row >= 255 && row > rows)
                steps.append({ListChoiceStep::Closed, row});
            else if (row >= 1)
                steps.append({ListChoiceStep::Row, row});
            else
                steps.append({ListChoiceStep::Other, kListRow});
            break;
        }
        default:
            steps.append({ListChoiceStep::Other, scan(i)});
        }
    }
    return steps;
}

} // namespace quarvo
