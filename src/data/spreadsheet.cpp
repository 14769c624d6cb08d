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

// The most cells a sheet may hold, the empty ones before a cell included: a few hundred bytes of XML can
// name the last column of a million rows.
constexpr qint64 MaxCells = 5000000;
struct TooManyCells {};

// Puts the cell into its row, growing the sheet as needed.
void setCell(Sheet& sheet, int row, int col, const QVariant& value)
{
    if (sheet.rows.size() <= row)
        sheet.rows.resize(row + 1);
    QVariantList& cells = sheet.rows[row];
    if (cells.size() <= col) {
        sheet.cellCount += col + 1 - cells.size();
        if (sheet.cellCount > MaxCells)
            throw TooManyCells();
        cells.resize(col + 1);
    }
    cells[col] = value;
}

// "AB12" → column 27 (0-based); -1 when the reference has no letters.
int columnOf(QStringView ref)
{
    int col = 0;
    int i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        // Letters are digits from 1 to 26 without a zero, so "AB" gives 1 * 26 + 2 = 28, and the
        // return takes one off.
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // Leaves early, so a long run of letters cannot overflow the int. "XFD" is exactly 16384
        // and passes as column 16383; anything beyond returns MaxColumns, which the caller
        // refuses.
        if (col > MaxColumns)
            return MaxColumns;
    }
    return i == 0 ? -1 : col - 1;
}

// Whether a number format shows a date: the built-in date formats, or a code with day, month, year or
// time parts outside quoted and bracketed text.
bool isDateFormat(int id, const QString& code)
{
    // These formats are known by number and need no code in the file; 27 to 36 and 50 to 58 are
    // the East Asian ones.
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
            // The character after a backslash is shown as it is, after an underscore it gives a
            // width and after an asterisk it fills the cell. It is skipped, so "0\d" does not
            // count as a date.
            ++i;
        } else if (ch == u'[') {
            const int end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; [Red], [$-804]: not a date part.
            if (!inside.isEmpty() && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
                return true;
            if (end < 0)
                break;
            // Goes on behind the bracket, so the letters of a colour or locale are not taken for
            // date parts.
            i = end;
        } else if (ch == u';') {
            break; // the first section decides
        } else {
            // One such letter is enough: "yyyy-mm-dd" is settled at its first y, while "#,##0.00"
            // runs to the end and is no date.
            const QChar l = ch.toLower();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's' || ch == u'年' || ch == u'月' ||
                ch == u'日')
                return true;
        }
    }
    return false;
}

// The text of a shared or inline string item: its <t> texts, phonetic runs left out.
QString stringItem(QXmlStreamReader& xml)
{
    // Kept so that one function serves both <si> and <is>. It returns with the reader on that
    // element's end, where the caller's loop can go on.
    const QString item = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // <rPh> holds the reading of East Asian characters in a <t> of its own. Formatted text
            // is split into runs whose <t> texts are joined: "ab" and "c" give "abc".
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
        if (p == QStringLiteral("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != QStringLiteral("."))
            parts << p;
    }
    return parts.join(u'/');
}

// ---------------------------------------------------------------- .xlsx through libzip and Qt's XML reader

// libzip's reason in words for the operator (its own English text after it).
QString zipReason(int code, const QString& text)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QString::fromUtf8("不是 zip 压缩文件（%1）").arg(text);
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return QString::fromUtf8("压缩方式不受支持（%1）").arg(text);
    case ZIP_ER_CRC:
        return QString::fromUtf8("压缩数据的校验和不对（%1）").arg(text);
    default:
        return QString::fromUtf8("压缩数据已损坏（%1）").arg(text);
    }
}

// One part of the package, unpacked as the XML reader asks for it: never more than SheetSizeLimit bytes
// whatever the entry claims, so a sheet of any size takes only the reader's buffer.
class ZipEntry : public QIODevice {
public:
    ZipEntry(zip_file_t* file, const QString& path) : m_file(file), m_path(path)
    {
        open(QIODevice::ReadOnly);
    }
    ~ZipEntry() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }
    // Called after the XML reader stopped: a damaged or oversized entry is refused, not read as cut short.
    void check() const
    {
        if (m_tooLarge)
            tooLarge(m_path);
        if (!m_error.isEmpty())
            damaged(m_path, m_error);
    }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        if (m_tooLarge || !m_error.isEmpty())
            return -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(size));
        if (n < 0) {
            const zip_error_t* e = zip_file_get_error(m_file);
            m_error = zipReason(zip_error_code_zip(e), QString::fromUtf8(zip_file_strerror(m_file)));
            return -1;
        }
        m_read += n;
        if (m_read > SheetSizeLimit) {
            m_tooLarge = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    QString m_path;
    qint64 m_read = 0;
    bool m_tooLarge = false;
    QString m_error;
};

