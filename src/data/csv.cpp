#include "data/csv.h"

QByteArray csvLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        QString field = fields.at(i);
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
