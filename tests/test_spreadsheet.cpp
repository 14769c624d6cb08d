#include "fixture.h"

#include "data/convert.h"
#include "data/errors.h"
#include "data/spreadsheet.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>

namespace {
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

// The cells of a row as "kind:value" texts, so a whole row compares at once.
QStringList cells(const QVariantList& row)
{
    QStringList out;
    for (const QVariant& v : row) {
        switch (v.metaType().id()) {
        case QMetaType::QString:
            out << QStringLiteral("text:") + v.toString();
            break;
        case QMetaType::Double:
            out << QStringLiteral("number:") + QString::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QDate:
            out << QStringLiteral("date:") + v.toDate().toString(Qt::ISODate);
            break;
        case QMetaType::QDateTime:
            out << QStringLiteral("datetime:") + v.toDateTime().toString(Qt::ISODate);
            break;
        case QMetaType::Bool:
            out << QStringLiteral("bool:") + (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        default:
            out << QStringLiteral("empty:");
        }
    }
    return out;
}

// The reading error's message, empty when the file reads.
QString readError(const QString& path, const QString& encoding = QString())
{
    try {
        readSpreadsheet(path, encoding);
    } catch (const FileError& e) {
        return e.message();
    }
    return QString();
}

// A workbook as openpyxl writes it: shared strings, a date cell, a gap, a second sheet.
QJsonObject date(const char* iso)
{
    return {{"date", iso}};
}

QJsonObject formula(const QString& f)
{
    return {{"formula", f}};
}

// Rows as values: a QJsonArray inside braces would be copied, not nested.
QJsonValue row(const QJsonArray& cells)
{
    return QJsonValue(cells);
}

QJsonObject sheetOf(const QString& name, const QJsonArray& rows)
{
    return {{"name", name}, {"rows", rows}};
}

// The sheets written by openpyxl ("openpyxl") or, from that, by LibreOffice ("xlsx", "xls") in dir; empty
// when a writer failed.
QString workbookBy(const QString& writer, const QJsonArray& sheets, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("written.xlsx"));
    if (!writeXlsxWithOpenpyxl(path, sheets))
        return QString();
    if (writer == QStringLiteral("openpyxl"))
        return path;
    QTemporaryDir out;
    const QString converted = convertWithLibreOffice(path, writer, out.path());
    const QString target = dir.filePath(QStringLiteral("converted.") + writer);
    return !converted.isEmpty() && QFile::rename(converted, target) ? target : QString();
}

// A workbook as openpyxl writes it: shared strings, a date cell, a gap, a second sheet.
const QJsonArray Sample = {
    sheetOf(QStringLiteral("资产"),
            {row({"名称", "数量", "购买日期", "价格"}), row({"电脑", 2, date("2024-02-29"), 0.1}), row({}),
             row({"椅子 \"A\"", 5, QJsonValue(), 37.25, true})}),
    sheetOf(QStringLiteral("Sheet2"), {row({QJsonValue(), "B1"})}),
};
} // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT
private slots:
    void readsIndependentWorkbooks_data();
    void readsIndependentWorkbooks();
    void previewReadsOnlyTheFirstRows();
    void formulaCellsGiveTheirCachedValue_data();
    void formulaCellsGiveTheirCachedValue();
    void readsCsvInItsEncodingAndDelimiter_data();
    void readsCsvInItsEncodingAndDelimiter();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void refusesZipBombAndZipWithoutWorkbook();
    void excelDatesCountTheFictitiousLeapDay();
    void numbersReadExactly_data();
    void numbersReadExactly();
    void formulaWithoutValueIsAnEmptyCellWithANote();
    void compoundFileChainsAreBounded_data();
    void compoundFileChainsAreBounded();
    void workbooksAsOtherProgramsWriteThem();
    void recordWalkerReadsWhatFreeXlGivesUpOn();
    void excel95IsReadOrRefusedInWords();
};