// The package, read from the bytes by its central directory (as other spreadsheet programs do): local
// headers that disagree with it do not matter while the data reads.
class XlsxPackage {
public:
    XlsxPackage(const QString& path, const QByteArray& bytes) : m_path(path)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        m_zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (!m_zip) {
            const QString reason =
                zipReason(zip_error_code_zip(&error), QString::fromUtf8(zip_error_strerror(&error)));
            zip_error_fini(&error);
            if (source)
                zip_source_free(source);
            damaged(path, reason);
        }
        zip_error_fini(&error);
    }
    ~XlsxPackage() { zip_discard(m_zip); }
    XlsxPackage(const XlsxPackage&) = delete;
    XlsxPackage& operator=(const XlsxPackage&) = delete;

    bool has(const QString& name) const
    {
        return !name.isEmpty() && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
    }

    // The part to read from, or nullptr when the package has none of that name (or cannot unpack it).
    std::unique_ptr<ZipEntry> open(const QString& name) const
    {
        if (!has(name))
            return nullptr;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, name.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > zip_uint64_t(SheetSizeLimit))
            tooLarge(m_path);
        zip_file_t* file = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (!file)
            damaged(m_path, zipReason(zip_error_code_zip(zip_get_error(m_zip)),
                                      QString::fromUtf8(zip_strerror(m_zip))));
        return std::make_unique<ZipEntry>(file, m_path);
    }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// Reads a part through the XML reader: each start element goes to element; the part's damage is refused.
// A missing part reads as empty.
template <class F> void readPart(const XlsxPackage& zip, const QString& path, const QString& part, F element)
{
    const std::unique_ptr<ZipEntry> entry = zip.open(part);
    if (!entry)
        return;
    QXmlStreamReader xml(entry.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && !element(xml))
            return;
    }
    entry->check();
    if (xml.hasError())
        damaged(path, QString::fromUtf8("%1 的 XML 有错误（%2）").arg(part, xml.errorString()));
}

