#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

// Streams rows into an Excel 97-2003 workbook (BIFF8 inside an OLE2 compound file) with memory that does
// not depend on the number of rows. Rows beyond the 65536 a worksheet holds continue on further sheets
// ("Sheet2", ...), each starting with a copy of the first row added.
//
// Cells: null or invalid → empty; QString → text (at most 255 characters, as a BIFF8 LABEL allows);
// numbers → number; QDate / QDateTime → date-formatted number; bool → boolean.
class XlsWriter {
public:
    // rowCount: the total number of rows that will be added (title row, data rows and footer row included),
    // known in advance so the sheets can be laid out while streaming.
    XlsWriter(const QString& path, int rowCount);
    ~XlsWriter(); // closes the file if finish() was not reached (leaves what was written)
    XlsWriter(const XlsWriter&) = delete;
    XlsWriter& operator=(const XlsWriter&) = delete;

    void begin();                           // creates/truncates the file; throws FileError when it cannot
    void addRow(const QVariantList& cells); // one worksheet row, cells left to right
    void finish();                          // completes the workbook and closes the file; throws FileError

private:
    void writeGlobals();
    void startSheet();
    void endSheet();
    void writeRow(const QVariantList& cells);
    void writeCell(quint16 col, const QVariant& value);
    void writeNumber(quint16 col, double value, quint16 xf);
    void writeLabel(quint16 col, const QString& text);
    void writeBoolErr(quint16 col, quint8 value, bool isError);
    void writeRecord(quint16 type, const QByteArray& body);
    char* reserve(int bytes);
    void patch(qint64 streamOffset, const QByteArray& bytes);
    void writeZeros(qint64 count);
    void flushBuffer();
    void writeFile(const char* data, qint64 size);
    void writeContainer(qint64 streamSize);
    [[noreturn]] void throwWriteError() const;

    qint64 streamPos() const { return m_flushed + m_bufferUsed; }

    QString m_path;
    QFile m_file;
    int m_rowCount;
    int m_sheetCount;
    bool m_finished = false;

    QByteArray m_buffer; // fixed-size write buffer for the workbook stream
    int m_bufferUsed = 0;
    qint64 m_flushed = 0; // workbook stream bytes already in the file

    QVector<qint64> m_boundSheetOffsets; // where each sheet's stream offset is to be patched in
    int m_sheet = -1;
    int m_sheetRow = 0; // rows used on the current sheet
    qint64 m_dimensionsOffset = 0;
    int m_firstRow = 0, m_lastRow = -1, m_firstCol = 0, m_lastCol = -1; // cell extent of the current sheet

    bool m_hasTitle = false;
    QVariantList m_title;
};