void TestSpreadsheet::readsIndependentWorkbooks_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("xlsx by openpyxl") << "openpyxl";
    QTest::newRow("xlsx by LibreOffice") << "xlsx";
    QTest::newRow("xls by LibreOffice") << "xls";
}

void TestSpreadsheet::readsIndependentWorkbooks()
{
    QFETCH(QString, writer);
    QTemporaryDir dir;
    const QString path = workbookBy(writer, Sample, dir);
    QVERIFY(!path.isEmpty());

    const Spreadsheet book = readSpreadsheet(path);
    QCOMPARE(book.format, writer == QStringLiteral("xls") ? Spreadsheet::Xls : Spreadsheet::Xlsx);
    QCOMPARE(book.sheets.size(), 2);
    QCOMPARE(book.sheets[0].name, QStringLiteral("资产"));
    const QVector<QVariantList>& rows = book.sheets[0].rows;
    QCOMPARE(rows.size(), 4);
    QCOMPARE(cells(rows[0]), QStringList({"text:名称", "text:数量", "text:购买日期", "text:价格"}));
    QCOMPARE(cells(rows[1]),
             QStringList({"text:电脑", "number:2", "date:2024-02-29", "number:0.10000000000000001"}));
    QVERIFY(cells(rows[2]).join(QString()).remove(QStringLiteral("empty:")).isEmpty());
    QCOMPARE(cells(rows[3]),
             QStringList({"text:椅子 \"A\"", "number:5", "empty:", "number:37.25", "bool:1"}));
    QCOMPARE(book.sheets[1].name, QStringLiteral("Sheet2"));
    QCOMPARE(cells(book.sheets[1].rows.value(0)), QStringList({"empty:", "text:B1"}));
}

void TestSpreadsheet::previewReadsOnlyTheFirstRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(path, Sample));
    const Spreadsheet preview = readSpreadsheet(path, QString(), 2);
    QVERIFY(!preview.sheets[0].complete);
    QCOMPARE(preview.sheets[0].rows.size(), 2);
    QCOMPARE(preview.sheets[0].rowCount, 4);
    QCOMPARE(cells(preview.sheets[0].rows[1]).first(), QStringLiteral("text:电脑"));
    const Spreadsheet whole = readSpreadsheet(path);
    QVERIFY(whole.sheets[0].complete);
    QCOMPARE(whole.sheets[0].rowCount, 4);
}

void TestSpreadsheet::formulaCellsGiveTheirCachedValue_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("xls") << "xls";
}

void TestSpreadsheet::formulaCellsGiveTheirCachedValue()
{
    QFETCH(QString, format);
    // LibreOffice computes the formulas when it converts and stores their values beside them.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("formulas.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(
        source, {sheetOf(QStringLiteral("S"), {row({2, 3, formula(QStringLiteral("=A1*B1")),
                                                    formula(QStringLiteral("=\"数量\"&A1"))})})}));
    QTemporaryDir out;
    const QString path = convertWithLibreOffice(source, format, out.path());
    QVERIFY(!path.isEmpty());
    const Spreadsheet book = readSpreadsheet(path);
    QCOMPARE(cells(book.sheets[0].rows.value(0)),
             QStringList({"number:2", "number:3", "number:6", "text:数量2"}));
}

void TestSpreadsheet::readsCsvInItsEncodingAndDelimiter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("delimiter");
    const QString text =
        QStringLiteral("名称,数量,备注\r\n\"电脑, 笔记本\",2,\"说 \"\"好\"\"\n第二行\"\r\n椅子,,\r\n");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QString() << "UTF-8"
                                    << ",";
    QTest::newRow("UTF-8") << text.toUtf8() << QString() << "UTF-8"
                           << ",";
    QTest::newRow("GB18030") << gb18030(text) << QString() << "GB18030"
                             << ",";
    QString semicolons = text;
    semicolons.replace(QStringLiteral(",2,"), QStringLiteral(";2;"))
        .replace(QStringLiteral("椅子,,"), QStringLiteral("椅子;;"));
    semicolons.replace(QStringLiteral("名称,数量,备注"), QStringLiteral("名称;数量;备注"));
    QTest::newRow("semicolons") << gb18030(semicolons) << QString() << "GB18030"
                                << ";";
    QString tabs = semicolons;
    tabs.replace(u';', u'\t');
    QTest::newRow("tabs") << tabs.toUtf8() << QString() << "UTF-8"
                          << "\t";
    // ASCII-only text is valid in both: the operator's choice stands.
    QTest::newRow("chosen encoding") << gb18030(text) << "GB18030"
                                     << "GB18030"
                                     << ",";
}