Spreadsheet readXlsx(const QString& path, const QByteArray& bytes, int previewRows)
{
    XlsxPackage zip(path, bytes);
    // The workbook part: named by the package's relationships, "xl/workbook.xml" by convention.
    QString workbook = QStringLiteral("xl/workbook.xml");
    readPart(zip, path, QStringLiteral("_rels/.rels"), [&](QXmlStreamReader& xml) {
        if (xml.name() == u"Relationship" &&
            xml.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
            workbook = partName(QString(), xml.attributes().value(QLatin1String("Target")).toString());
        return true;
    });
    if (!zip.has(workbook))
        throw FileError(
            QString::fromUtf8("文件 '%1' 不是 Excel 工作簿（缺少 %2）。").arg(fileName(path), workbook));
    const QString folder = workbook.section(u'/', 0, -2);

    // Without the workbook's relationship part the parts have their conventional names.
    QHash<QString, QString> targets; // relationship id → part
    QString sharedStringsPart = folder + QStringLiteral("/sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("/styles.xml");
    readPart(zip, path,
             folder + QStringLiteral("/_rels/") + workbook.section(u'/', -1) + QStringLiteral(".rels"),
             [&](QXmlStreamReader& xml) {
                 if (xml.name() != u"Relationship")
                     return true;
                 const QString target =
                     partName(folder, xml.attributes().value(QLatin1String("Target")).toString());
                 const QStringView type = xml.attributes().value(QLatin1String("Type"));
                 targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), target);
                 if (type.endsWith(u"/sharedStrings"))
                     sharedStringsPart = target;
                 else if (type.endsWith(u"/styles"))
                     stylesPart = target;
                 return true;
             });

    struct SheetEntry {
        QString name;
        QString part;
    };
    QVector<SheetEntry> entries;
    bool date1904 = false;
    readPart(zip, path, workbook, [&](QXmlStreamReader& xml) {
        if (xml.name() == u"workbookPr") {
            const QStringView v = xml.attributes().value(QLatin1String("date1904"));
            date1904 = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == u"id")
                    id = a.value().toString();
            const QString fallback =
                folder + QStringLiteral("/worksheets/sheet%1.xml").arg(entries.size() + 1);
            entries.append(
                {xml.attributes().value(QLatin1String("name")).toString(), targets.value(id, fallback)});
        }
        return true;
    });

    QVector<QString> shared;
    readPart(zip, path, sharedStringsPart, [&](QXmlStreamReader& xml) {
        if (xml.name() == u"si")
            shared.append(stringItem(xml));
        return true;
    });

    QVector<bool> dateStyle; // by cell style index
    {
        QHash<int, QString> codes;
        bool inCellXfs = false;
        readPart(zip, path, stylesPart, [&](QXmlStreamReader& xml) {
            // The formats of the cells' styles are the xf elements of cellXfs (those of cellStyleXfs are
            // the named styles'); each xf's children are skipped, so the next other element ends the list.
            if (xml.name() == u"numFmt") {
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == u"cellStyleXfs") {
                xml.skipCurrentElement();
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                dateStyle.append(isDateFormat(id, codes.value(id)));
                xml.skipCurrentElement();
            } else {
                inCellXfs = false;
            }
            return true;
        });
    }

    Spreadsheet book;
    book.format = Spreadsheet::Xlsx;
    for (const SheetEntry& entry : std::as_const(entries)) {
        if (!zip.has(entry.part))
            damaged(path, QString::fromUtf8("缺少工作表 %1。").arg(entry.name));
        Sheet sheet;
        sheet.name = entry.name;
        int row = -1;
        int col = -1;
        int lastRow = -1; // the last row with a value, also past a preview
        // Lists repeat their texts (a supplier, a unit, a place): each distinct text is held once.
        QSet<QString> texts;
        const auto once = [&texts](const QString& text) { return *texts.insert(text); };
        readPart(zip, path, entry.part, [&](QXmlStreamReader& xml) {
            if (xml.name() == u"row") {
                // The row before is complete: it gives back what its growth reserved.
                if (row >= 0 && row < sheet.rows.size())
                    sheet.rows[row].squeeze();
                const QStringView r = xml.attributes().value(QLatin1String("r"));
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
                if (row < 0 || row >= MaxRows)
                    damaged(path, QString::fromUtf8("行号 %1 无效。").arg(r.toString()));
                if (previewRows >= 0 && row >= previewRows)
                    sheet.complete = false;
                else if (sheet.rows.size() <= row)
                    sheet.rows.resize(row + 1);
                col = -1;
                return true;
            }
            if (xml.name() != u"c" || row < 0) {
                if (xml.name() != u"worksheet" && xml.name() != u"sheetData")
                    xml.skipCurrentElement();
                return true;
            }
            const QXmlStreamAttributes attrs = xml.attributes();
            const int c = columnOf(attrs.value(QLatin1String("r")));
            col = c >= 0 ? c : col + 1;
            if (col >= MaxColumns)
                damaged(path, QString::fromUtf8("第 %1 行的列号无效。").arg(row + 1));
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            QString v;
            QString inlineText;
            bool hasInline = false;
            bool formula = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c")
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == u"v") {
                    v = xml.readElementText();
                } else if (xml.name() == u"is") {
                    inlineText = stringItem(xml);
                    hasInline = true;
                } else {
                    formula = formula || xml.name() == u"f";
                    xml.skipCurrentElement(); // the formula is never evaluated
                }
            }
            if (!sheet.complete) {
                // Past the preview only the rows are counted.
                if (!v.isEmpty() || hasInline)
                    lastRow = row;
                return true;
            }
            QVariant value;
            if (type == u"inlineStr") {
                if (hasInline)
                    value = once(inlineText);
            } else if (v.isEmpty()) {
                // A formula that was never computed (as some writers leave it) is an empty cell, said on its
                // row.
                if (formula) {
                    QString& note = sheet.notes[row];
                    note += (note.isEmpty() ? QString() : QStringLiteral("；")) +
                            QString::fromUtf8("%1 列的公式没有计算结果，按空白读入").arg(columnName(col));
                }
            } else if (type == u"s") {
                // A string the table lacks reads as empty, as other spreadsheet programs read it.
                bool ok = false;
                const int index = v.toInt(&ok);
                if (ok && index >= 0 && index < shared.size())
                    value = shared[index];
            } else if (type == u"str" || type == u"e") {
                value = once(v);
            } else if (type == u"b") {
                value = v.trimmed() == QStringLiteral("1") || v.trimmed() == QStringLiteral("true");
            } else if (type == u"d") {
                const QDateTime t = QDateTime::fromString(v, Qt::ISODate);
                value = !t.isValid()              ? QVariant(v)
                        : t.time() == QTime(0, 0) ? QVariant(t.date())
                                                  : QVariant(t);
            } else {
                bool ok = false;
                const double number = v.toDouble(&ok);
                if (!ok)
                    damaged(path,
                            QString::fromUtf8("第 %1 行有无效的数字“%2”。").arg(row + 1).arg(v.left(40)));
                value = style >= 0 && style < dateStyle.size() && dateStyle[style]
                            ? excelDate(number, date1904)
                            : QVariant(number);
            }
            if (value.isValid()) {
                setCell(sheet, row, col, value);
                lastRow = row;
            }
            return true;
        });
        // Counted from the rows themselves: the optional dimension element is often missing or wrong.
        sheet.rowCount = sheet.complete ? int(sheet.rows.size()) : lastRow + 1;
        book.sheets.append(sheet);
    }
    if (book.sheets.isEmpty())
        damaged(path, QString::fromUtf8("没有工作表。"));
    return book;
}

