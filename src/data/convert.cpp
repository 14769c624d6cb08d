/*
 * Turns operator and stored text into numbers and dates, and back into text for storage or
 * display. The strict parsers throw on bad input, while the lenient date parser returns an invalid
 * date that its caller must test. Nothing here keeps state between calls beyond compiled patterns.
 */
#include "data/convert.h"

#include "data/errors.h"
#include "data/text.h"

#include <QRegularExpression>

int toInteger(const QString& text)
{
    bool ok = false;
    // Empty text, trailing letters and values outside int's range all clear ok, so 2147483648
    // throws rather than wraps.
    const int value = trimmed(text).toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' 不是有效的整数").arg(text));
    return value;
}

QDate toDate(const QString& text)
{
    // A whole day and nothing after it: "2006-01-01xyz" is no date.
    static const QRegularExpression day(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QString t = trimmed(text);
    // The pattern checks only the shape; 2006-02-30 passes it, and fromString then yields an
    // invalid date, which throws.
    const QDate date = day.match(t).hasMatch() ? QDate::fromString(t, Qt::ISODate) : QDate();
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' 不是有效的日期").arg(text));
    return date;
}

QString numberText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // not "-0"
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QDate typedDate(const QString& text)
{
    // The \2 demands the same separator twice: 2026/3/5 matches, 2026-3/5 does not.
    static const QRegularExpression separated(
        QStringLiteral("^([0-9]{4})([-/])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$"));
    const QString t = trimmed(text);
    QRegularExpressionMatch m = separated.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    m = compact.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

QString dateToText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QLocale officeLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

QString shortDate(const QDate& date)
{
    return date.isValid() ? officeLocale().toString(date, QLocale::ShortFormat) : QString();
}

QString shortDateTime(const QDateTime& moment)
{
    return officeLocale().toString(moment, QLocale::ShortFormat);
}
