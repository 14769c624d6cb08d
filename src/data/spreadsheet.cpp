#include "data/spreadsheet.h"

#include "data/errors.h"
#include "data/files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

[[noreturn]] void damaged(const QString& path, const QString& reason)
{
    throw FileError(QString::fromUtf8("文件 '%1' 已损坏，无法读取：%2").arg(fileName(path), reason));
}

[[noreturn]] void tooLarge(const QString& path)
{
    throw FileError(QString::fromUtf8("文件 '%1' 的工作表解压后超过 %2 MB，不予读取。")
                        .arg(fileName(path))
                        .arg(SheetSizeLimit / (1024 * 1024)));
}

// Puts the cell into its row, growing the sheet as needed.
void setCell(Sheet& sheet, int row, int col, const QVariant& value)
{
    if (sheet.rows.size() <= row)
        sheet.rows.resize(row + 1);
    QVariantList& cells = sheet.rows[row];
    while (cells.size() <= col)
        cells.append(QVariant());
    cells[col] = value;
}

// ---------------------------------------------------------------- .xls through FreeXL

Spreadsheet readXls(const QString& path)
{
    const void* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), &handle);
    std::unique_ptr<const void, void (*)(const void*)> closer(handle, [](const void* h) {
        if (h)
            freexl_close(h);
    });
    if (rc != FREEXL_OK)
        damaged(path, QString::fromUtf8("不是可读的 Excel 97-2003 工作簿（错误 %1）。").arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN)
        throw FileError(QString::fromUtf8("文件 '%1' 有密码保护，请先在电子表格程序中取消密码。").arg(fileName(path)));
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        damaged(path, QString::fromUtf8("读不出工作表。"));
    Spreadsheet book;
    book.format = Spreadsheet::Xls;
    for (unsigned int s = 0; s < sheets; ++s) {
        Sheet sheet;
        const char* sheetName = nullptr;
        if (freexl_get_worksheet_name(handle, quint16(s), &sheetName) == FREEXL_OK && sheetName)
            sheet.name = QString::fromUtf8(sheetName);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, quint16(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            damaged(path, QString::fromUtf8("读不出工作表 %1。").arg(s + 1));
        sheet.rows.resize(int(rows));
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    damaged(path, QString::fromUtf8("读不出第 %1 行。").arg(r + 1));
                QVariant value;
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    value = double(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    value = cell.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME:
                    value = QString::fromUtf8(cell.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                    value = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
                    break;
                case FREEXL_CELL_DATETIME: {
                    const QDateTime t = QDateTime::fromString(QString::fromLatin1(cell.value.text_value),
                                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    value = t.time() == QTime(0, 0) ? QVariant(t.date()) : QVariant(t);
                    break;
                }
                default:
                    break;
                }
                if (value.isValid())
                    setCell(sheet, int(r), c, value);
            }
        }
        sheet.rowCount = int(sheet.rows.size());
        book.sheets.append(sheet);
    }
    return book;
}

// ---------------------------------------------------------------- .xls formula and boolean cells

// FreeXL leaves out formula cells and boolean cells. Their values are in the workbook stream as the
// spreadsheet program last computed them: this walks the stream's records for them (never evaluating a
// formula) and fills them into the sheets FreeXL read.
class CompoundFile {
public:
    explicit CompoundFile(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    // The named stream's bytes; empty when the file has none or its structure does not hold together.
    QByteArray stream(const QStringList& names)
    {
        if (m_bytes.size() < 512)
            return {};
        const int shift = u16(0x1E);
        if (shift != 9 && shift != 12)
            return {};
        m_sector = 1 << shift;
        if (!readFat())
            return {};
        const QByteArray directory = chain(u32(0x30), m_fat, m_sector, [this](quint32 s) { return sector(s); });
        QByteArray miniStream;
        for (int off = 0; off + 128 <= directory.size(); off += 128) {
            const char* e = directory.constData() + off;
            const int nameBytes = qMin(64, int(quint8(e[64]) | quint8(e[65]) << 8));
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), qMax(0, nameBytes / 2 - 1));
            const int type = quint8(e[66]);
            const quint32 start = le32(e + 116);
            const quint32 size = le32(e + 120);
            if (type == 5) {
                miniStream = chain(start, m_fat, m_sector, [this](quint32 s) { return sector(s); }).left(size);
            } else if (type == 2 && names.contains(name)) {
                if (size >= u32(0x38))
                    return chain(start, m_fat, m_sector, [this](quint32 s) { return sector(s); }).left(size);
                QVector<quint32> miniFat;
                const QByteArray mf = chain(u32(0x3C), m_fat, m_sector, [this](quint32 s) { return sector(s); });
                for (int i = 0; i + 4 <= mf.size(); i += 4)
                    miniFat << le32(mf.constData() + i);
                return chain(start, miniFat, 64, [&miniStream](quint32 s) { return miniStream.mid(qsizetype(s) * 64, 64); })
                    .left(size);
            }
        }
        return {};
    }

