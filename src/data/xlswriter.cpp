#include "data/xlswriter.h"

#include "data/errors.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxSheetRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kMaxLabelChars = 255;
constexpr int kMaxCellChars = 32767;
constexpr int kMaxRecordData = 8224; // longer record data goes on in CONTINUE records
constexpr int kBufferSize = 1 << 18;

// Compound file layout: 512-byte sectors, the header occupies the first 512 bytes of the file.
constexpr qint64 kSectorSize = 512;
constexpr qint64 kHeaderSize = 512;
// Streams shorter than this would have to live in the mini stream; padding avoids one.
constexpr qint64 kMinStreamSize = 4096;
constexpr quint32 kHeaderDifatSlots = 109;
constexpr quint32 kEntriesPerSector = kSectorSize / 4;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

// BIFF8 record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kDate1904 = 0x0022;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kBoolErr = 0x0205;

// Cell XF indexes: 0-14 are the style XFs every workbook carries.
constexpr quint16 kGeneralXf = 15;
constexpr quint16 kDateXf = 16;
constexpr quint16 kDateTimeXf = 17;
constexpr quint16 kDateFormat = 164; // first index free for custom number formats
constexpr quint16 kDateTimeFormat = 165;

constexpr quint8 kErrorNum = 0x24; // #NUM!

const QDate kExcelEpoch(1899, 12, 30);

inline char* put8(char* p, quint8 v)
{
    *p = char(v);
    return p + 1;
}

inline char* put16(char* p, quint16 v)
{
    qToLittleEndian(v, p);
    return p + 2;
}

inline char* put32(char* p, quint32 v)
{
    qToLittleEndian(v, p);
    return p + 4;
}

inline char* putDouble(char* p, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, p);
    return p + 8;
}

// Little-endian builder for the few small records outside the cell table.
class Bytes {
public:
    Bytes& u8(quint8 v) { return raw(&v, 1); }
    Bytes& u16(quint16 v)
    {
        char b[2];
        put16(b, v);
        return raw(b, 2);
    }
    Bytes& u32(quint32 v)
    {
        char b[4];
        put32(b, v);
        return raw(b, 4);
    }
    Bytes& raw(const void* data, int size)
    {
        m_data.append(static_cast<const char*>(data), size);
        return *this;
    }
    Bytes& zeros(int count)
    {
        m_data.append(count, '\0');
        return *this;
    }
    // Latin-1 text as the compressed form of an XLUnicodeString body.
    Bytes& latin1(const char* text) { return raw(text, int(std::strlen(text))); }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

int sheetCountFor(int rowCount)
{
    if (rowCount <= kMaxSheetRows)
        return 1;
    // Further sheets give one row to the repeated title.
    const qint64 rest = qint64(rowCount) - kMaxSheetRows;
    return 1 + int((rest + kMaxSheetRows - 2) / (kMaxSheetRows - 1));
}

QByteArray fontRecord()
{
    Bytes b;
    b.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0); // 10 pt, regular, auto colour
    b.u8(5).u8(0).latin1("Arial");
    return b.data();
}

QByteArray formatRecord(quint16 index, const char* code)
{
    Bytes b;
    b.u16(index).u16(quint16(std::strlen(code))).u8(0).latin1(code);
    return b.data();
}

QByteArray xfRecord(quint16 format, bool isStyle, quint8 usedAttributes)
{
    Bytes b;
    b.u16(0).u16(format);
    // Locked; style XFs have no parent, cell XFs inherit from the Normal style (XF 0).
    b.u16(isStyle ? 0xFFF5 : 0x0001);
    b.u8(0x20).u8(0).u8(0).u8(usedAttributes); // bottom aligned
    b.u32(0).u32(0);                           // no borders
    b.u16(0x20C0);                             // default pattern colours (64, 65)
    return b.data();
}

// A text cut to what a cell holds, never between the two halves of a surrogate pair.
qsizetype cutLength(const QString& text, qsizetype limit)
{
    qsizetype length = std::min(text.size(), limit);
    if (length < text.size() && text.at(length - 1).isHighSurrogate())
        --length;
    return length;
}

// Whether the first length characters fit the one-byte (Latin-1) form of a BIFF8 string.
bool isLatin1(const char16_t* chars, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (chars[i] > 0xFF)
            return false;
    }
    return true;
}

