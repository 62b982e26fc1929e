#pragma once

#include "common/QvoError.h"

#include <QString>

#include <vector>

namespace quarvo {

// The raise of an index outside a list, as the system's own arrays do ("subscript out of range").
[[noreturn]] inline void ThrowIndexOutOfRange(qint32 index, qint32 count)
{
    throw QvoError(9, QStringLiteral("Indice non compreso nell'intervallo (%1 di %2)").arg(index).arg(count));
}

// A list whose positions count from 1, like every list the terminals see: element i is row i of
// the matching list stored on a terminal. Reading outside 1..Count() throws QvoError 9, so a bad
// position from a terminal ends the routine that used it instead of reading memory.
template <typename T> class OneBased
{
public:
    OneBased() = default;
    explicit OneBased(std::vector<T> elements) : items(std::move(elements)) {}

    qint32 Count() const { return qint32(items.size()); }
    bool IsEmpty() const { return items.empty(); }
    bool Contains(qint32 index) const { return index >= 1 && index <= Count(); }

    T &operator()(qint32 index) { return items[slot(index)]; }
    const T &operator()(qint32 index) const { return items[slot(index)]; }

    void Append(T value) { items.push_back(std::move(value)); }
    void Clear() { items.clear(); }
    void Reserve(qint32 n) { items.reserve(size_t(n)); }

    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

    bool operator==(const OneBased &) const = default;

private:
    size_t slot(qint32 index) const
    {
        if (!Contains(index))
            ThrowIndexOutOfRange(index, Count());
        return size_t(index - 1);
    }

    std::vector<T> items;
};

} // namespace quarvo
