#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <memory>

class QTemporaryFile;

// Streams rows into an Excel 97-2003 workbook (BIFF8 inside an OLE2 compound file) with memory that does
// not depend on the number of rows. Rows beyond the 65536 a worksheet holds continue on further sheets
// ("Sheet2", ...), each starting with a copy of the first row added.
//
// Cells: null or invalid → empty; QString → text (at most 32767 characters, the limit of a cell);
// numbers → number; QDate / QDateTime → date-formatted number; bool → boolean.
//
// Texts over 255 characters must live in the shared string table, which precedes the sheets in the file.
// So the sheets are streamed to a temporary file and copied behind the workbook globals by finish();
// only those long texts (each once) are kept in memory.
class XlsWriter {
public:
    // rowCount: the total number of rows that will be added (title row, data rows and footer row included),
    // known in advance so the sheets can be laid out while streaming.
    XlsWriter(const QString& path, int rowCount);
    ~XlsWriter(); // closes an unfinished file as it is, and removes the temporary sheet data
    XlsWriter(const XlsWriter&) = delete;
    XlsWriter& operator=(const XlsWriter&) = delete;

    void begin();                           // creates/truncates the file; throws FileError when it cannot
    void addRow(const QVariantList& cells); // one worksheet row, cells left to right
    void finish();                          // completes the workbook and closes the file; throws FileError

private:
    void openSheetData();
    void writeGlobals();
    void writeSharedStrings();
    void copySheetData();
    void startSheet();
    void endSheet();
    void writeRow(const QVariantList& cells);
    void writeCell(quint16 col, const QVariant& value);
    void writeNumber(quint16 col, double value, quint16 xf);
    void writeText(quint16 col, const QString& text);
    void writeLabel(quint16 col, const QString& text);
    void writeLabelSst(quint16 col, const QString& text);
    void writeBoolErr(quint16 col, quint8 value, bool isError);
    void writeRecord(quint16 type, const QByteArray& body);
    char* reserve(int bytes);
    void patch(qint64 streamOffset, const QByteArray& bytes);
    void writeZeros(qint64 count);
    void flushBuffer();
    void writeFile(const char* data, qint64 size);
    void writeContainer(qint64 streamSize);
    [[noreturn]] void throwWriteError(const QFileDevice& device);
    void discardSheetData();

    qint64 streamPos() const { return m_flushed + m_bufferUsed; }

    QString m_path;
    QFile m_file;
    int m_rowCount;
    int m_sheetCount;
    bool m_finished = false;

    // The sheets go to m_sheetData while rows are added; finish() then writes the workbook stream to m_file.
    std::unique_ptr<QTemporaryFile> m_sheetData;
    QFileDevice* m_out = nullptr; // where the buffer is flushed to
    qint64 m_outBase = 0;         // file offset of stream position 0 in m_out

    QByteArray m_buffer; // fixed-size write buffer for the stream being written
    int m_bufferUsed = 0;
    qint64 m_flushed = 0; // stream bytes already in m_out

    QVector<qint64> m_sheetOffsets; // where each sheet starts in the sheet data
    int m_sheet = -1;
    int m_sheetRow = 0; // rows used on the current sheet
    qint64 m_dimensionsOffset = 0;
    int m_firstRow = 0, m_lastRow = -1, m_firstCol = 0, m_lastCol = -1; // cell extent of the current sheet

    QVector<QString> m_sharedStrings;            // texts over 255 characters, in table order
    QHash<QString, quint32> m_sharedStringIndex; // shares the strings' data with m_sharedStrings
    quint32 m_sharedStringRefs = 0;              // cells referring to the table

    bool m_hasTitle = false;
    QVariantList m_title;
};