void TestSpreadsheet::readsCsvInItsEncodingAndDelimiter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, forced);
    QFETCH(QString, encoding);
    QFETCH(QString, delimiter);
    QTemporaryDir dir;
    const Spreadsheet book =
        readSpreadsheet(writeFile(dir.filePath(QStringLiteral("list.csv")), bytes), forced);
    QCOMPARE(book.format, Spreadsheet::Csv);
    QCOMPARE(book.encoding, encoding);
    QCOMPARE(QString(book.delimiter), delimiter);
    const QVector<QVariantList>& rows = book.sheets.at(0).rows;
    QCOMPARE(rows.size(), 3);
    QCOMPARE(cells(rows[0]), QStringList({"text:名称", "text:数量", "text:备注"}));
    QCOMPARE(cells(rows[1]), QStringList({"text:电脑, 笔记本", "text:2", "text:说 \"好\"\n第二行"}));
    QCOMPARE(cells(rows[2]), QStringList({"text:椅子", "empty:", "empty:"}));
}

void TestSpreadsheet::refusesBadFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("message");
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("picture") << "list.xls" << png << QString() << "文件 'list.xls' 不是电子表格";
    QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    ole += QByteArray(600, '\x7f');
    QTest::newRow("damaged xls") << "list.xls" << ole << QString() << "文件 'list.xls' 已损坏，无法读取";
    QTest::newRow("damaged xlsx") << "list.xlsx" << QByteArray("PK\x03\x04\x14\0\0\0\x08\0garbage", 17)
                                  << QString() << "文件 'list.xlsx' 已损坏，无法读取";
    const QByteArray mixed = QStringLiteral("名称,数量\n").toUtf8() + gb18030(QStringLiteral("电脑,2\n"));
    QTest::newRow("mixed encodings") << "list.csv" << mixed << QString()
                                     << "文件 'list.csv' 混有不同的文字编码：第 1 行是 UTF-8，第 2 行不是。";
    QTest::newRow("not the chosen encoding")
        << "list.csv" << gb18030(QStringLiteral("名称\n电脑\n")) << "UTF-8"
        << "文件 'list.csv' 的第 1 行不是 UTF-8 编码的文字。";
}

