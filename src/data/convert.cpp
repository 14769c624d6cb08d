#include "data/convert.h"

#include "data/errors.h"
#include "data/text.h"

int toInteger(const QString& text)
{
    bool ok = false;
    const int value = trimmed(text).toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

QDate toDate(const QString& text)
{
    const QDate date = QDate::fromString(trimmed(text).left(10), Qt::ISODate);
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QString dateToText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}