char* putChars(char* p, const char16_t* chars, qsizetype length, bool compressed)
{
    if (compressed) {
        for (qsizetype i = 0; i < length; ++i)
            *p++ = char(chars[i]);
        return p;
    }
    qToLittleEndian<quint16>(chars, length, p);
    return p + 2 * length;
}

QByteArray bofRecord(quint16 substreamType)
{
    Bytes b;
    b.u16(0x0600).u16(substreamType).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
    return b.data();
}

} // namespace

XlsWriter::XlsWriter(const QString& path, int rowCount)
    : m_path(path), m_file(path), m_rowCount(std::max(rowCount, 0)), m_sheetCount(sheetCountFor(rowCount))
{
}

XlsWriter::~XlsWriter()
{
    discardSheetData();
    if (m_file.isOpen())
        m_file.close();
}

void XlsWriter::begin()
{
    m_buffer.resize(kBufferSize);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError(QString::fromUtf8("无法创建文件 '%1'：%2").arg(m_path, m_file.errorString()));
    // The real header goes in last, so an unfinished file is never mistaken for a workbook.
    const QByteArray placeholder(kHeaderSize, '\0');
    QString reason;
    if (m_file.write(placeholder) != kHeaderSize) {
        reason = m_file.errorString();
    } else {
        try {
            openSheetData();
        } catch (const FileError& e) {
            reason = e.message();
        }
    }
    if (!reason.isEmpty()) {
        m_file.close();
        if (QFileInfo(m_path).isFile()) // never remove a device such as /dev/full
            m_file.remove();
        throw FileError(QString::fromUtf8("无法创建文件 '%1'：%2").arg(m_path, reason));
    }
    startSheet();
}

// Next to the workbook, as that is where the space is needed anyway; else in the temporary directory.
void XlsWriter::openSheetData()
{
    const QFileInfo target(m_path);
    QString reason;
    for (const QString& dir : {target.isFile() ? target.absolutePath() : QString(), QDir::tempPath()}) {
        if (dir.isEmpty())
            continue;
        auto file = std::make_unique<QTemporaryFile>(dir + "/." + target.fileName() + ".XXXXXX");
        if (file->open()) {
            m_sheetData = std::move(file);
            m_out = m_sheetData.get();
            m_outBase = 0;
            m_flushed = 0;
            return;
        }
        reason = file->errorString();
    }
    throw FileError(reason);
}

void XlsWriter::discardSheetData()
{
    if (!m_sheetData)
        return;
    if (m_out == m_sheetData.get())
        m_out = nullptr;
    m_sheetData.reset(); // QTemporaryFile removes its file
}

void XlsWriter::addRow(const QVariantList& cells)
{
    if (!m_file.isOpen() || !m_sheetData || m_finished)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：文件没有打开。").arg(m_path));
    if (m_sheetRow == kMaxSheetRows) {
        if (m_sheet + 1 >= m_sheetCount)
            throw FileError(QString::fromUtf8("无法写入文件 '%1'：写入的行数超过预定的 %2 行。")
                                .arg(m_path)
                                .arg(m_rowCount));
        endSheet();
        startSheet();
        if (m_hasTitle)
            writeRow(m_title);
    }
    if (!m_hasTitle) {
        m_title = cells;
        m_hasTitle = true;
    }
    writeRow(cells);
}

void XlsWriter::finish()
{
    if (!m_file.isOpen() || !m_sheetData || m_finished)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：文件没有打开。").arg(m_path));
    endSheet();
    // Sheets announced but not reached still exist in the sheet list; give them their title row.
    while (m_sheet + 1 < m_sheetCount) {
        startSheet();
        if (m_hasTitle)
            writeRow(m_title);
        endSheet();
    }
    flushBuffer();

    // From here on the buffer holds the workbook stream, which starts after the compound file header.
    m_out = &m_file;
    m_outBase = kHeaderSize;
    m_flushed = 0; // m_file is positioned right after the header placeholder
    writeGlobals();
    copySheetData();
    discardSheetData();

    const qint64 streamSize = std::max(streamPos(), kMinStreamSize);
    writeZeros(streamSize - streamPos());
    writeZeros((kSectorSize - streamSize % kSectorSize) % kSectorSize);
    flushBuffer();
    writeContainer(streamSize);
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        throwWriteError(m_file);
    m_finished = true;
}

