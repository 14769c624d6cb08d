#include "data/report.h"

#include "data/connection.h"
#include "data/csv.h"
#include "data/files.h"
#include "data/schemaversion.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <sqlite3.h>

void writeQueryCsv(Connection& conn, const ReportQuery& query, const QVector<ReportColumn>& columns,
                   QIODevice* out)
{
    // Stepped directly: the stored texts are what the report prints.
    sqlite3_stmt* stmt = conn.prepare(query.sql);
    conn.bind(stmt, query.params);
    QHash<QString, int> byName;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        byName.insert(QString::fromUtf8(sqlite3_column_name(stmt, i)).toLower(), i);
    QStringList titles;
    QVector<int> fields;
    for (const ReportColumn& c : columns) {
        titles << QString::fromUtf8(c.title);
        fields << byName.value(QString::fromLatin1(c.field).toLower());
    }
    QByteArray text = csvLine(titles);
    QStringList cells;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        cells.clear();
        for (int field : std::as_const(fields)) {
            const QString stored =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, field)),
                                  sqlite3_column_bytes(stmt, field));
            // Only texts are guarded against formulas; a number column stays a number.
            cells << (sqlite3_column_type(stmt, field) == SQLITE_TEXT ? csvText(stored) : stored);
        }
        text += csvLine(cells);
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        conn.fail(query.sql);
    out->write(text);
}

int reportCommand(const QString& file, const QString& key,
                  const std::function<int(Connection& conn, QIODevice* out)>& write, Connection::Mode mode)
{
    Connection conn;
    conn.open(file, key, mode);
    requireLatestLayout(conn);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const int status = write(conn, &out);
    if (status == 0)
        writeStandardOutput(out.data());
    return status;
}
