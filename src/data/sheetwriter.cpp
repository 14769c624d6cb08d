/*
 * Exports rows to a spreadsheet file in one of three formats behind the common SheetWriter
 * interface. writeSheetFile() opens the writer for the format on a partial file, lets the caller's
 * function add the rows, finishes the writer and only then commits the file to its target. Errors
 * travel as FileError, reworded on the way out to name the target.
 */
#include "data/sheetwriter.h"

#include "data/csv.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/money.h"
#include "data/xlswriter.h"
#include "data/xlsxfile.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

namespace {
class XlsSheet : public SheetWriter {
public:
    XlsSheet(const QString& path, int rowCount) : m_writer(path, rowCount) { m_writer.begin(); }
    void addRow(const QVariantList& cells) override
    {
        QVariantList converted;
        converted.reserve(cells.size());
        // Money becomes a plain double for this writer; other values pass unchanged. The xlsx
        // writer below gets its cells unconverted.
        for (const QVariant& v : cells)
            converted << (v.metaType() == QMetaType::fromType<Money>() ? QVariant(v.value<Money>().toDouble())
                                                                       : v);
        m_writer.addRow(converted);
    }
    void finish() override { m_writer.finish(); }

private:
    XlsWriter m_writer;
};

class XlsxSheet : public SheetWriter {
public:
    XlsxSheet(const QString& path, const QVector<int>& widths) : m_writer(path)
    {
        m_writer.begin();
        m_writer.setColumnWidths(widths);
    }
    void addRow(const QVariantList& cells) override { m_writer.addRow(cells); }
    void finish() override { m_writer.finish(); }

private:
    XlsxWriter m_writer;
};

// UTF-8 with a byte order mark, so that spreadsheet programs do not take it for the local code page.
class CsvSheet : public SheetWriter {
public:
    explicit CsvSheet(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileError(QString::fromUtf8("无法创建文件 '%1'：%2").arg(path, m_file.errorString()));
        // Must come before any row: the mark counts only as the file's first three bytes.
        write("\xEF\xBB\xBF");
    }
    void addRow(const QVariantList& cells) override
    {
        QStringList fields;
        for (const QVariant& v : cells)
            fields << csvCell(v);
        write(csvLine(fields));
    }
    void finish() override
    {
        // QFile buffers, so a full disk may show only here; close() returns no result to check.
        if (!m_file.flush())
            fail();
        m_file.close();
    }

private:
    void write(const QByteArray& bytes)
    {
        // Catches both an error (-1) and a short write.
        if (m_file.write(bytes) != bytes.size())
            fail();
    }
    [[noreturn]] void fail()
    {
        throw FileError(
            QString::fromUtf8("无法写入文件 '%1'：%2").arg(m_file.fileName(), m_file.errorString()));
    }
    QFile m_file;
};
} // namespace

// Only Xls uses rowCount and only Xlsx uses widths; the other formats ignore them.
std::unique_ptr<SheetWriter> SheetWriter::open(const QString& path, Format format, int rowCount,
                                               const QVector<int>& widths)
{
    switch (format) {
    case Xlsx:
        return std::make_unique<XlsxSheet>(path, widths);
    case Csv:
        return std::make_unique<CsvSheet>(path);
    case Xls:
        break;
    }
    return std::make_unique<XlsSheet>(path, rowCount);
}

// Goes by the ending alone, in any case: "a.XLSX" gives Xlsx, while "a.txt" or a name without an
// ending gives Xls.
SheetWriter::Format sheetFormatOf(const QString& path)
{
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return SheetWriter::Xlsx;
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return SheetWriter::Csv;
    return SheetWriter::Xls;
}

void writeSheetFile(const QString& path, SheetWriter::Format format, int rowCount, const QVector<int>& widths,
                    const std::function<void(SheetWriter&)>& rows)
{
    // Written beside the target and renamed over it only when complete: a failed export keeps the old file.
    OutputFile out(path, QStringLiteral("导出文件"));
    // The writer lives inside this block, so it is destroyed before commit() below. A FileError
    // from the caller's rows function is reworded too; other exceptions pass through as they are,
    // and either way commit() is skipped.
    try {
        auto writer = SheetWriter::open(out.partialPath(), format, rowCount, widths);
        rows(*writer);
        writer->finish();
    } catch (const FileError& e) {
        // The writers name the file they write; the operator knows only the target.
        throw FileError(QString(e.message()).replace(out.partialPath(), path));
    }
    out.commit();
}