void XlsWriter::writeGlobals()
{
    writeRecord(kBof, bofRecord(0x0005));
    writeRecord(kCodePage, Bytes().u16(1200).data()); // strings are UTF-16
    // Window position and size, scroll bars and tabs shown, first sheet active.
    writeRecord(kWindow1,
                Bytes().u16(0).u16(0).u16(16000).u16(9000).u16(0x0038).u16(0).u16(0).u16(1).u16(600).data());
    writeRecord(kDate1904, Bytes().u16(0).data());
    // Font index 4 does not exist in BIFF, so five records give fonts 0-3 and 5.
    const QByteArray font = fontRecord();
    for (int i = 0; i < 5; ++i)
        writeRecord(kFont, font);
    writeRecord(kFormat, formatRecord(kDateFormat, "yyyy-mm-dd"));
    writeRecord(kFormat, formatRecord(kDateTimeFormat, "yyyy-mm-dd hh:mm:ss"));
    writeRecord(kXf, xfRecord(0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        writeRecord(kXf, xfRecord(0, true, 0xF4));
    writeRecord(kXf, xfRecord(0, false, 0x00));
    writeRecord(kXf, xfRecord(kDateFormat, false, 0x04)); // number format differs from the style
    writeRecord(kXf, xfRecord(kDateTimeFormat, false, 0x04));
    writeRecord(kStyle, Bytes().u16(0x8000).u8(0).u8(0xFF).data()); // built-in "Normal" on XF 0
    QVector<qint64> boundSheets; // where each sheet's stream offset is to be patched in
    for (int i = 0; i < m_sheetCount; ++i) {
        const QByteArray name = QByteArray("Sheet") + QByteArray::number(i + 1);
        boundSheets.append(streamPos() + 4);
        Bytes b;
        b.u32(0).u8(0).u8(0).u8(quint8(name.size())).u8(0).raw(name.constData(), int(name.size()));
        writeRecord(kBoundSheet, b.data());
    }
    writeSharedStrings();
    writeRecord(kEof, {});
    // The sheets follow the globals in the order they were written.
    const qint64 globalsSize = streamPos();
    for (int i = 0; i < m_sheetCount; ++i)
        patch(boundSheets.at(i), Bytes().u32(quint32(globalsSize + m_sheetOffsets.at(i))).data());
}

// SST and EXTSST. A string that does not fit the record goes on in a CONTINUE record, which repeats its
// option byte; its header and its characters are never split, surrogate pairs included.
void XlsWriter::writeSharedStrings()
{
    if (m_sharedStrings.isEmpty())
        return;
    const int count = int(m_sharedStrings.size());
    // EXTSST lists the start of every bucketSize-th string; at most 128 buckets keep it in one record.
    const int bucketSize = std::max(8, (count + 127) / 128);
    Bytes extSst;
    extSst.u16(quint16(bucketSize));

    QByteArray body(kMaxRecordData, '\0');
    char* const start = body.data();
    char* p = start;
    quint16 type = kSst;
    auto room = [&] { return int(kMaxRecordData - (p - start)); };
    auto endRecord = [&] {
        writeRecord(type, QByteArray::fromRawData(start, int(p - start)));
        type = kContinue;
        p = start;
    };

    p = put32(p, m_sharedStringRefs);
    p = put32(p, quint32(count));
    for (int i = 0; i < count; ++i) {
        const QString& text = m_sharedStrings.at(i);
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype length = text.size();
        const bool compressed = isLatin1(chars, length);
        const int unit = compressed ? 1 : 2;
        const int firstChar = text.at(0).isHighSurrogate() ? 2 : 1;
        if (room() < 3 + firstChar * unit)
            endRecord();
        if (i % bucketSize == 0) {
            const qint64 offset = 4 + (p - start); // within the record, counting its header
            extSst.u32(quint32(streamPos() + offset)).u16(quint16(offset)).u16(0);
        }
        p = put16(p, quint16(length));
        p = put8(p, compressed ? 0x00 : 0x01);
        for (qsizetype done = 0;;) {
            qsizetype chunk = std::min<qsizetype>(room() / unit, length - done);
            if (chunk > 1 && done + chunk < length && text.at(done + chunk - 1).isHighSurrogate())
                --chunk;
            p = putChars(p, chars + done, chunk, compressed);
            done += chunk;
            if (done == length)
                break;
            endRecord();
            p = put8(p, compressed ? 0x00 : 0x01);
        }
    }
    endRecord();
    writeRecord(kExtSst, extSst.data());
}

// Appends the sheet data behind the globals, through the same buffer.
void XlsWriter::copySheetData()
{
    flushBuffer();
    if (!m_sheetData->seek(0))
        throwWriteError(*m_sheetData);
    for (;;) {
        const qint64 got = m_sheetData->read(m_buffer.data(), m_buffer.size());
        if (got < 0)
            throwWriteError(*m_sheetData);
        if (got == 0)
            break;
        m_bufferUsed = int(got);
        flushBuffer();
    }
}

void XlsWriter::startSheet()
{
    ++m_sheet;
    m_sheetOffsets.append(streamPos());
    writeRecord(kBof, bofRecord(0x0010));
    m_dimensionsOffset = streamPos() + 4;
    writeRecord(kDimensions, QByteArray(14, '\0')); // filled in by endSheet()
    m_sheetRow = 0;
    m_firstRow = 0;
    m_lastRow = -1;
    m_firstCol = 0;
    m_lastCol = -1;
}

void XlsWriter::endSheet()
{
    Bytes dims;
    if (m_lastRow >= 0)
        dims.u32(quint32(m_firstRow))
            .u32(quint32(m_lastRow + 1))
            .u16(quint16(m_firstCol))
            .u16(quint16(m_lastCol + 1));
    else
        dims.zeros(12);
    dims.u16(0);
    patch(m_dimensionsOffset, dims.data());
    // Grid, headers, zeros and outline symbols shown; the first sheet is the selected, active one.
    const quint16 options = m_sheet == 0 ? 0x06B6 : 0x00B6;
    writeRecord(kWindow2, Bytes().u16(options).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0).data());
    writeRecord(kEof, {});
}

void XlsWriter::writeRow(const QVariantList& cells)
{
    if (cells.size() > kMaxColumns)
        throw FileError(QString::fromUtf8("无法写入文件 '%1'：一行有 %2 个单元格，一张工作表最多 %3 列。")
                            .arg(m_path)
                            .arg(cells.size())
                            .arg(kMaxColumns));
    for (int col = 0; col < cells.size(); ++col)
        writeCell(quint16(col), cells.at(col));
    ++m_sheetRow;
}

void XlsWriter::writeCell(quint16 col, const QVariant& value)
{
    const int rowBefore = m_lastRow;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (text.isEmpty())
            return;
        writeText(col, text);
        break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            writeNumber(col, number, kGeneralXf);
        else
            writeBoolErr(col, kErrorNum, true); // no cell value can hold NaN or infinity
        break;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return;
        writeNumber(col, double(kExcelEpoch.daysTo(date)), kDateXf);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return;
        const double days = double(kExcelEpoch.daysTo(dateTime.date()));
        writeNumber(col, days + dateTime.time().msecsSinceStartOfDay() / 86400000.0, kDateTimeXf);
        break;
    }
    case QMetaType::Bool:
        writeBoolErr(col, value.toBool() ? 1 : 0, false);
        break;
    default: {
        if (value.isNull())
            return;
        const QString text = value.toString();
        if (text.isEmpty())
            return;
        writeText(col, text);
        break;
    }
    }
    if (rowBefore < 0) {
        m_firstRow = m_sheetRow;
        m_firstCol = col;
        m_lastCol = col;
    } else {
        m_firstCol = std::min<int>(m_firstCol, col);
        m_lastCol = std::max<int>(m_lastCol, col);
    }
    m_lastRow = m_sheetRow;
}

