#include "host/DateLiterals.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The ISO form of "m/d/yyyy", or a null string when the text is not such a valid date.
QString isoFromUs(QStringView text)
{
    static const QRegularExpression us(u"^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"_s);
    const auto m = us.match(text.toString());
    if (!m.hasMatch())
        return {};
    const QDate d(m.capturedView(3).toInt(), m.capturedView(1).toInt(), m.capturedView(2).toInt());
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

} // namespace

QString rewriteDateLiterals(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c == u'\'') {
            // A quoted text runs to the next lone quote; '' is a quote inside it.
            qsizetype j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == u'\'') {
                    if (j + 1 < sql.size() && sql[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = qMin(j, sql.size() - 1);
            const QString iso = j < sql.size() ? isoFromUs(QStringView(sql).sliced(i + 1, j - i - 1)) : QString();
            if (!iso.isNull())
                out += u'\'' + iso + u'\'';
            else
                out += QStringView(sql).sliced(i, end - i + 1);
            i = end + 1;
            continue;
        }
        if (c == u'#') {
            const qsizetype j = sql.indexOf(u'#', i + 1);
            if (j > i) {
                const QString iso = isoFromUs(QStringView(sql).sliced(i + 1, j - i - 1));
                if (!iso.isNull()) {
                    out += u'\'' + iso + u'\'';
                    i = j + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace quarvo
