#pragma once

#include "data/spreadsheet.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class Connection;

enum class ImportKind { Assets, Employees };

// A field that rows are imported into, with the column titles that name it in a file (the titles of the
// program's own lists and entry screens first).
struct ImportField {
    QString key; // a column of dictionary or employee, or "subclass" (小类) / "department" (部门)
    QStringList titles;
    QString title() const { return titles.first(); }
};
const QVector<ImportField>& importFields(ImportKind kind);

// The field each file column is preset to by its title in the header row (-1: ignored).
QVector<int> presetMapping(ImportKind kind, const QVariantList& header);
// The header row (an index into the sheet's rows): the first of the first 20 rows in which at least two cells
// name fields; 0 when none does.
int findHeaderRow(ImportKind kind, const Sheet& sheet);

struct ImportSetup {
    ImportKind kind = ImportKind::Assets;
    int headerRow = 0;     // index into the sheet's rows; the rows below it are imported
    QVector<int> mapping;  // per file column: a field index or -1
    qint64 subclassId = 0; // assets: the subclass (dictionary ID) of rows without a 小类
    QString department;    // employees: the department of rows without a 部门
    bool createDepartments = false;
};

struct ImportRow {
    int row = 0;        // as the spreadsheet shows it: the sheet's first row is 1
    QString reason;     // empty when the row can be imported
    QString warning;    // what the reader read differently (a formula without a value read as empty)
    QVariantList cells; // as the file holds them
};

struct ImportReport {
    QVector<ImportRow> rows;    // the data rows, in file order (empty rows and a list's footer left out)
    QStringList newDepartments; // departments that are (or would be) created
    int imported = 0;           // rows written
    bool written = false;       // by runImport
    int accepted() const;
    int refused() const;
    // "已导入 N 行，未导入 M 行。" ("可导入" before writing), the new departments, a line
    // "第 R 行：reason" for each refused row and "第 R 行（提示）：warning" for each row with a warning.
    QString text() const;
};

// Checks the data rows below the header (the first limit of them when limit >= 0) against the rules and the
// database; writes nothing.
ImportReport checkImport(Connection& conn, const Sheet& sheet, const ImportSetup& setup, int limit = -1);
// Checks every row and writes the accepted ones, with a purchase record for each asset, the counters and
// any new departments, in one transaction: all of them or, on an error, none.
ImportReport runImport(Connection& conn, const Sheet& sheet, const ImportSetup& setup);

// The header cells and the refused rows, each with its reason in a last column "未导入原因", for a file the
// operator can correct and import again.
QVector<QVariantList> refusedRowsTable(const QVariantList& header, const ImportReport& report);