private:
    static quint32 le32(const char* p)
    {
        return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
               quint32(quint8(p[3])) << 24;
    }
    quint32 u32(int offset) const { return le32(m_bytes.constData() + offset); }
    int u16(int offset) const { return quint8(m_bytes[offset]) | quint8(m_bytes[offset + 1]) << 8; }
    QByteArray sector(quint32 s) const
    {
        const qint64 at = qint64(s + 1) * m_sector;
        return at + m_sector <= m_bytes.size() ? m_bytes.mid(at, m_sector) : QByteArray();
    }
    bool readFat()
    {
        QVector<quint32> difat;
        for (int i = 0; i < 109; ++i)
            difat << u32(0x4C + 4 * i);
        quint32 next = u32(0x44);
        for (quint32 n = u32(0x48); n > 0 && next < 0xFFFFFFFA; --n) {
            const QByteArray s = sector(next);
            if (s.isEmpty())
                return false;
            for (int i = 0; i + 4 < s.size(); i += 4)
                difat << le32(s.constData() + i);
            next = le32(s.constData() + s.size() - 4);
        }
        for (quint32 f : difat) {
            if (f >= 0xFFFFFFFA)
                continue;
            const QByteArray s = sector(f);
            if (s.isEmpty())
                return false;
            for (int i = 0; i + 4 <= s.size(); i += 4)
                m_fat << le32(s.constData() + i);
        }
        return !m_fat.isEmpty();
    }
    template <class Read>
    static QByteArray chain(quint32 start, const QVector<quint32>& fat, int size, Read read)
    {
        QByteArray out;
        for (int steps = 0; start < quint32(fat.size()) && steps <= fat.size(); ++steps) {
            const QByteArray part = read(start);
            if (part.size() != size)
                break;
            out += part;
            start = fat[start];
        }
        return out;
    }

    QByteArray m_bytes;
    int m_sector = 512;
    QVector<quint32> m_fat;
};

void addXlsFormulaValues(const QByteArray& bytes, Spreadsheet& book)
{
    const QByteArray stream = CompoundFile(bytes).stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    const auto u16 = [&stream](qsizetype at) { return int(quint8(stream[at]) | quint8(stream[at + 1]) << 8); };
    // The worksheets' positions, from the globals' BOUNDSHEET records, in the order FreeXL numbers them.
    QVector<qsizetype> sheets;
    qsizetype pos = 0;
    while (pos + 4 <= stream.size()) {
        const int type = u16(pos), size = u16(pos + 2);
        if (pos + 4 + size > stream.size())
            return;
        if (type == 0x0085 && size >= 6 && quint8(stream[pos + 4 + 5]) == 0)
            sheets << qsizetype(quint32(u16(pos + 4)) | quint32(u16(pos + 6)) << 16);
        pos += 4 + size;
        if (type == 0x000A)
            break;
    }
    static const char* const errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    const auto errorText = [](int code) {
        const int codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
        for (int i = 0; i < 7; ++i)
            if (codes[i] == code)
                return QString::fromLatin1(errors[i]);
        return QStringLiteral("#ERROR");
    };
    for (int s = 0; s < sheets.size() && s < book.sheets.size(); ++s) {
        Sheet& sheet = book.sheets[s];
        int pendingRow = -1, pendingCol = -1; // a string formula's value follows in a STRING record
        for (pos = sheets[s]; pos + 4 <= stream.size();) {
            const int type = u16(pos), size = u16(pos + 2);
            const qsizetype data = pos + 4;
            if (data + size > stream.size())
                break;
            pos = data + size;
            if (type == 0x000A)
                break;
            if ((type == 0x0006 && size >= 20) || (type == 0x0205 && size >= 8)) {
                const int row = u16(data), col = u16(data + 2);
                if (row >= MaxRows || col >= MaxColumns)
                    continue;
                QVariant value;
                pendingRow = -1;
                const bool special = type == 0x0205 || (u16(data + 12) == 0xFFFF);
                const int kind = type == 0x0205 ? (stream[data + 7] ? 2 : 1) : quint8(stream[data + 6]);
                const int byte = quint8(stream[data + (type == 0x0205 ? 6 : 8)]);
                if (!special) {
                    double number;
                    std::memcpy(&number, stream.constData() + data + 6, 8);
                    value = number;
                } else if (kind == 0) {
                    pendingRow = row;
                    pendingCol = col;
                } else if (kind == 1) {
                    value = byte != 0;
                } else if (kind == 2) {
                    value = errorText(byte);
                }
                if (value.isValid() && !sheet.rows.value(row).value(col).isValid())
                    setCell(sheet, row, col, value);
            } else if (type == 0x0207 && pendingRow >= 0 && size >= 3) {
                const int chars = u16(data);
                const bool wide = stream[data + 2] & 1;
                const QByteArray raw = stream.mid(data + 3, wide ? 2 * chars : chars);
                const QString text = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()),
                                                               raw.size() / 2)
                                          : QString::fromLatin1(raw);
                if (!sheet.rows.value(pendingRow).value(pendingCol).isValid())
                    setCell(sheet, pendingRow, pendingCol, text);
                pendingRow = -1;
            }
        }
    }
}