void TestSpreadsheet::refusesBadFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString error = readError(writeFile(dir.filePath(name), bytes), encoding);
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestSpreadsheet::refusesZipBombAndZipWithoutWorkbook()
{
    QTemporaryDir dir;
    // A sheet of 201 MB that packs into a few hundred kilobytes, in an otherwise proper workbook.
    const QString script = QStringLiteral(R"PY(
import sys, zipfile
wb = '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'
rels = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", wb)
    z.writestr("xl/_rels/workbook.xml.rels", rels)
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet><sheetData>' + ' ' * (201 * 1024 * 1024) + '</sheetData></worksheet>')
with zipfile.ZipFile(sys.argv[2], "w") as z:
    z.writestr("word/document.xml", "<document/>")
)PY");
    const QString bomb = dir.filePath(QStringLiteral("bomb.xlsx"));
    const QString other = dir.filePath(QStringLiteral("letter.xlsx"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, bomb, other});
    QVERIFY(python.waitForFinished(120000) && python.exitCode() == 0);
    QVERIFY(QFileInfo(bomb).size() < 2 * 1024 * 1024);
    QCOMPARE(readError(bomb), QStringLiteral("文件 'bomb.xlsx' 的工作表解压后超过 200 MB，不予读取。"));
    QCOMPARE(readError(other),
             QStringLiteral("文件 'letter.xlsx' 不是 Excel 工作簿（缺少 xl/workbook.xml）。"));

    // A few kilobytes that name the last column of 400 rows: refused before 6.5 million cells are made.
    const QString wide = dir.filePath(QStringLiteral("wide.xlsx"));
    const QString wideScript = QStringLiteral(R"PY(
import sys, zipfile
rows = ''.join('<row r="%d"><c r="XFD%d"><v>1</v></c></row>' % (r, r) for r in range(1, 401))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", '<workbook><sheets><sheet name="S" sheetId="1"/></sheets></workbook>')
    z.writestr("xl/worksheets/sheet1.xml", '<worksheet><sheetData>' + rows + '</sheetData></worksheet>')
)PY");
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), wideScript, wide});
    QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
    QCOMPARE(readError(wide), QStringLiteral("文件 'wide.xlsx' 的工作表超过 500 万个单元格，不予读取。"));
}

void TestSpreadsheet::excelDatesCountTheFictitiousLeapDay()
{
    QCOMPARE(excelDate(1), QVariant(QDate(1900, 1, 1)));
    QCOMPARE(excelDate(59), QVariant(QDate(1900, 2, 28)));
    QCOMPARE(excelDate(61), QVariant(QDate(1900, 3, 1)));
    QCOMPARE(excelDate(45351), QVariant(QDate(2024, 2, 29)));
    QCOMPARE(excelDate(0, true), QVariant(QDate(1904, 1, 1)));
    QCOMPARE(excelDate(45351.75), QVariant(QDateTime(QDate(2024, 2, 29), QTime(18, 0))));
}