// ---------------------------------------------------------------- the compound file of an .xls

// The streams of a compound file (the container of an Excel 97-2003 workbook). Every chain of sectors is
// followed at most as far as the file has sectors, and a sector is read only inside the file: a chain that
// loops or points past the end makes the file unsound, before FreeXL (which follows chains unbounded) sees
// it.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& bytes) : m_bytes(bytes) { m_sound = load(); }

    bool sound() const { return m_sound; }

    // The first stream with one of the names, letter case ignored; empty when there is none.
    QByteArray stream(const QStringList& names) const
    {
        for (const Entry& e : m_entries) {
            if (e.type != 2 || !names.contains(e.name, Qt::CaseInsensitive))
                continue;
            QByteArray data;
            if (e.size >= m_cutoff)
                chain(
                    e.start, m_fat, [this](quint32 s) { return sector(s); }, &data);
            else
                chain(
                    e.start, m_miniFat, [this](quint32 s) { return m_miniStream.mid(qsizetype(s) * 64, 64); },
                    &data);
            return data.left(qsizetype(e.size));
        }
        return {};
    }

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    static quint32 le32(const char* p)
    {
        return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
               quint32(quint8(p[3])) << 24;
    }
    quint32 u32(int offset) const { return le32(m_bytes.constData() + offset); }
    int u16(int offset) const { return quint8(m_bytes[offset]) | quint8(m_bytes[offset + 1]) << 8; }
    quint32 sectorCount() const { return quint32((m_bytes.size() - m_sector) / m_sector); }
    QByteArray sector(quint32 s) const
    {
        return s < sectorCount() ? m_bytes.mid(qint64(s + 1) * m_sector, m_sector) : QByteArray();
    }

    // Appends the chain's sectors to out; false when it loops, leaves the table or reads outside the file.
    // Appends the chain's sectors to out (when given) and gives their number; -1 when it loops, leaves the
    // table or the file, or enters a sector that claimed marks as another chain's. Marks its own in claimed.
    template <class Read>
    static qsizetype chain(quint32 start, const QVector<quint32>& table, Read read, QByteArray* out,
                           QVector<bool>& claimed)
    {
        qsizetype count = 0;
        // Any special value ends a chain (some writers end with a free mark); a short stream shows by its
        // size.
        for (quint32 s = start; s < 0xFFFFFFFA; s = table[s], ++count) {
            if (s >= quint32(table.size()) || s >= quint32(claimed.size()) || claimed[s])
                return -1;
            claimed[s] = true;
            const QByteArray part = read(s);
            if (part.isEmpty())
                return -1;
            if (out)
                *out += part;
        }
        return count;
    }
    template <class Read>
    static bool chain(quint32 start, const QVector<quint32>& table, Read read, QByteArray* out)
    {
        QVector<bool> seen(table.size(), false);
        return chain(start, table, read, out, seen) >= 0;
    }

    bool load()
    {
        if (m_bytes.size() < 1024)
            return false;
        const int shift = u16(0x1E);
        if ((shift != 9 && shift != 12) || u16(0x20) != 6)
            return false;
        m_sector = 1 << shift;
        m_cutoff = u32(0x38);
        const qsizetype sectors = sectorCount();
        const qsizetype perSector = m_sector / 4;
        // The FAT's sectors: 109 in the header, the rest in a chain of DIFAT sectors. No more are read than
        // the file has sectors to describe, and no sector twice.
        QVector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors << u32(0x4C + 4 * i);
        QVector<bool> claimed(sectors, false);
        quint32 next = u32(0x44);
        for (quint32 n = u32(0x48); n > 0 && next < 0xFFFFFFFA && fatSectors.size() * perSector < sectors;
             --n) {
            if (next >= quint32(sectors) || claimed[next])
                return false;
            claimed[next] = true;
            const QByteArray s = sector(next);
            for (int i = 0; i + 4 < s.size(); i += 4)
                fatSectors << le32(s.constData() + i);
            next = le32(s.constData() + s.size() - 4);
        }
        for (quint32 f : std::as_const(fatSectors)) {
            if (m_fat.size() >= sectors)
                break; // entries past the file's end are unused whatever they say
            if (f >= 0xFFFFFFFA)
                continue;
            const QByteArray s = sector(f);
            if (s.isEmpty())
                return false;
            for (int i = 0; i + 4 <= s.size(); i += 4)
                m_fat << le32(s.constData() + i);
        }
        m_fat.resize(qMin<qsizetype>(m_fat.size(), sectors));
        const auto fromFile = [this](quint32 s) { return sector(s); };
        // Directory, mini FAT, mini stream and streams each own their sectors: a sector in two chains is a
        // crafted file, and walking each sector once bounds the work by the file's size.
        claimed.fill(false);
        QByteArray directory;
        if (m_fat.isEmpty() || chain(u32(0x30), m_fat, fromFile, &directory, claimed) < 0)
            return false;
        QByteArray miniFat;
        if (u32(0x3C) < 0xFFFFFFFA && chain(u32(0x3C), m_fat, fromFile, &miniFat, claimed) < 0)
            return false;
        for (int i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat << le32(miniFat.constData() + i);
        for (int off = 0; off + 128 <= directory.size(); off += 128) {
            const char* e = directory.constData() + off;
            Entry entry;
            const int nameBytes = qMin(64, int(quint8(e[64]) | quint8(e[65]) << 8));
            entry.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), qMax(0, nameBytes / 2 - 1));
            entry.type = quint8(e[66]);
            entry.start = le32(e + 116);
            entry.size = le32(e + 120);
            if (entry.type == 5 && m_entries.isEmpty()) {
                if (chain(entry.start, m_fat, fromFile, &m_miniStream, claimed) < 0)
                    return false;
                m_miniStream.truncate(qsizetype(qMin<quint64>(entry.size, quint64(m_miniStream.size()))));
            }
            m_entries << entry;
        }
        QVector<bool> claimedMini(m_miniFat.size(), false);
        const auto fromMini = [this](quint32 s) { return m_miniStream.mid(qsizetype(s) * 64, 64); };
        for (const Entry& e : std::as_const(m_entries)) {
            if (e.type != 2 || e.size == 0)
                continue;
            const bool big = e.size >= m_cutoff;
            const qsizetype walked = big ? chain(e.start, m_fat, fromFile, nullptr, claimed)
                                         : chain(e.start, m_miniFat, fromMini, nullptr, claimedMini);
            if (walked < 0 || quint64(walked) * (big ? quint64(m_sector) : 64) < e.size)
                return false;
        }
        return true;
    }

    const QByteArray& m_bytes;
    bool m_sound = false;
    int m_sector = 512;
    quint32 m_cutoff = 4096;
    QVector<quint32> m_fat;
    QVector<quint32> m_miniFat;
    QByteArray m_miniStream;
    QVector<Entry> m_entries;
};