// ---------------------------------------------------------------- .xlsx through libzip and Qt's XML reader

class XlsxPackage {
public:
    explicit XlsxPackage(const QString& path) : m_path(path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString reason = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            damaged(path, reason);
        }
    }
    ~XlsxPackage() { zip_discard(m_zip); }
    XlsxPackage(const XlsxPackage&) = delete;
    XlsxPackage& operator=(const XlsxPackage&) = delete;

    bool has(const QString& name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    // The entry's bytes, at most SheetSizeLimit of them whatever the entry claims; empty when missing.
    QByteArray read(const QString& name) const
    {
        zip_file_t* file = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (!file)
            return QByteArray();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, name.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > zip_uint64_t(SheetSizeLimit)) {
            zip_fclose(file);
            tooLarge(m_path);
        }
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                const QString reason = QString::fromUtf8(zip_file_strerror(file));
                zip_fclose(file);
                damaged(m_path, reason);
            }
            if (n == 0)
                break;
            if (bytes.size() + n > SheetSizeLimit) {
                zip_fclose(file);
                tooLarge(m_path);
            }
            bytes.append(chunk, int(n));
        }
        zip_fclose(file);
        return bytes;
    }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// "AB12" → column 27 (0-based); -1 when the reference has no letters.
int columnOf(QStringView ref)
{
    int col = 0;
    int i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > MaxColumns)
            return MaxColumns;
    }
    return i == 0 ? -1 : col - 1;
}

// Whether a number format shows a date: the built-in date formats, or a code with day, month, year or
// time parts outside quoted and bracketed text.
bool isDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (quoted) {
            quoted = ch != u'"';
            continue;
        }
        if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const int end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; [Red], [$-804]: not a date part.
            if (!inside.isEmpty() && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
                return true;
            if (end < 0)
                break;
            i = end;
        } else if (ch == u';') {
            break; // the first section decides
        } else {
            const QChar l = ch.toLower();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's' || ch == u'年' || ch == u'月' ||
                ch == u'日')
                return true;
        }
    }
    return false;
}

void checkXml(const QXmlStreamReader& xml, const QString& path, const QString& part)
{
    if (xml.hasError())
        damaged(path, QStringLiteral("%1: %2").arg(part, xml.errorString()));
}

// The text of a shared or inline string item: its <t> texts, phonetic runs left out.
QString stringItem(QXmlStreamReader& xml)
{
    const QString item = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == item)
                break;
        }
    }
    return text;
}

// A relationship target as a package part name: relative to xl/ unless it starts with "/".
QString partName(const QString& base, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QStringLiteral(".."))
            parts.removeLast();
        else if (p != QStringLiteral("."))
            parts << p;
    }
    return parts.join(u'/');
}