namespace {
void putU16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void putU32(QByteArray& b, int at, quint32 v)
{
    putU16(b, at, quint16(v & 0xFFFF));
    putU16(b, at + 2, quint16(v >> 16));
}

// A compound file written byte by byte, as no tool here writes a damaged or an old one: sector 0 the FAT,
// sector 1 the directory (root and one stream), sectors 2-9 the stream, padded to 4096 bytes so it needs
// no mini stream. fat overrides FAT entries.
// With twin, a second stream of that name claims the same sectors.
QByteArray compoundFile(const QString& streamName, const QByteArray& stream,
                        const QHash<int, quint32>& fat = {}, const QString& twin = QString())
{
    QByteArray b(512 * 11, '\0');
    b.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    putU16(b, 0x18, 0x003E);
    putU16(b, 0x1A, 0x0003);
    putU16(b, 0x1C, 0xFFFE);
    putU16(b, 0x1E, 9);
    putU16(b, 0x20, 6);
    putU32(b, 0x2C, 1);          // FAT sectors
    putU32(b, 0x30, 1);          // first directory sector
    putU32(b, 0x38, 4096);       // mini stream cutoff
    putU32(b, 0x3C, 0xFFFFFFFE); // no mini FAT
    putU32(b, 0x44, 0xFFFFFFFE); // no DIFAT sectors
    putU32(b, 0x4C, 0);          // the FAT is sector 0
    for (int i = 1; i < 109; ++i)
        putU32(b, 0x4C + 4 * i, 0xFFFFFFFF);
    const int fatAt = 512, dirAt = 1024, streamAt = 1536;
    for (int i = 0; i < 128; ++i)
        putU32(b, fatAt + 4 * i, 0xFFFFFFFF);
    putU32(b, fatAt, 0xFFFFFFFD);
    putU32(b, fatAt + 4, 0xFFFFFFFE);
    for (int s = 2; s < 9; ++s)
        putU32(b, fatAt + 4 * s, quint32(s + 1));
    putU32(b, fatAt + 4 * 9, 0xFFFFFFFE);
    for (auto it = fat.begin(); it != fat.end(); ++it)
        putU32(b, fatAt + 4 * it.key(), it.value());
    const auto entry = [&](int index, const QString& name, int type, quint32 child, quint32 start,
                           quint32 size) {
        const int at = dirAt + 128 * index;
        for (int i = 0; i < name.size(); ++i)
            putU16(b, at + 2 * i, name[i].unicode());
        putU16(b, at + 64, quint16(name.isEmpty() ? 0 : 2 * (name.size() + 1)));
        b[at + 66] = char(type);
        b[at + 67] = 1;
        putU32(b, at + 68, 0xFFFFFFFF);
        putU32(b, at + 72, 0xFFFFFFFF);
        putU32(b, at + 76, child);
        putU32(b, at + 116, start);
        putU32(b, at + 120, size);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    entry(1, streamName, 2, 0xFFFFFFFF, 2, 4096);
    if (twin.isEmpty())
        entry(2, QString(), 0, 0xFFFFFFFF, 0, 0);
    else
        entry(2, twin, 2, 0xFFFFFFFF, 2, 4096);
    entry(3, QString(), 0, 0xFFFFFFFF, 0, 0);
    b.replace(streamAt, int(qMin<qsizetype>(stream.size(), 4096)), stream.left(4096));
    return b;
}

// A BIFF record: type, length, body.
QByteArray record(quint16 type, const QByteArray& body)
{
    QByteArray r(4, '\0');
    putU16(r, 0, type);
    putU16(r, 2, quint16(body.size()));
    return r + body;
}

QByteArray u16s(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    }
    return b;
}

// The workbook stream of a one-sheet BIFF8 workbook: "名称" from the shared strings, a NUMBER, an RK integer,
// a MULRK, an inline LABEL and a formula's cached number.
QByteArray biff8Workbook()
{
    const QByteArray bof = record(0x0809, u16s({0x0600, 0x0005, 0x0DBB, 0x07CC}) + QByteArray(8, '\0'));
    const QByteArray sheetBof = record(0x0809, u16s({0x0600, 0x0010, 0x0DBB, 0x07CC}) + QByteArray(8, '\0'));
    const QByteArray eof = record(0x000A, {});
    // SST: two strings, the second broken across a CONTINUE record that switches it to 16-bit characters.
    QByteArray sst = u16s({2, 0, 2, 0});
    sst += u16s({2}) + '\x01' + QByteArray("\x0D\x54\xF0\x79", 4); // 名称
    sst += u16s({3}) + '\0' + "ab";
    QByteArray cont = QByteArray("\x01", 1) + u16s({0x4E2D}); // 中
    QByteArray globals = bof;
    QByteArray sheetName = QByteArray("\x01\x00", 2) + "S";
    sheetName[0] = 1;
    const int boundAt = globals.size();
    globals += record(0x0085, QByteArray(4, '\0') + QByteArray("\0\0", 2) + sheetName);
    globals += record(0x00FC, sst) + record(0x003C, cont) + eof;
    QByteArray sheet = sheetBof;
    sheet += record(0x00FD, u16s({0, 0, 0}) + QByteArray("\0\0\0\0", 4));   // A1: SST 0
    sheet += record(0x00FD, u16s({0, 1, 0}) + QByteArray("\x01\0\0\0", 4)); // B1: SST 1
    QByteArray number = u16s({1, 0, 0});
    const double big = 13800000000.0;
    number.append(reinterpret_cast<const char*>(&big), 8);
    sheet += record(0x0203, number); // A2
    sheet +=
        record(0x027E, u16s({1, 1, 0}) + u16s({(100000 << 2 | 2) & 0xFFFF, (100000 << 2 | 2) >> 16})); // B2
    // C2, D2: 0.25 as an RK double and 7 as an RK integer
    quint64 bits;
    const double quarter = 0.25;
    std::memcpy(&bits, &quarter, 8);
    const quint32 rkQuarter = quint32(bits >> 32);
    sheet += record(0x00BD, u16s({1, 2}) + u16s({0, int(rkQuarter & 0xFFFF), int(rkQuarter >> 16)}) +
                                u16s({0, (7 << 2 | 2), 0}) + u16s({3}));
    sheet += record(0x0204, u16s({2, 0, 0, 2}) + '\0' + "hi"); // A3
    QByteArray formula = u16s({2, 1, 0});
    const double six = 6;
    formula.append(reinterpret_cast<const char*>(&six), 8);
    formula += QByteArray(6, '\0');
    sheet += record(0x0006, formula); // B3
    sheet += eof;
    putU32(globals, boundAt + 4, quint32(globals.size()));
    return globals + sheet;
}
} // namespace

