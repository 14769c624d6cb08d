#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// One sheet of a spreadsheet file: its rows as the file holds them (index 0 is the spreadsheet's row 1),
// empty rows included. A cell is an invalid QVariant (empty), a QString, a double, a QDate (a date cell;
// QDateTime when it has a time of day) or a bool. Formula cells hold their cached value.
struct Sheet {
    QString name;
    QVector<QVariantList> rows;
    bool complete = true; // false when only the first rows were read
    int rowCount = 0;     // the sheet's rows with values, counted also past a preview
    QHash<int, QString>
        notes;            // row index → what the reader had to read differently (a formula without a value)
    qint64 cellCount = 0; // the cells the rows hold, empty ones before a cell included
};

struct Spreadsheet {
    enum Format { Xls, Xlsx, Csv };
    Format format = Csv;
    QVector<Sheet> sheets;
    QString encoding; // CSV: "UTF-8" or "GB18030"
    QChar delimiter;  // CSV: ',', ';' or '\t'
};

// "A", "B", ... "AA": a column's letters, from its 0-based index.
QString columnName(int column);

// The text encodings a CSV file may be read in, as the import dialog offers them.
QStringList csvEncodings();

// Reads an Excel 97-2003 (.xls), Excel (.xlsx) or CSV file, told apart by their contents. A CSV file's
// delimiter and encoding are detected unless an encoding is given. Throws FileError with a message that
// names the file: not a spreadsheet, damaged, a sheet that unpacks beyond SheetSizeLimit, mixed or wrong
// text encodings.
// With previewRows >= 0 an .xlsx sheet is read only as far as that many rows (a preview of a large file).
Spreadsheet readSpreadsheet(const QString& path, const QString& csvEncoding = QString(),
                            int previewRows = -1);

// The most bytes a sheet (or the shared strings, or a CSV file) may take once unpacked.
constexpr qint64 SheetSizeLimit = 200LL * 1024 * 1024;

// Excel's day number (1900 date system unless date1904) as a date, with the time of day when it has one.
QVariant excelDate(double serial, bool date1904 = false);