Spreadsheet readXlsx(const QString& path, int previewRows)
{
    XlsxPackage zip(path);
    // The workbook part: named by the package's relationships, "xl/workbook.xml" by convention.
    QString workbook = QStringLiteral("xl/workbook.xml");
    {
        QXmlStreamReader xml(zip.read(QStringLiteral("_rels/.rels")));
        while (xml.readNextStartElement() || !xml.atEnd()) {
            if (xml.isStartElement() && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
                workbook = partName(QString(), xml.attributes().value(QLatin1String("Target")).toString());
            else if (xml.isStartElement() && xml.name() != u"Relationships")
                xml.skipCurrentElement();
        }
    }
    if (!zip.has(workbook))
        throw FileError(QString::fromUtf8("文件 '%1' 不是 Excel 工作簿（缺少 %2）。").arg(fileName(path), workbook));
    const QString folder = workbook.section(u'/', 0, -2);

    QHash<QString, QString> targets; // relationship id → part
    QString sharedStringsPart = folder + QStringLiteral("/sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("/styles.xml");
    {
        const QString rels = folder + QStringLiteral("/_rels/") + workbook.section(u'/', -1) + QStringLiteral(".rels");
        QXmlStreamReader xml(zip.read(rels));
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != u"Relationship")
                continue;
            const QString target = partName(folder, xml.attributes().value(QLatin1String("Target")).toString());
            const QStringView type = xml.attributes().value(QLatin1String("Type"));
            targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), target);
            if (type.endsWith(u"/sharedStrings"))
                sharedStringsPart = target;
            else if (type.endsWith(u"/styles"))
                stylesPart = target;
        }
        checkXml(xml, path, rels);
    }

    struct SheetEntry {
        QString name;
        QString part;
    };
    QVector<SheetEntry> entries;
    bool date1904 = false;
    {
        QXmlStreamReader xml(zip.read(workbook));
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbookPr") {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                QString id;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == u"id")
                        id = a.value().toString();
                entries.append({xml.attributes().value(QLatin1String("name")).toString(), targets.value(id)});
            }
        }
        checkXml(xml, path, workbook);
    }

    QVector<QString> shared;
    if (zip.has(sharedStringsPart)) {
        QXmlStreamReader xml(zip.read(sharedStringsPart));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                shared.append(stringItem(xml));
        }
        checkXml(xml, path, sharedStringsPart);
    }

    QVector<bool> dateStyle; // by cell style index
    if (zip.has(stylesPart)) {
        QHash<int, QString> codes;
        QXmlStreamReader xml(zip.read(stylesPart));
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"numFmt") {
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.isStartElement() && xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            } else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                dateStyle.append(isDateFormat(id, codes.value(id)));
            }
        }
        checkXml(xml, path, stylesPart);
    }

    Spreadsheet book;
    book.format = Spreadsheet::Xlsx;
    for (const SheetEntry& entry : entries) {
        if (!zip.has(entry.part))
            damaged(path, QString::fromUtf8("缺少工作表 %1。").arg(entry.name));
        Sheet sheet;
        sheet.name = entry.name;
        QXmlStreamReader xml(zip.read(entry.part));
        int row = -1;
        int col = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"dimension") {
                // "A1:N50002": the last row the sheet uses.
                const QStringView ref = xml.attributes().value(QLatin1String("ref"));
                const QStringView last = ref.mid(ref.indexOf(u':') + 1);
                int digits = 0;
                while (digits < last.size() && !last[last.size() - 1 - digits].isLetter())
                    ++digits;
                sheet.rowCount = last.right(digits).toInt();
            } else if (xml.name() == u"row") {
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
                if (row < 0 || row >= MaxRows)
                    damaged(path, QString::fromUtf8("行号 %1 无效。").arg(r.toString()));
                if (previewRows >= 0 && row >= previewRows) {
                    sheet.complete = false;
                    break;
                }
                if (sheet.rows.size() <= row)
                    sheet.rows.resize(row + 1);
                col = -1;
            } else if (xml.name() == u"c" && row >= 0) {
                const QXmlStreamAttributes attrs = xml.attributes();
                const int c = columnOf(attrs.value(QLatin1String("r")));
                col = c >= 0 ? c : col + 1;
                if (col >= MaxColumns)
                    damaged(path, QString::fromUtf8("第 %1 行的列号无效。").arg(row + 1));
                const QString type = attrs.value(QLatin1String("t")).toString();
                const int style = attrs.value(QLatin1String("s")).toInt();
                QString v;
                bool hasValue = false;
                QString inlineText;
                bool hasInline = false;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isEndElement() && xml.name() == u"c")
                        break;
                    if (!xml.isStartElement())
                        continue;
                    if (xml.name() == u"v") {
                        v = xml.readElementText();
                        hasValue = true;
                    } else if (xml.name() == u"is") {
                        inlineText = stringItem(xml);
                        hasInline = true;
                    } else {
                        xml.skipCurrentElement(); // <f>: the formula is never evaluated
                    }
                }
                QVariant value;
                if (type == u"inlineStr") {
                    if (hasInline)
                        value = inlineText;
                } else if (!hasValue) {
                    // a formula without a cached value, or an empty styled cell
                } else if (type == u"s") {
                    bool ok = false;
                    const int index = v.toInt(&ok);
                    if (!ok || index < 0 || index >= shared.size())
                        damaged(path, QString::fromUtf8("第 %1 行引用了不存在的共享字符串。").arg(row + 1));
                    value = shared[index];
                } else if (type == u"str" || type == u"e") {
                    value = v;
                } else if (type == u"b") {
                    value = v.trimmed() == QStringLiteral("1") || v.trimmed() == QStringLiteral("true");
                } else if (type == u"d") {
                    const QDateTime t = QDateTime::fromString(v, Qt::ISODate);
                    value = !t.isValid() ? QVariant(v) : t.time() == QTime(0, 0) ? QVariant(t.date()) : QVariant(t);
                } else {
                    bool ok = false;
                    const double number = v.toDouble(&ok);
                    if (!ok)
                        damaged(path, QString::fromUtf8("第 %1 行有无效的数字“%2”。").arg(row + 1).arg(v.left(40)));
                    value = style >= 0 && style < dateStyle.size() && dateStyle[style] ? excelDate(number, date1904)
                                                                                       : QVariant(number);
                }
                if (value.isValid())
                    setCell(sheet, row, col, value);
            } else if (xml.name() != u"worksheet" && xml.name() != u"sheetData") {
                xml.skipCurrentElement();
            }
        }
        if (sheet.complete) {
            checkXml(xml, path, entry.part);
            sheet.rowCount = int(sheet.rows.size());
        }
        book.sheets.append(sheet);
    }
    if (book.sheets.isEmpty())
        damaged(path, QString::fromUtf8("没有工作表。"));
    return book;
}

