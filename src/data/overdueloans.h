#pragma once

#include "data/report.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

class Connection;
class QIODevice;

// Loans still out (isborrow rows in status 1) by their due date, isborrow.duedate.
namespace Overdue {

enum class Choice {
    Overdue, // due before today
    DueSoon, // due today or within the next days
    AllOut,  // every loan still out
};

// The list's columns in order: the field of the list's statement and its title.
using Column = ReportColumn;
const QVector<Column>& columns();

using Query = ReportQuery;
// The loans of one choice as of today, most days overdue first; DueSoon looks the given days ahead.
Query listQuery(Choice choice, const QDate& today, int days = 7);
// The overdue loans and, with within, those due up to today + within days as well.
Query reportQuery(const QDate& today, std::optional<int> within);

// Writes the report as CSV: a line of the column titles, then one line per loan, dates as YYYY-MM-DD.
// Throws DbError.
void writeCsv(Connection* conn, const QDate& today, std::optional<int> within, QIODevice* out);

// The command line's report: the file opened read-only, the CSV written to standard output; returns 0.
// A file of another layout version is refused (DbError), so is a database error.
int overdueCommand(const QString& file, const QString& key, std::optional<int> within);

enum class Extension {
    Extended,
    NotOnLoan,     // returned (or gone) meanwhile: nothing written
    BeforeLending, // the new due date lies before the lending date: nothing written
};
// Gives the loan with that number a new due date.
Extension extend(Connection* conn, qint64 id, const QDate& due);

} // namespace Overdue
