/*
 * Checks the spreadsheet reader against files made by other programs or assembled byte by byte, so
 * the reader is not tested with its own output. Workbooks start as JSON rows, are written by
 * openpyxl and, where wanted, converted by LibreOffice; CSV and damaged files are written directly
 * from bytes. Successful reads are flattened to "kind:value" texts and compared row by row, while
 * failed reads are reduced to their error message. The date conversion is tested on plain numbers
 * without a file. Files live in temporary directories that vanish with the test.
 */
#include "fixture.h"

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
// Returns the path so that a call can stand directly inside readSpreadsheet or readError. The file
// is closed on return, so the bytes are on disk before the reader opens it.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure too. The helper returns a value, so it cannot use the
    // QVERIFY macros and aborts the run instead.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    // The encoder returns an object that encodes only when it becomes a QByteArray. That happens
    // in this return, while the encoder still exists.
    return encoder(text);
}

// The cells of a row as "kind:value" texts, so a whole row compares at once.
QStringList cells(const QVariantList& row)
{
    QStringList out;
    for (const QVariant& v : row) {
        // Goes by the stored type and not by what the value could be converted to, so a number
        // that was read as text shows up as "text:2" and not "number:2".
        switch (v.metaType().id()) {
        case QMetaType::QString:
            out << QStringLiteral("text:") + v.toString();
            break;
        case QMetaType::Double:
            // Seventeen significant digits identify a double exactly, so 0.1 appears as
            // 0.10000000000000001 and a value that is off in its last bit fails.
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
            // Reached by an invalid QVariant, and also by types not listed above: an int would
            // appear as "empty:", so the reader has to deliver numbers as double.
            out << QStringLiteral("empty:");
        }
    }
    return out;
}

// The reading error's message, empty when the file reads.
QString readError(const QString& path, const QString& encoding = QString())
{
    // Only FileError becomes a message. Another kind of exception passes through and fails the
    // test instead of looking like a refusal.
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
    // JSON has no date type, so a date travels to the workbook writer as an object with a marker
    // key; a plain string would arrive as text.
    return {{"date", iso}};
}

QJsonObject formula(const QString& f)
{
    // Marked by a key like the date, so that the writer can tell a formula from ordinary text.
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

// A workbook as openpyxl writes it: shared strings, a date cell, a gap, a second sheet.
const QJsonArray Sample = {
    sheetOf(QStringLiteral("资产"), {row({"名称", "数量", "购买日期", "价格"}), row({"电脑", 2, date("2024-02-29"), 0.1}),
                                    row({}), row({"椅子 \"A\"", 5, QJsonValue(), 37.25, true})}),
    sheetOf(QStringLiteral("Sheet2"), {row({QJsonValue(), "B1"})}),
};
} // namespace

// Slots ending in _data supply the rows for the test of the same name, which then runs once per
// row and fetches its columns with QFETCH. The order of the values in newRow must match the order
// of the addColumn calls.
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
};

void TestSpreadsheet::readsIndependentWorkbooks_data()
{
    // "openpyxl" means the file is read as written. The other two values are passed to LibreOffice
    // as the target format and also become the file's extension.
    QTest::addColumn<QString>("writer");
    QTest::newRow("xlsx by openpyxl") << "openpyxl";
    QTest::newRow("xlsx by LibreOffice") << "xlsx";
    QTest::newRow("xls by LibreOffice") << "xls";
}