void XlsWriter::writeNumber(quint16 col, double value, quint16 xf)
{
    // Integers of 30 bits fit an RK record exactly, which is smaller than NUMBER.
    constexpr double kRkMin = -536870912.0, kRkMax = 536870911.0;
    if (value >= kRkMin && value <= kRkMax && value == std::floor(value)) {
        const qint32 integer = qint32(value);
        char* p = reserve(14);
        p = put16(p, kRk);
        p = put16(p, 10);
        p = put16(p, quint16(m_sheetRow));
        p = put16(p, col);
        p = put16(p, xf);
        put32(p, (quint32(integer) << 2) | 0x2);
        m_bufferUsed += 14;
        return;
    }
    char* p = reserve(18);
    p = put16(p, kNumber);
    p = put16(p, 14);
    p = put16(p, quint16(m_sheetRow));
    p = put16(p, col);
    p = put16(p, xf);
    putDouble(p, value);
    m_bufferUsed += 18;
}

void XlsWriter::writeText(quint16 col, const QString& text)
{
    if (text.size() <= kMaxLabelChars)
        writeLabel(col, text);
    else
        writeLabelSst(col, text);
}

void XlsWriter::writeLabel(quint16 col, const QString& text)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    const bool compressed = isLatin1(chars, length);
    const int bodySize = 9 + int(compressed ? length : 2 * length);
    char* p = reserve(4 + bodySize);
    p = put16(p, kLabel);
    p = put16(p, quint16(bodySize));
    p = put16(p, quint16(m_sheetRow));
    p = put16(p, col);
    p = put16(p, kGeneralXf);
    p = put16(p, quint16(length));
    p = put8(p, compressed ? 0x00 : 0x01);
    putChars(p, chars, length, compressed);
    m_bufferUsed += 4 + bodySize;
}

