#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

#include <cstdint>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Writes rows into one sheet of an Excel workbook (.xlsx) through libxlsxwriter, streaming each row to
// disk so that memory does not grow with the number of rows (up to the 1,048,576 rows of a sheet).
//
// Cells: null or invalid → empty; QString → text (at most 32767 characters, the limit of a cell);
// Money → number shown with two decimals, all four kept; other numbers → number; QDate / QDateTime →
// date cell; bool → boolean.
class XlsxWriter {
public:
    explicit XlsxWriter(const QString& path);
    ~XlsxWriter(); // an unfinished workbook is discarded, its file left as begin() made it
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Creates/truncates the file; throws FileError naming it when it cannot.
    void begin();
    // Column widths in screen pixels, left to right; before the first row.
    void setColumnWidths(const QVector<int>& pixels);
    void addRow(const QVariantList& cells);
    // Writes the workbook and closes the file; throws FileError.
    void finish();

private:
    void writeCell(int col, const QVariant& value);
    void writeText(uint32_t row, uint16_t col, const QString& text);
    void check(int error);

    QString m_path;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_format* m_moneyFormat = nullptr;
    lxw_format* m_dateTimeFormat = nullptr;
    int m_row = 0;
};