// ---------------------------------------------------------------- the BIFF records of the workbook stream

// Walks the records of a BIFF8 workbook stream: every cell with its value as the spreadsheet program last
// stored it (formulas are never evaluated). Fills in what FreeXL leaves out (formula and boolean cells),
// and reads the sheets of a workbook that FreeXL gives up on.
class BiffWalker {
public:
    explicit BiffWalker(const QByteArray& stream) : m_s(stream) {}

    // The BIFF version of the first BOF record: 0x0600 for BIFF8, 0x0500 for Excel 5.0/95; 0 for none.
    int version() const { return m_s.size() >= 8 && u16(0) == 0x0809 ? u16(4) : 0; }

    Spreadsheet read()
    {
        Spreadsheet book;
        book.format = Spreadsheet::Xls;
        if (version() != 0x0600)
            return book;
        readGlobals();
        for (const SheetStart& start : std::as_const(m_sheets)) {
            Sheet sheet;
            sheet.name = start.name;
            readSheet(start.offset, sheet);
            sheet.rowCount = int(sheet.rows.size());
            book.sheets.append(sheet);
        }
        return book;
    }

private:
    struct SheetStart {
        QString name;
        qsizetype offset;
    };

    int u16(qsizetype at) const { return int(quint8(m_s[at]) | quint8(m_s[at + 1]) << 8); }
    quint32 u32(qsizetype at) const { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; }

