/*
 * Turns a statement's rows into CSV and runs such a report as a command. reportCommand opens the
 * database and checks its layout, then hands the callback a memory buffer, which writeQueryCsv can
 * fill, matching columns to statement fields by name. Output leaves either function only after its
 * work has succeeded.
 */
#include "data/report.h"

#include "data/connection.h"
#include "data/csv.h"
#include "data/files.h"
#include "data/keycommands.h"
#include "data/schemaversion.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>

void writeQueryCsv(Connection& conn, const ReportQuery& query, const QVector<ReportColumn>& columns,
                   QIODevice* out)
{
    // Stepped directly: the stored texts are what the report prints.
    Statement* stmt = conn.prepare(query.sql);
    stmt->bind(query.params);
    QHash<QString, int> byName;
    for (int i = 0; i < stmt->columnCount(); ++i)
        byName.insert(stmt->columnName(i).toLower(), i);
    QStringList titles;
    QVector<int> fields;
    for (const ReportColumn& c : columns) {
        titles << QString::fromUtf8(c.title);
        // Both sides are lowercased, so case does not matter, but each field must be in the
        // statement: an unknown name yields 0, the first column.
        fields << byName.value(QString::fromLatin1(c.field).toLower());
    }
    QByteArray text = csvLine(titles);
    QStringList cells;
    try {
        while (stmt->next()) {
            cells.clear();
            for (int field : std::as_const(fields)) {
                const QString stored = stmt->text(field);
                // Only texts are guarded against formulas; a number column stays a number.
                cells << (stmt->type(field) == Statement::Text ? csvText(stored) : stored);
            }
            text += csvLine(cells);
        }
    } catch (...) {
        // The statement is not freed here, so it is reset on failure too instead of staying
        // mid-read.
        stmt->reset();
        throw;
    }
    stmt->reset();
    out->write(text);
}

int reportCommand(const QString& file, const QString& key,
                  const std::function<int(Connection& conn, QIODevice* out)>& write, Connection::Mode mode)
{
    Connection conn;
    openCommandDatabase(conn, file, key, mode);
    requireLatestLayout(conn);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const int status = write(conn, &out);
    if (status == 0)
        writeStandardOutput(out.data());
    return status;
}