void TestSpreadsheet::readsIndependentWorkbooks()
{
    QFETCH(QString, writer);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("sample.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(path, Sample));
    if (writer != QStringLiteral("openpyxl")) {
        QTemporaryDir out;
        const QString converted = convertWithLibreOffice(path, writer, out.path());
        QVERIFY(!converted.isEmpty());
        // The converted file sits in a directory that is deleted at the end of this block, so it
        // is moved out first. It gets a new name because QFile::rename does not overwrite, and
        // sample.xlsx is already there.
        path = dir.filePath(QStringLiteral("converted.") + writer);
        QVERIFY(QFile::rename(converted, path));
    }

    const Spreadsheet book = readSpreadsheet(path);
    QCOMPARE(book.format, writer == QStringLiteral("xls") ? Spreadsheet::Xls : Spreadsheet::Xlsx);
    QCOMPARE(book.sheets.size(), 2);
    QCOMPARE(book.sheets[0].name, QStringLiteral("资产"));
    const QVector<QVariantList>& rows = book.sheets[0].rows;
    QCOMPARE(rows.size(), 4);
    QCOMPARE(cells(rows[0]), QStringList({"text:名称", "text:数量", "text:购买日期", "text:价格"}));
    // The whole number 2 has to come back as a double, and the date as a date and not as its
    // serial number.
    QCOMPARE(cells(rows[1]), QStringList({"text:电脑", "number:2", "date:2024-02-29", "number:0.10000000000000001"}));
    // Writers may store the blank row with no cells or with several empty ones. Both pass, since
    // nothing is left once the "empty:" marks are removed; the row itself must still be counted.
    QVERIFY(cells(rows[2]).join(QString()).remove(QStringLiteral("empty:")).isEmpty());
    // The missing date keeps its place as an empty cell, so the price stays in column four. The
    // fifth cell must survive although the heading row has just four.
    QCOMPARE(cells(rows[3]), QStringList({"text:椅子 \"A\"", "number:5", "empty:", "number:37.25", "bool:1"}));
    QCOMPARE(book.sheets[1].name, QStringLiteral("Sheet2"));
    // A1 was never filled, yet it must be returned as empty, or B1 would slide into the first
    // column. value(0) gives an empty list for a sheet without rows, so that case fails the
    // comparison instead of asserting.
    QCOMPARE(cells(book.sheets[1].rows.value(0)), QStringList({"empty:", "text:B1"}));
}

void TestSpreadsheet::previewReadsOnlyTheFirstRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(path, Sample));
    // The limit of 2 cuts the four sample rows to the heading and one data row. rowCount still
    // reports all 4, the blank one included, and complete is false, so a caller can tell a preview
    // from the whole sheet.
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
    // Even the xlsx case goes through LibreOffice, because openpyxl stores a formula without a
    // computed value and there would be nothing cached to read.
    const QString path = convertWithLibreOffice(source, format, out.path());
    QVERIFY(!path.isEmpty());
    const Spreadsheet book = readSpreadsheet(path);
    // With A1 = 2 and B1 = 3 the product is 6, a number, while joining "数量" to A1 gives the text
    // "数量2". Both result kinds are therefore covered.
    QCOMPARE(cells(book.sheets[0].rows.value(0)), QStringList({"number:2", "number:3", "number:6", "text:数量2"}));
}

void TestSpreadsheet::readsCsvInItsEncodingAndDelimiter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("delimiter");
    // Packs the quoting rules into three records: a comma inside quotes, doubled quotes standing
    // for one, and a line break inside a field. The last record ends in two empty fields.
    const QString text = QStringLiteral("名称,数量,备注\r\n\"电脑, 笔记本\",2,\"说 \"\"好\"\"\n第二行\"\r\n椅子,,\r\n");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QString() << "UTF-8" << ",";
    QTest::newRow("UTF-8") << text.toUtf8() << QString() << "UTF-8" << ",";
    QTest::newRow("GB18030") << gb18030(text) << QString() << "GB18030" << ",";
    QString semicolons = text;
    // Only the separating commas are replaced. The one inside "电脑, 笔记本" stays, so the reader must
    // find the semicolon although a comma also occurs, and the expected rows remain the same.
    semicolons.replace(QStringLiteral(",2,"), QStringLiteral(";2;")).replace(QStringLiteral("椅子,,"), QStringLiteral("椅子;;"));
    semicolons.replace(QStringLiteral("名称,数量,备注"), QStringLiteral("名称;数量;备注"));
    QTest::newRow("semicolons") << gb18030(semicolons) << QString() << "GB18030" << ";";
    QString tabs = semicolons;
    // Every semicolon in this text is a separator, so all of them can be replaced at once.
    tabs.replace(u';', u'\t');
    QTest::newRow("tabs") << tabs.toUtf8() << QString() << "UTF-8" << "\t";
    // ASCII-only text is valid in both: the operator's choice stands.
    QTest::newRow("chosen encoding") << gb18030(text) << "GB18030" << "GB18030" << ",";
}

