/*
 * Turns values into CSV fields and fields into records. csvCell picks the text form by the value's
 * type and sends what is neither empty, a date, a number nor money through csvText, so the number
 * -5 stays -5 while the text "-5" becomes '-5. csvLine only quotes and joins, and expects finished
 * fields.
 */
#include "data/csv.h"

#include "data/convert.h"
#include "data/money.h"

#include <QDateTime>

QByteArray csvLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        QString field = fields.at(i);
        // The field a"b goes out as "a""b", quotes included.
        if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r'))
            field = u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
        line += field.toUtf8();
    }
    return line + "\r\n";
}

QString csvText(const QString& text)
{
    static const QString Leading = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && Leading.contains(text.front()) ? u'\'' + text : text;
}

QString csvCell(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QString();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toString();
    default:
        break;
    }
    // Money's type id is given at run time, so it cannot be a case label above.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString();
    return csvText(value.toString());
}
