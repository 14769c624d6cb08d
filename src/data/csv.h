#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>

// One CSV record in UTF-8, ended by CRLF: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled.
QByteArray csvLine(const QStringList& fields);

// A text cell as it goes into a CSV file: one that a spreadsheet would take for a formula (=, +, -, @, a tab
// or a carriage return first) gets an apostrophe before it.
QString csvText(const QString& text);

// A cell as a CSV field: numbers and money exact and without an exponent, dates as ISO days, a text as
// csvText gives it.
QString csvCell(const QVariant& value);