void TestSpreadsheet::readsCsvInItsEncodingAndDelimiter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, forced);
    QFETCH(QString, encoding);
    QFETCH(QString, delimiter);
    QTemporaryDir dir;
    const Spreadsheet book = readSpreadsheet(writeFile(dir.filePath(QStringLiteral("list.csv")), bytes), forced);
    QCOMPARE(book.format, Spreadsheet::Csv);
    QCOMPARE(book.encoding, encoding);
    QCOMPARE(QString(book.delimiter), delimiter);
    const QVector<QVariantList>& rows = book.sheets.at(0).rows;
    // The text has four line ends but three records: one break lies inside quotes, and the final
    // one must not start an empty fourth row.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(cells(rows[0]), QStringList({"text:名称", "text:数量", "text:备注"}));
    QCOMPARE(cells(rows[1]), QStringList({"text:电脑, 笔记本", "text:2", "text:说 \"好\"\n第二行"}));
    // Empty fields at the end of a line are kept, so "椅子,," still gives three cells.
    QCOMPARE(cells(rows[2]), QStringList({"text:椅子", "empty:", "empty:"}));
}

void TestSpreadsheet::refusesBadFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("message");
    // The length is given because the data contains zero bytes; without it the array would stop at
    // the first one, after 8 of the 16 bytes. The name ends in .xls, so the refusal has to come
    // from the content.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("picture") << "list.xls" << png << QString() << "文件 'list.xls' 不是电子表格";
    QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The filler follows a valid xls signature. The file is thus recognised as a workbook and must
    // be reported as damaged, not as something other than a spreadsheet.
    ole += QByteArray(600, '\x7f');
    QTest::newRow("damaged xls") << "list.xls" << ole << QString() << "文件 'list.xls' 已损坏，无法读取";
    QTest::newRow("damaged xlsx") << "list.xlsx" << QByteArray("PK\x03\x04\x14\0\0\0\x08\0garbage", 17) << QString()
                                  << "文件 'list.xlsx' 已损坏，无法读取";
    const QByteArray mixed = QStringLiteral("名称,数量\n").toUtf8() + gb18030(QStringLiteral("电脑,2\n"));
    QTest::newRow("mixed encodings") << "list.csv" << mixed << QString()
                                     << "文件 'list.csv' 混有不同的文字编码：第 1 行是 UTF-8，第 2 行不是。";
    QTest::newRow("not the chosen encoding")
        << "list.csv" << gb18030(QStringLiteral("名称\n电脑\n")) << "UTF-8" << "文件 'list.csv' 的第 1 行不是 UTF-8 编码的文字。";
}

void TestSpreadsheet::refusesBadFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString error = readError(writeFile(dir.filePath(name), bytes), encoding);
    // Only the start is compared, which leaves room for further detail after it. A file that reads
    // without error gives an empty string and fails here too.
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
    // With -c the script's own arguments begin at sys.argv[1], so bomb and other must be passed in
    // this order.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, bomb, other});
    QVERIFY(python.waitForFinished(120000) && python.exitCode() == 0);
    // Makes sure the file is small on disk, so the refusal below can only be due to the unpacked
    // size.
    QVERIFY(QFileInfo(bomb).size() < 2 * 1024 * 1024);
    // The sheet unpacks to just over 201 MB, barely above the 200 MB limit, and is refused for its
    // size before its content matters.
    QCOMPARE(readError(bomb), QStringLiteral("文件 'bomb.xlsx' 的工作表解压后超过 200 MB，不予读取。"));
    // This one is a proper zip archive, so it must be refused for the missing workbook part and
    // not as damaged.
    QCOMPARE(readError(other), QStringLiteral("文件 'letter.xlsx' 不是 Excel 工作簿（缺少 xl/workbook.xml）。"));
}

void TestSpreadsheet::excelDatesCountTheFictitiousLeapDay()
{
    // Excel numbers days from 1 and counts a 29 February 1900 that did not exist as day 60. Day 59
    // is therefore 28 February and day 61 is 1 March, and from there on the serial is one ahead of
    // the real count of days.
    QCOMPARE(excelDate(1), QVariant(QDate(1900, 1, 1)));
    QCOMPARE(excelDate(59), QVariant(QDate(1900, 2, 28)));
    QCOMPARE(excelDate(61), QVariant(QDate(1900, 3, 1)));
    QCOMPARE(excelDate(45351), QVariant(QDate(2024, 2, 29)));
    // The second argument selects the 1904 date system, in which day 0 is 1 January 1904 and no
    // invented day has to be allowed for.
    QCOMPARE(excelDate(0, true), QVariant(QDate(1904, 1, 1)));
    // The fraction is the part of the day gone by: 0.75 of 24 hours is 18:00. A whole number gives
    // a QDate, one with a fraction a QDateTime.
    QCOMPARE(excelDate(45351.75), QVariant(QDateTime(QDate(2024, 2, 29), QTime(18, 0))));
}

BRIMVALE_TEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
