/*
 * Writes rows of variants into a single-sheet xlsx workbook through libxlsxwriter. begin() has to
 * come first, since it creates the workbook, sheet and formats that the other methods use;
 * addRow() then fills the sheet from top to bottom, picking a cell type for each value, and
 * finish() has the library assemble the file. Library error codes become FileError exceptions,
 * through check() while the workbook is being filled.
 */
#include "data/xlsxfile.h"

#include "data/errors.h"
#include "data/money.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>

#include <xlsxwriter.h>

namespace {
constexpr int MaxCellText = 32767;

// One calendar conversion for the three parts (QDate::year(), month() and day() each make one).
lxw_datetime datetimeOf(const QDate& date, const QTime& time = QTime(0, 0))
{
    // Milliseconds travel as a fraction of the seconds: 5 s and 250 ms give 5.25.
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    return {y, m, d, time.hour(), time.minute(), time.second() + time.msec() / 1000.0};
}
} // namespace

XlsxWriter::XlsxWriter(const QString& path) : m_path(path) {}

// Frees a workbook that finish() never took over, without saving it, so the empty file created by
// begin() stays on disk.
XlsxWriter::~XlsxWriter()
{
    if (m_book)
        lxw_workbook_free(m_book);
}

void XlsxWriter::begin()
{
    // The library opens the file only when the workbook is closed; create it now so that a name that
    // cannot be written is reported at once, with the platform's reason, as for the other formats.
    QFile probe(m_path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QString::fromUtf8("无法创建文件 '%1'：%2").arg(m_path, probe.errorString()));
    probe.close();

    const QByteArray name = QFile::encodeName(m_path);
    QByteArray tmp = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    // In this mode the library keeps only the current row in memory and writes earlier ones to a
    // temporary file in tmpdir, so rows must be added in ascending order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    m_book = workbook_new_opt(name.constData(), &options);
    if (!m_book)
        throw FileError(QString::fromUtf8("无法创建文件 '%1'：内存不足。").arg(m_path));
    m_sheet = workbook_add_worksheet(m_book, nullptr);
    m_dateFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateFormat, "yyyy-mm-dd");
    m_dateTimeFormat = workbook_add_format(m_book);
    format_set_num_format(m_dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    m_moneyFormat = workbook_add_format(m_book);
    format_set_num_format(m_moneyFormat, "0.00");
}

void XlsxWriter::setColumnWidths(const QVector<int>& pixels)
{
    // A negative width is raised to 0 first, because the unsigned cast would turn -1 into
    // 4294967295.
    for (int c = 0; c < pixels.size(); ++c)
        check(worksheet_set_column_pixels(m_sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(qMax(0, pixels[c])),
                                          nullptr));
}

void XlsxWriter::addRow(const QVariantList& cells)
{
    if (!m_sheet)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：文件没有打开。").arg(m_path));
    // m_row is a zero-based index, so the last row accepted is LXW_ROW_MAX - 1.
    if (m_row >= LXW_ROW_MAX)
        throw FileError(
            QString::fromUtf8("无法写入文件 '%1'：超过一个工作表的 %2 行。").arg(m_path).arg(LXW_ROW_MAX));
    for (int c = 0; c < cells.size(); ++c)
        writeCell(c, cells[c]);
    // Advances only after the whole row succeeded; an exception from a cell leaves m_row
    // unchanged.
    ++m_row;
}

void XlsxWriter::writeCell(int col, const QVariant& value)
{
    // No cell is written, but the column still counts, so later values keep their positions.
    if (value.isNull())
        return;
    const lxw_row_t row = lxw_row_t(m_row);
    const lxw_col_t c = lxw_col_t(col);
    const QMetaType type = value.metaType();
    // Tested ahead of the switch because a custom type gets its id at run time and cannot be a
    // case label.
    if (type == QMetaType::fromType<Money>()) {
        check(worksheet_write_number(m_sheet, row, c, value.value<Money>().toDouble(), m_moneyFormat));
        return;
    }
    switch (type.id()) {
    case QMetaType::QDate: {
        lxw_datetime when = datetimeOf(value.toDate());
        check(worksheet_write_datetime(m_sheet, row, c, &when, m_dateFormat));
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        lxw_datetime when = datetimeOf(t.date(), t.time());
        check(worksheet_write_datetime(m_sheet, row, c, &when, m_dateTimeFormat));
        break;
    }
    // Without its own case a bool would convert to double below and be stored as 1 or 0.
    case QMetaType::Bool:
        check(worksheet_write_boolean(m_sheet, row, c, value.toBool(), nullptr));
        break;
    // Strings never reach the numeric conversion, so "00123" stays text and keeps its zeros.
    case QMetaType::QString:
    case QMetaType::QByteArray:
        writeText(row, c, value.toString());
        break;
    // Whatever converts to double becomes a number, the rest falls back to its text form.
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            check(worksheet_write_number(m_sheet, row, c, number, nullptr));
        else
            writeText(row, c, value.toString());
    }
    }
}

void XlsxWriter::writeText(uint32_t row, uint16_t col, const QString& text)
{
    if (text.isEmpty())
        return;
    // Longer text is cut, as the library would reject it with an error: of 40000 characters the
    // first 32767 are kept.
    const QByteArray utf8 = text.left(MaxCellText).toUtf8();
    check(worksheet_write_string(m_sheet, row, col, utf8.constData(), nullptr));
}

void XlsxWriter::finish()
{
    if (!m_book)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：文件没有打开。").arg(m_path));
    lxw_workbook* book = m_book;
    // Cleared before closing, so the destructor cannot free the workbook again and a later
    // addRow() or finish() throws.
    m_book = nullptr; // closing frees the workbook whatever the outcome
    m_sheet = nullptr;
    // The library prints its own English diagnostics to standard error; the FileError below says it in
    // Chinese, so they go nowhere while the file is closed.
    FILE* quiet = std::fopen("/dev/null", "w");
    FILE* const saved = stderr;
    if (quiet)
        stderr = quiet;
    const lxw_error error = workbook_close(book);
    // Restored before quiet is closed, so stderr never refers to a closed stream.
    stderr = saved;
    if (quiet)
        std::fclose(quiet);
    if (error != LXW_NO_ERROR)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：写入 Excel 文件时出错（%2）")
                            .arg(m_path, QString::fromUtf8(lxw_strerror(error))));
}

void XlsxWriter::check(int error)
{
    if (error != LXW_NO_ERROR)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：写入 Excel 文件时出错（%2）")
                            .arg(m_path, QString::fromUtf8(lxw_strerror(lxw_error(error)))));
}
