#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>

#include "data/connection.h"

class QIODevice;

// A report's column: the field of its statement and its title.
struct ReportColumn {
    const char* field;
    const char* title;
};

// A statement with its bound values.
struct ReportQuery {
    QString sql;
    QVariantList params;
};

// Writes the rows of the statement as CSV: a line of the titles, then one line per row with the stored
// texts as they are (dates are ISO days). Throws DbError.
void writeQueryCsv(Connection& conn, const ReportQuery& query, const QVector<ReportColumn>& columns,
                   QIODevice* out);

// A command's report: the file opened (read-only unless the command writes too; a file of another layout
// version is refused with DbError: a report never upgrades), then write() makes the report and returns the
// exit status. The report goes to standard output whole, and only with status 0, so that a failed write is
// reported as such.
int reportCommand(const QString& file, const QString& key,
                  const std::function<int(Connection& conn, QIODevice* out)>& write,
                  Connection::Mode mode = Connection::ReadOnly);
