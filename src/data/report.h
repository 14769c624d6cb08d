#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>

class Connection;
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

// A command's report: the file opened read-only (a file of another layout version is refused with
// DbError: a report never upgrades), then write() puts the report on standard output; returns 0.
int reportCommand(const QString& file, const QString& key,
                  const std::function<void(Connection& conn, QIODevice* out)>& write);