void XlsWriter::writeLabelSst(quint16 col, const QString& text)
{
    const qsizetype length = cutLength(text, kMaxCellChars);
    const QString stored = length < text.size() ? text.left(length) : text;
    auto it = m_sharedStringIndex.constFind(stored);
    if (it == m_sharedStringIndex.constEnd()) {
        it = m_sharedStringIndex.insert(stored, quint32(m_sharedStrings.size()));
        m_sharedStrings.append(stored);
    }
    ++m_sharedStringRefs;
    char* p = reserve(14);
    p = put16(p, kLabelSst);
    p = put16(p, 10);
    p = put16(p, quint16(m_sheetRow));
    p = put16(p, col);
    p = put16(p, kGeneralXf);
    put32(p, it.value());
    m_bufferUsed += 14;
}

void XlsWriter::writeBoolErr(quint16 col, quint8 value, bool isError)
{
    char* p = reserve(12);
    p = put16(p, kBoolErr);
    p = put16(p, 8);
    p = put16(p, quint16(m_sheetRow));
    p = put16(p, col);
    p = put16(p, kGeneralXf);
    p = put8(p, value);
    put8(p, isError ? 1 : 0);
    m_bufferUsed += 12;
}

void XlsWriter::writeRecord(quint16 type, const QByteArray& body)
{
    char* p = reserve(4 + int(body.size()));
    p = put16(p, type);
    p = put16(p, quint16(body.size()));
    if (!body.isEmpty())
        std::memcpy(p, body.constData(), size_t(body.size()));
    m_bufferUsed += 4 + int(body.size());
}

char* XlsWriter::reserve(int bytes)
{
    if (m_bufferUsed + bytes > m_buffer.size())
        flushBuffer();
    return m_buffer.data() + m_bufferUsed;
}

void XlsWriter::patch(qint64 streamOffset, const QByteArray& bytes)
{
    if (streamOffset >= m_flushed) {
        std::memcpy(m_buffer.data() + (streamOffset - m_flushed), bytes.constData(), size_t(bytes.size()));
        return;
    }
    flushBuffer();
    if (!m_out->seek(m_outBase + streamOffset))
        throwWriteError(*m_out);
    writeFile(bytes.constData(), bytes.size());
    if (!m_out->seek(m_outBase + m_flushed))
        throwWriteError(*m_out);
}

void XlsWriter::writeZeros(qint64 count)
{
    while (count > 0) {
        const int chunk = int(std::min<qint64>(count, kBufferSize));
        char* p = reserve(chunk);
        std::memset(p, 0, size_t(chunk));
        m_bufferUsed += chunk;
        count -= chunk;
    }
}

