#pragma once

#include <QDate>
#include <QString>

// Text conversions for operator input; each throws ConvertError naming the text.
int toInteger(const QString& text);
QDate toDate(const QString& text);

// Dates are stored as ISO text of whole days.
QString dateToText(const QDate& date);
