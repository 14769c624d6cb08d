#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

// Writes rows to a file in one of the formats the exports offer, streamed row by row.
// Cells as the writers take them; Money stays exact in every format (a number in Excel, its general
// text in CSV).
class SheetWriter {
public:
    enum Format { Xls, Xlsx, Csv };
    // rowCount: every row that will be added (the .xls writer lays out its sheets in advance);
    // widths: column widths in screen pixels (.xlsx only). Creates/truncates the file: throws FileError.
    static std::unique_ptr<SheetWriter> open(const QString& path, Format format, int rowCount,
                                             const QVector<int>& widths = {});
    virtual ~SheetWriter() = default;
    virtual void addRow(const QVariantList& cells) = 0;
    // Completes the file; throws FileError.
    virtual void finish() = 0;
};

// The format of a file name's extension (.xls, .xlsx, .csv; case ignored), Xls for any other.
SheetWriter::Format sheetFormatOf(const QString& path);

// Writes the file through an OutputFile (data/files.h): rows adds the rows to a partial file beside path,
// which replaces path only once complete; on any error path is left as it was and FileError names it.
void writeSheetFile(const QString& path, SheetWriter::Format format, int rowCount, const QVector<int>& widths,
                    const std::function<void(SheetWriter&)>& rows);