void XlsWriter::flushBuffer()
{
    if (m_bufferUsed == 0)
        return;
    writeFile(m_buffer.constData(), m_bufferUsed);
    m_flushed += m_bufferUsed;
    m_bufferUsed = 0;
}

void XlsWriter::writeFile(const char* data, qint64 size)
{
    if (m_out->write(data, size) != size)
        throwWriteError(*m_out);
}

// Appends the directory, FAT and DIFAT sectors after the workbook stream and writes the real header.
void XlsWriter::writeContainer(qint64 streamSize)
{
    const quint32 streamSectors = quint32((streamSize + kSectorSize - 1) / kSectorSize);
    const quint32 dirSector = streamSectors;
    // The FAT must also map its own sectors and the DIFAT sectors, so iterate to a fixed point.
    quint32 fatSectors = 0, difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 fat = (total + kEntriesPerSector - 1) / kEntriesPerSector;
        const quint32 difat = fat > kHeaderDifatSlots ? (fat - kHeaderDifatSlots + kEntriesPerSector - 2) /
                                                            (kEntriesPerSector - 1)
                                                      : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    QByteArray sector(kSectorSize, '\0');

    // Directory: the root storage and the "Workbook" stream; the other two slots are unused.
    auto entry = [](char* p, const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        std::memset(p, 0, 128);
        if (!name.isEmpty()) {
            qToLittleEndian<quint16>(name.utf16(), name.size(), p);
            put16(p + 64, quint16(2 * (name.size() + 1)));
        }
        put8(p + 66, type);
        put8(p + 67, 1); // black
        put32(p + 68, kNoStream);
        put32(p + 72, kNoStream);
        put32(p + 76, child);
        put32(p + 116, start);
        put32(p + 120, size);
    };
    entry(sector.data(), QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    entry(sector.data() + 128, QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(streamSize));
    entry(sector.data() + 256, QString(), 0, kNoStream, 0, 0);
    entry(sector.data() + 384, QString(), 0, kNoStream, 0, 0);
    writeFile(sector.constData(), kSectorSize);

    const quint32 totalSectors = firstDifat + difatSectors;
    for (quint32 s = 0; s < fatSectors; ++s) {
        char* p = sector.data();
        for (quint32 i = s * kEntriesPerSector; i < (s + 1) * kEntriesPerSector; ++i) {
            quint32 next = kFreeSect;
            if (i + 1 < streamSectors)
                next = i + 1;
            else if (i + 1 == streamSectors || i == dirSector)
                next = kEndOfChain;
            else if (i >= firstFat && i < firstDifat)
                next = kFatSect;
            else if (i >= firstDifat && i < totalSectors)
                next = kDifSect;
            p = put32(p, next);
        }
        writeFile(sector.constData(), kSectorSize);
    }

    // DIFAT sectors list the FAT sectors beyond the 109 in the header, chained through their last slot.
    for (quint32 d = 0; d < difatSectors; ++d) {
        char* p = sector.data();
        for (quint32 i = 0; i < kEntriesPerSector - 1; ++i) {
            const quint32 fat = kHeaderDifatSlots + d * (kEntriesPerSector - 1) + i;
            p = put32(p, fat < fatSectors ? firstFat + fat : kFreeSect);
        }
        put32(p, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
        writeFile(sector.constData(), kSectorSize);
    }

    Bytes header;
    header.raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8).zeros(16);
    header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).zeros(6);
    header.u32(0).u32(fatSectors).u32(dirSector).u32(0).u32(quint32(kMinStreamSize));
    header.u32(kEndOfChain).u32(0); // no mini FAT
    header.u32(difatSectors ? firstDifat : kEndOfChain).u32(difatSectors);
    for (quint32 i = 0; i < kHeaderDifatSlots; ++i)
        header.u32(i < fatSectors ? firstFat + i : kFreeSect);
    if (!m_file.seek(0))
        throwWriteError(m_file);
    writeFile(header.data().constData(), header.data().size());
}

// A failed write ends the workbook: later calls find it closed, and the sheet data is removed at once.
void XlsWriter::throwWriteError(const QFileDevice& device)
{
    const QString message = QString::fromUtf8("无法写入文件 '%1'：%2").arg(m_path, device.errorString());
    discardSheetData();
    m_file.close();
    throw FileError(message);
}