// ---------------------------------------------------------------- CSV

// Splits the records: quoted fields may hold delimiters, quotes ("") and line breaks.
QVector<QVariantList> parseCsv(const QString& text, QChar delimiter)
{
    QVector<QVariantList> rows;
    QVariantList row;
    QString field;
    bool quoted = false;
    bool any = false; // the current record has a field begun
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == u'"' && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (ch == delimiter) {
            row << (field.isEmpty() ? QVariant() : QVariant(field));
            field.clear();
            any = true;
        } else if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            if (any || !field.isEmpty())
                row << (field.isEmpty() ? QVariant() : QVariant(field));
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else {
            field += ch;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << (field.isEmpty() ? QVariant() : QVariant(field));
        rows << row;
    }
    return rows;
}

// The delimiter that occurs most often outside quotes in the first lines; a comma when none does.
QChar detectDelimiter(const QString& text)
{
    const QChar candidates[] = {u',', u';', u'\t'};
    int counts[3] = {0, 0, 0};
    bool quoted = false;
    int lines = 0;
    for (int i = 0; i < text.size() && lines < 50; ++i) {
        const QChar ch = text[i];
        if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && ch == u'\n')
            ++lines;
        else if (!quoted)
            for (int k = 0; k < 3; ++k)
                if (ch == candidates[k])
                    ++counts[k];
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

// Whether the bytes are text in the encoding ("UTF-8", "GB18030"), and the text.
bool decodes(const QByteArray& bytes, const QString& encoding, QString* text = nullptr)
{
    QStringDecoder decoder(encoding.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    const QString t = decoder(bytes);
    if (decoder.hasError() || !decoder.isValid())
        return false;
    if (text)
        *text = t;
    return true;
}

// Calls line(number, bytes) for each line (1-based) until it returns false.
template <class F> void forEachLine(const QByteArray& bytes, F line)
{
    int number = 1;
    for (int start = 0; start < bytes.size(); ++number) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = int(bytes.size());
        if (!line(number, bytes.mid(start, end - start)))
            return;
        start = end + 1;
    }
}

Spreadsheet readCsv(const QString& path, QByteArray bytes, const QString& forced)
{
    Spreadsheet book;
    book.format = Spreadsheet::Csv;
    bool bom = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        bom = true;
    }
    QString encoding = forced;
    if (encoding.isEmpty()) {
        if (bom || decodes(bytes, QStringLiteral("UTF-8"))) {
            encoding = QStringLiteral("UTF-8");
        } else {
            // Not UTF-8 as a whole: GB18030, unless some lines are UTF-8 with Chinese and others are not.
            int utf8Line = 0;
            int otherLine = 0;
            forEachLine(bytes, [&](int number, const QByteArray& piece) {
                const bool ascii = std::all_of(piece.begin(), piece.end(), [](char ch) { return uchar(ch) < 0x80; });
                if (!ascii) {
                    int& first = decodes(piece, QStringLiteral("UTF-8")) ? utf8Line : otherLine;
                    if (!first)
                        first = number;
                }
                return !(utf8Line && otherLine);
            });
            if (utf8Line && otherLine)
                throw FileError(QString::fromUtf8("文件 '%1' 混有不同的文字编码：第 %2 行是 UTF-8，第 %3 行不是。"
                                                  "请在电子表格程序中以一种编码重新保存。")
                                    .arg(fileName(path))
                                    .arg(utf8Line)
                                    .arg(otherLine));
            encoding = QStringLiteral("GB18030");
        }
    }
    QString text;
    if (!decodes(bytes, encoding, &text)) {
        int badLine = 1;
        forEachLine(bytes, [&](int number, const QByteArray& piece) {
            badLine = number;
            return decodes(piece, encoding);
        });
        throw FileError(QString::fromUtf8("文件 '%1' 的第 %2 行不是 %3 编码的文字。")
                            .arg(fileName(path))
                            .arg(badLine)
                            .arg(encoding));
    }
    book.encoding = encoding;
    book.delimiter = detectDelimiter(text);
    Sheet sheet;
    sheet.name = QFileInfo(path).completeBaseName();
    sheet.rows = parseCsv(text, book.delimiter);
    sheet.rowCount = int(sheet.rows.size());
    book.sheets.append(sheet);
    return book;
}
} // namespace

