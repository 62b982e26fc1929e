#pragma once

#include <QString>

namespace quarvo {

// Categories at positions beyond this have no list of their own on the terminals: their ids would
// repeat those of positions 100..999 and a waiter would be shown another category's dishes.
inline constexpr qint32 kMaxCategoryLists = 999;
// The touch-pad pages have room for this many keyed categories (macros 12..15, 26 keys each).
inline constexpr qint32 kMaxKeyedCategories = 104;
inline constexpr qint32 kKeysPerPage = 26;

// Id of the dish list ("P") or variation list ("V") of the category at `position` (1-based):
// the prefix, the position in decimal and blanks, cut to four characters ("P1  ", "P12 ", "P123").
inline QString CategoryListId(QChar prefix, qint32 position)
{
    return (QString(prefix) + QString::number(position) + QStringLiteral("  ")).left(4);
}

} // namespace quarvo