void TestSpreadsheet::numbersReadExactly_data()
{
    readsIndependentWorkbooks_data();
}

// A number cell is the number it holds, as text without an exponent: a mobile number, a large quantity and
// a small price come back as typed, whichever program wrote the workbook.
void TestSpreadsheet::numbersReadExactly()
{
    QFETCH(QString, writer);
    const QJsonArray numbers{13800000000.0, 1000000, 100000, 0.0001, 0.1, 1234.5678, -3, 2.5e-7};
    const QStringList texts{"13800000000", "1000000",   "100000", "0.0001",
                            "0.1",         "1234.5678", "-3",     "0.00000025"};
    QTemporaryDir dir;
    const QString path = workbookBy(writer, {sheetOf(QStringLiteral("S"), {row(numbers)})}, dir);
    QVERIFY(!path.isEmpty());
    const QVariantList cellsRead = readSpreadsheet(path).sheets.at(0).rows.value(0);
    QStringList read;
    for (const QVariant& v : cellsRead)
        read << numberText(v.toDouble());
    QCOMPARE(read, texts);
}

// openpyxl writes formulas without a cached value: such a cell is empty, with a note on its row; the other
// cells and sheets read as ever.
void TestSpreadsheet::formulaWithoutValueIsAnEmptyCellWithANote()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(
        path,
        {sheetOf(QStringLiteral("S"), {row({"名称", "数量"}), row({"笔", formula(QStringLiteral("=1+1"))})}),
         sheetOf(QStringLiteral("T"), {row({formula(QStringLiteral("=A2"))})})}));
    const Spreadsheet book = readSpreadsheet(path);
    QCOMPARE(book.sheets.size(), 2);
    QCOMPARE(cells(book.sheets[0].rows.value(1)), QStringList({"text:笔"}));
    QCOMPARE(book.sheets[0].notes.value(1), QStringLiteral("B 列的公式没有计算结果，按空白读入"));
    QCOMPARE(book.sheets[0].notes.size(), 1);
    QCOMPARE(book.sheets[1].notes.value(0), QStringLiteral("A 列的公式没有计算结果，按空白读入"));
}

void TestSpreadsheet::compoundFileChainsAreBounded_data()
{
    QTest::addColumn<int>("sector");
    QTest::addColumn<quint32>("next");
    QTest::addColumn<QString>("twin");
    QTest::newRow("stream chain loops") << 5 << quint32(3) << QString();
    QTest::newRow("stream chain leaves the file") << 5 << quint32(0x00FFFFFF) << QString();
    QTest::newRow("directory chain loops") << 1 << quint32(1) << QString();
    QTest::newRow("stream shorter than its size") << 4 << quint32(0xFFFFFFFE) << QString();
    QTest::newRow("two streams share their sectors") << 9 << quint32(0xFFFFFFFE) << "Twin";
}