QStringList csvEncodings()
{
    return {QStringLiteral("UTF-8"), QStringLiteral("GB18030")};
}

QVariant excelDate(double serial, bool date1904)
{
    double days = std::floor(serial);
    const double fraction = serial - days;
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else {
        // Day 60 is the 29 February 1900 that Excel counts and the calendar does not.
        date = days < 61 ? QDate(1899, 12, 31).addDays(qint64(days)) : QDate(1899, 12, 30).addDays(qint64(days));
    }
    const qint64 ms = qint64(std::llround(fraction * 86400000.0));
    if (ms == 0)
        return date;
    if (ms >= 86400000)
        return date.addDays(1);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

Spreadsheet readSpreadsheet(const QString& path, const QString& csvEncoding, int previewRows)
{
    // Read once, regular files only and at most the limit: a pipe or a device never blocks the reader.
    const QByteArray bytes = readUserFile(path, SheetSizeLimit, QStringLiteral("文件"));
    const QByteArray head = bytes.left(8);
    if (head.startsWith("PK\x03\x04"))
        return readXlsx(path, previewRows);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        Spreadsheet book = readXls(path);
        addXlsFormulaValues(bytes, book);
        return book;
    }
    // Text has no NUL bytes: anything else is some other kind of file, and so is a workbook's extension on
    // text (a web page saved as .xls) or on nothing at all.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (bytes.isEmpty() || bytes.contains('\0') || bytes.trimmed().isEmpty() || suffix == u"xls" || suffix == u"xlsx")
        throw FileError(QString::fromUtf8("文件 '%1' 不是电子表格（Excel 97-2003 .xls、Excel .xlsx 或 CSV）。")
                            .arg(fileName(path)));
    return readCsv(path, bytes, csvEncoding);
}
