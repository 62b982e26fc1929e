#pragma once

#include "common/Currency.h"

#include <QString>
#include <QVariant>

namespace quarvo {

// Readers of a database field value: each returns its default when the value is Null (a null or
// invalid QVariant) and converts any other value directly. A value that is not of a convertible
// kind throws QvoError 13 ("Tipo non corrispondente"); a number out of range QvoError 6.
// Texts are read as numbers with "." or "," as the decimal separator.

QString NullToStr(const QVariant &valore, const QString &predefinito);
// Rounded, halves to even.
qint32 NullToLng(const QVariant &valore, qint32 predefinito);
Currency NullToCur(const QVariant &valore, Currency predefinito);
double NullToDbl(const QVariant &valore, double predefinito);
// The Date as its Double value (see OleDate.h). Also reads QDate/QDateTime values and the texts
// "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss" (also with "T"), as a database that stores dates as text
// returns them.
double NullToDate(const QVariant &valore, double predefinito);

} // namespace quarvo