    // Characters of an XLUnicodeString body at p (flags byte first), n of them, inside one record.
    QString chars(qsizetype p, int n, qsizetype end) const
    {
        if (p >= end)
            return {};
        const bool wide = m_s[p] & 1;
        const QByteArray raw = m_s.mid(p + 1, qMin<qsizetype>(wide ? 2 * n : n, end - p - 1));
        return wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2)
                    : QString::fromLatin1(raw);
    }

    // Calls record(type, data, size) for each record of the substream whose BOF is at pos, until its EOF;
    // the records of a substream inside it (a chart's) are left out.
    template <class F> void records(qsizetype pos, F record) const
    {
        int depth = 0;
        while (pos + 4 <= m_s.size()) {
            const int type = u16(pos), size = u16(pos + 2);
            const qsizetype data = pos + 4;
            if (data + size > m_s.size())
                return;
            pos = data + size;
            if (type == 0x0809)
                ++depth;
            else if (type == 0x000A && --depth <= 0)
                return;
            else if (depth == 1)
                record(type, data, size);
        }
    }

    void readGlobals()
    {
        QHash<int, QString> formats;
        QVector<int> xfFormats;
        QVector<QByteArray> sst; // the SST record and its CONTINUE records
        int last = 0;
        records(0, [&](int type, qsizetype data, int size) {
            if (type == 0x0085 && size >= 8 && quint8(m_s[data + 5]) == 0) {
                m_sheets.append({chars(data + 7, quint8(m_s[data + 6]), data + size), qsizetype(u32(data))});
            } else if (type == 0x0022 && size >= 2) {
                m_date1904 = u16(data) == 1;
            } else if (type == 0x041E && size >= 5) {
                formats.insert(u16(data), chars(data + 4, u16(data + 2), data + size));
            } else if (type == 0x00E0 && size >= 4) {
                xfFormats << u16(data + 2);
            } else if (type == 0x00FC || (type == 0x003C && last == 0x00FC)) {
                sst << m_s.mid(data, size);
                type = 0x00FC;
            }
            last = type;
        });
        for (int id : std::as_const(xfFormats))
            m_dateXf << isDateFormat(id, formats.value(id));
        readSst(sst);
    }

    // The shared strings, whose texts may run on from the SST record into CONTINUE records: each one that
    // breaks a text starts with a new flags byte.
    void readSst(const QVector<QByteArray>& parts)
    {
        int part = 0;
        qsizetype at = 8;
        const auto atEnd = [&] {
            while (part < parts.size() && at >= parts[part].size()) {
                ++part;
                at = 0;
            }
            return part >= parts.size();
        };
        const auto byte = [&]() -> int { return atEnd() ? -1 : quint8(parts[part][at++]); };
        const auto word = [&] {
            const int lo = byte(), hi = byte();
            return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
        };
        const auto skip = [&](qint64 n) {
            while (n > 0 && !atEnd()) {
                const qint64 step = qMin<qint64>(n, parts[part].size() - at);
                at += step;
                n -= step;
            }
        };
        if (parts.isEmpty() || parts[0].size() < 8)
            return;
        const quint32 unique = quint32(quint8(parts[0][4])) | quint32(quint8(parts[0][5])) << 8 |
                               quint32(quint8(parts[0][6])) << 16 | quint32(quint8(parts[0][7])) << 24;
        while (quint32(m_sst.size()) < unique && !atEnd()) {
            const int count = word();
            int flags = byte();
            if (count < 0 || flags < 0)
                return;
            const int runs = flags & 8 ? word() : 0;
            qint64 ext = 0;
            if (flags & 4)
                ext = qint64(word()) | qint64(word()) << 16;
            QString text;
            for (int i = 0; i < count; ++i) {
                if (at >= parts.value(part).size()) {
                    if (atEnd())
                        break;
                    flags = byte(); // a text broken across records: its rest has its own width
                }
                if (flags & 1) {
                    const int unit = word();
                    if (unit < 0)
                        break;
                    text += QChar(char16_t(unit));
                } else {
                    text += QChar::fromLatin1(char(byte()));
                }
            }
            skip(4LL * qMax(runs, 0) + ext);
            m_sst << text;
        }
    }

    void put(Sheet& sheet, int row, int col, int xf, const QVariant& value) const
    {
        if (row >= MaxRows || col >= MaxColumns)
            return;
        const bool date =
            value.metaType().id() == QMetaType::Double && xf >= 0 && xf < m_dateXf.size() && m_dateXf[xf];
        setCell(sheet, row, col, date ? excelDate(value.toDouble(), m_date1904) : value);
    }

    static double rk(quint32 v)
    {
        double d;
        if (v & 2) {
            d = double(qint32(v) >> 2);
        } else {
            const quint64 bits = quint64(v & 0xFFFFFFFC) << 32;
            std::memcpy(&d, &bits, 8);
        }
        return v & 1 ? d / 100 : d;
    }

    void readSheet(qsizetype offset, Sheet& sheet) const
    {
        static const char* const errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                             "#NAME?", "#NUM!",   "#N/A"};
        static const int codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
        const auto errorText = [](int code) {
            for (int i = 0; i < 7; ++i)
                if (codes[i] == code)
                    return QString::fromLatin1(errors[i]);
            return QStringLiteral("#ERROR");
        };
        int pendingRow = -1, pendingCol = -1; // a text formula's value follows in a STRING record
        records(offset, [&](int type, qsizetype data, int size) {
            const int row = size >= 4 ? u16(data) : 0, col = size >= 4 ? u16(data + 2) : 0;
            const int xf = size >= 6 ? u16(data + 4) : -1;
            if (type == 0x0203 && size >= 14) {
                double number;
                std::memcpy(&number, m_s.constData() + data + 6, 8);
                put(sheet, row, col, xf, number);
            } else if (type == 0x027E && size >= 10) {
                put(sheet, row, col, xf, rk(u32(data + 6)));
            } else if (type == 0x00BD && size >= 6) {
                for (int i = 0; 4 + 6 * i + 6 <= size - 2; ++i)
                    put(sheet, row, col + i, u16(data + 4 + 6 * i), rk(u32(data + 6 + 6 * i)));
            } else if (type == 0x00FD && size >= 10) {
                const quint32 index = u32(data + 6);
                if (index < quint32(m_sst.size()) && !m_sst[int(index)].isEmpty())
                    put(sheet, row, col, xf, m_sst[int(index)]);
            } else if (type == 0x0204 && size >= 9) {
                put(sheet, row, col, xf, chars(data + 8, u16(data + 6), data + size));
            } else if ((type == 0x0006 && size >= 20) || (type == 0x0205 && size >= 8)) {
                pendingRow = -1;
                const bool special = type == 0x0205 || u16(data + 12) == 0xFFFF;
                const int kind = type == 0x0205 ? (m_s[data + 7] ? 2 : 1) : quint8(m_s[data + 6]);
                const int value = quint8(m_s[data + (type == 0x0205 ? 6 : 8)]);
                if (!special) {
                    double number;
                    std::memcpy(&number, m_s.constData() + data + 6, 8);
                    put(sheet, row, col, xf, number);
                } else if (kind == 0) {
                    pendingRow = row;
                    pendingCol = col;
                } else if (kind == 1) {
                    put(sheet, row, col, xf, value != 0);
                } else if (kind == 2) {
                    put(sheet, row, col, xf, errorText(value));
                }
            } else if (type == 0x0207 && pendingRow >= 0 && size >= 3) {
                put(sheet, pendingRow, pendingCol, -1, chars(data + 2, u16(data), data + size));
                pendingRow = -1;
            }
        });
    }

    const QByteArray& m_s;
    QVector<SheetStart> m_sheets;
    QVector<QString> m_sst;
    QVector<bool> m_dateXf; // by cell format (XF) index
    bool m_date1904 = false;
};

