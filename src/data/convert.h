#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Text conversions for operator input; each throws ConvertError naming the text.
int toInteger(const QString& text);
QDate toDate(const QString& text);
// A day as an operator types it: "2026-03-05", "2026-3-5", "2026/3/5" or "20260305" (blanks around it
// allowed); an invalid date for anything else, a partial or impossible date included.
QDate typedDate(const QString& text);

// A number as the shortest text that reads back to it, never with an exponent: 13800000000, 100000, 0.0001.
QString numberText(double value);

// Dates are stored as ISO text of whole days.
QString dateToText(const QDate& date);

// Dates shown and printed follow the Chinese (China) convention whatever the system's locale.
QLocale officeLocale();
// The short date form ("" for no date) and the short date and time form of that convention.
QString shortDate(const QDate& date);
QString shortDateTime(const QDateTime& moment);
