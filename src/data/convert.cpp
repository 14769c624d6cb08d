#include "data/convert.h"

#include "data/errors.h"

int toInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

QDate toDate(const QString& text)
{
    const QDate date = QDate::fromString(text.trimmed().left(10), Qt::ISODate);
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QString dateToText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}