// Chains that loop or point past the end are refused before FreeXL reads them (it would follow them
// without end); the same file with sound chains reads.
void TestSpreadsheet::compoundFileChainsAreBounded()
{
    QFETCH(int, sector);
    QFETCH(quint32, next);
    QFETCH(QString, twin);
    QTemporaryDir dir;
    QCOMPARE(readError(writeFile(dir.filePath(QStringLiteral("sound.xls")),
                                 compoundFile(QStringLiteral("Workbook"), biff8Workbook()))),
             QString());
    const QString path =
        writeFile(dir.filePath(QStringLiteral("loop.xls")),
                  compoundFile(QStringLiteral("Workbook"), biff8Workbook(), {{sector, next}}, twin));
    QCOMPARE(readError(path),
             QStringLiteral("文件 'loop.xls' 已损坏，无法读取：复合文档的扇区链有环、相交或超出文件末尾。"));
}

// .xlsx files as other programs write them: no shared-string part while cells name shared strings, no
// workbook relationships, local headers that disagree with the central directory, no dimension element for
// a sheet of 300 rows. Read as LibreOffice reads them.
void TestSpreadsheet::workbooksAsOtherProgramsWriteThem()
{
    const QString script = QStringLiteral(R"PY(
import sys, zipfile, struct
wb = '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId9"/></sheets></workbook>'
rows = ''.join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c></row>' % (r, r, r, r, r) for r in range(1, 301))
sheet = '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows + '</sheetData></worksheet>'
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", wb)
    z.writestr("xl/worksheets/sheet1.xml", sheet)
data = bytearray(open(sys.argv[1], "rb").read())
# The second local header's CRC and sizes zeroed: the central directory still has them.
at = data.find(b"PK", 4)
data[at + 14:at + 26] = bytes(12)
open(sys.argv[1], "wb").write(data)
)PY");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.xlsx"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
    QCOMPARE(readError(path), QString());
    const Spreadsheet book = readSpreadsheet(path);
    QCOMPARE(book.sheets.at(0).name, QStringLiteral("S"));
    QCOMPARE(cells(book.sheets.at(0).rows.value(299)), QStringList({"number:300"}));
    const Spreadsheet preview = readSpreadsheet(path, QString(), 20);
    QCOMPARE(preview.sheets.at(0).rows.size(), 20);
    QCOMPARE(preview.sheets.at(0).rowCount, 300);
}

// A BIFF8 workbook whose stream FreeXL does not find (named in capitals) is read by the record walker: shared
// strings across a CONTINUE record, NUMBER, RK, MULRK, LABEL and a formula's cached value.
void TestSpreadsheet::recordWalkerReadsWhatFreeXlGivesUpOn()
{
    QTemporaryDir dir;
    for (const char* name : {"Workbook", "WORKBOOK"}) {
        const QString path = writeFile(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".xls")),
                                       compoundFile(QString::fromLatin1(name), biff8Workbook()));
        const Spreadsheet book = readSpreadsheet(path);
        QCOMPARE(book.sheets.size(), 1);
        QCOMPARE(book.sheets[0].name, QStringLiteral("S"));
        QCOMPARE(cells(book.sheets[0].rows.value(0)), QStringList({"text:名称", "text:ab中"}));
        QCOMPARE(cells(book.sheets[0].rows.value(1)),
                 QStringList({"number:13800000000", "number:100000", "number:0.25", "number:7"}));
        QCOMPARE(cells(book.sheets[0].rows.value(2)), QStringList({"text:hi", "number:6"}));
    }
}

// Excel 5.0/95 keeps its sheets in a "Book" stream of BIFF5 records: read, or refused with what to do.
void TestSpreadsheet::excel95IsReadOrRefusedInWords()
{
    QTemporaryDir dir;
    const QByteArray biff5 = record(0x0809, u16s({0x0500, 0x0005, 0x0DBB, 0x07CC})) + record(0x000A, {});
    const QString path =
        writeFile(dir.filePath(QStringLiteral("old.xls")), compoundFile(QStringLiteral("Book"), biff5));
    QCOMPARE(readError(path),
             QStringLiteral("这是 Excel 5.0/95 格式的文件，请在电子表格程序中另存为 .xlsx 后再导入。"));
}

BRIMVALE_TEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