// ---------------------------------------------------------------- .xls through FreeXL

// The sheets as FreeXL reads them; false when it reads none.
bool readWithFreeXl(const QString& path, Spreadsheet* book)
{
    const void* handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int rc = freexl_open(name.constData(), &handle);
    std::unique_ptr<const void, void (*)(const void*)> closer(handle, [](const void* h) {
        if (h)
            freexl_close(h);
    });
    if (rc != FREEXL_OK)
        return false;
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN)
        throw FileError(
            QString::fromUtf8("文件 '%1' 有密码保护，请先在电子表格程序中取消密码。").arg(fileName(path)));
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return false;
    book->format = Spreadsheet::Xls;
    for (unsigned int s = 0; s < sheets; ++s) {
        Sheet sheet;
        const char* sheetName = nullptr;
        if (freexl_get_worksheet_name(handle, quint16(s), &sheetName) == FREEXL_OK && sheetName)
            sheet.name = QString::fromUtf8(sheetName);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(handle, quint16(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            return false;
        sheet.rows.resize(int(qMin<unsigned int>(rows, MaxRows)));
        for (unsigned int r = 0; r < rows && r < unsigned(MaxRows); ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    return false;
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
        book->sheets.append(sheet);
    }
    return true;
}

Spreadsheet readXls(const QString& path, const QByteArray& bytes)
{
    const CompoundFile file(bytes);
    if (!file.sound())
        damaged(path, QString::fromUtf8("复合文档的扇区链有环、相交或超出文件末尾。"));
    const QByteArray stream = file.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    const BiffWalker walker(stream);
    Spreadsheet book;
    if (readWithFreeXl(path, &book)) {
        // FreeXL leaves out formula and boolean cells; the records have them.
        const Spreadsheet walked = BiffWalker(stream).read();
        for (int s = 0; s < walked.sheets.size() && s < book.sheets.size(); ++s) {
            const QVector<QVariantList>& rows = walked.sheets[s].rows;
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rows[r].size(); ++c)
                    if (rows[r][c].isValid() && !book.sheets[s].rows.value(r).value(c).isValid())
                        setCell(book.sheets[s], r, c, rows[r][c]);
            book.sheets[s].rowCount = int(book.sheets[s].rows.size());
        }
        return book;
    }
    if (walker.version() == 0x0500)
        throw FileError(
            QString::fromUtf8("这是 Excel 5.0/95 格式的文件，请在电子表格程序中另存为 .xlsx 后再导入。"));
    book = BiffWalker(stream).read();
    if (book.sheets.isEmpty())
        damaged(path, QString::fromUtf8("读不出工作表。"));
    return book;
}

// ---------------------------------------------------------------- CSV

// Splits the records: quoted fields may hold delimiters, quotes ("") and line breaks.
QVector<QVariantList> parseCsv(const QString& text, QChar delimiter)
{
    qint64 cells = 0;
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
            if (++cells > MaxCells)
                throw TooManyCells();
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
        // A doubled quote switches twice and leaves the state as it was. Delimiters and line
        // breaks inside quotes are not counted.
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
    // Needs a strictly higher count, so a tie goes to the earlier candidate: "a;b,c;d" has two
    // semicolons against one comma and gives the semicolon.
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

// Whether the bytes are text in the encoding ("UTF-8", "GB18030"), and the text.
bool decodes(const QByteArray& bytes, const QString& encoding, QString* text = nullptr)
{
    // Stateless, so that a character cut off at the end is an error instead of being held back for
    // a next call.
    QStringDecoder decoder(encoding.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    const QString t = decoder(bytes);
    // Asked after the conversion, which is what finds the errors. isValid is false when Qt has no
    // converter of that name, and the caller sees that as undecodable too.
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
        // Splitting undecoded bytes works because the byte of a line feed is not part of a longer
        // character in UTF-8 or GB18030.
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
                const bool ascii =
                    std::all_of(piece.begin(), piece.end(), [](char ch) { return uchar(ch) < 0x80; });
                if (!ascii) {
                    int& first = decodes(piece, QStringLiteral("UTF-8")) ? utf8Line : otherLine;
                    if (!first)
                        first = number;
                }
                return !(utf8Line && otherLine);
            });
            if (utf8Line && otherLine)
                throw FileError(
                    QString::fromUtf8("文件 '%1' 混有不同的文字编码：第 %2 行是 UTF-8，第 %3 行不是。"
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
Spreadsheet readBytes(const QString& path, const QString& csvEncoding, int previewRows)
{
    // Read once, regular files only and at most the limit: a pipe or a device never blocks the reader.
    const QByteArray bytes = readUserFile(path, SheetSizeLimit, QStringLiteral("文件"));
    const QByteArray head = bytes.left(8);
    if (head.startsWith("PK\x03\x04"))
        return readXlsx(path, bytes, previewRows);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return readXls(path, bytes);
    // Text has no NUL bytes: anything else is some other kind of file, and so is a workbook's extension on
    // text (a web page saved as .xls) or on nothing at all.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (bytes.isEmpty() || bytes.contains('\0') || bytes.trimmed().isEmpty() || suffix == u"xls" ||
        suffix == u"xlsx")
        throw FileError(
            QString::fromUtf8("文件 '%1' 不是电子表格（Excel 97-2003 .xls、Excel .xlsx 或 CSV）。")
                .arg(fileName(path)));
    return readCsv(path, bytes, csvEncoding);
}
} // namespace

QString columnName(int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QStringList csvEncodings()
{
    // The names that decodes is called with, in the order in which readCsv tries them.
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
        date =
            days < 61 ? QDate(1899, 12, 31).addDays(qint64(days)) : QDate(1899, 12, 30).addDays(qint64(days));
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
    try {
        return readBytes(path, csvEncoding, previewRows);
    } catch (const TooManyCells&) {
        throw FileError(QString::fromUtf8("文件 '%1' 的工作表超过 %2 万个单元格，不予读取。")
                            .arg(fileName(path))
                            .arg(MaxCells / 10000));
    }
}
