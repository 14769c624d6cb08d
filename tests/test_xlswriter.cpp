/*
 * Checks XlsWriter by writing real workbooks into temporary directories and comparing what an
 * independent reader gets back with what went in. Most tests send rows through writeWorkbook(),
 * have readBack() turn the file into JSON through a Python script, and pick cells out with
 * sheetRows() and cell(). In that JSON a cell is an array of kind, value and format, and a sheet
 * holds its name and rows. The failure tests skip the reader: they check the FileError raised and
 * which files remain in the directory. FileSizeLimit provokes write errors by lowering a limit
 * that holds for the whole process until the object is destroyed.
 */
#include "fixture.h"

#include "data/errors.h"
#include "data/xlswriter.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <functional>
#include <limits>

#include <sys/resource.h>

#ifndef BRIMVALE_TESTS_DIR
// Must stay a string literal, because readBack() joins it to the script name by literal
// concatenation. This fallback is a relative path, so it works only when the tests run from the
// directory that contains it.
#define BRIMVALE_TESTS_DIR "tests"
#endif

namespace {

// The row capacity of one sheet in the xls format, the title row included. Expected sheet sizes
// below are derived from it.
constexpr int kSheetRows = 65536;

// Writes count rows made by makeRow, announcing rowCount.
void writeWorkbook(const QString& path, int rowCount, int count,
                   const std::function<QVariantList(int)>& makeRow)
{
    // rowCount and count may differ, which is how a test announces more rows than it delivers. A
    // FileError from any of these calls passes through to the caller, and the writer is destroyed
    // on the way out.
    XlsWriter writer(path, rowCount);
    writer.begin();
    for (int i = 0; i < count; ++i)
        writer.addRow(makeRow(i));
    writer.finish();
}

// The workbook as seen by xlrd, an independent reader; empty when it could not be read.
QJsonObject readBack(const QString& path)
{
    QProcess reader;
    reader.start("/usr/bin/python3", {QString(BRIMVALE_TESTS_DIR "/read_xls.py"), path});
    // Ten minutes, since the large workbooks take the reader a while. waitForFinished() also
    // returns false when the interpreter could not be started, so that case ends in the same
    // warning and empty object.
    if (!reader.waitForFinished(600000) || reader.exitStatus() != QProcess::NormalExit ||
        reader.exitCode() != 0) {
        qWarning().noquote() << "read_xls.py failed:" << reader.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

QJsonArray sheetRows(const QJsonObject& book, int sheet)
{
    return book["sheets"].toArray().at(sheet).toObject()["rows"].toArray();
}

QJsonArray cell(const QJsonArray& rows, int row, int col)
{
    // An index past the end yields an undefined value and then an empty array, so a missing row or
    // cell shows up as a failed comparison and not as a crash.
    return rows.at(row).toArray().at(col).toArray();
}

// A 32-bit field of the compound file header (0x48: the number of DIFAT sectors).
quint32 headerField(const QString& path, int offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(512);
    // A file that is missing or shorter than the 512-byte header gives 0, which fails the caller's
    // minimum check. The offset must leave room for four bytes, so 508 is the highest usable one.
    return header.size() == 512 ? qFromLittleEndian<quint32>(header.constData() + offset) : 0;
}

// The files in dir, hidden ones included: the writer's temporary sheet data must not stay behind.
QStringList filesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Caps the size of files this process may write, so writes fail with EFBIG as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old limit is read before anything changes, since the destructor restores from it.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process. With the signal ignored, an oversized
        // write returns an error that the writer can report.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process may raise the soft one again afterwards.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first and the signal handler second. In the reverse order, a write
        // between the two calls could still exceed the cap and end the process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved;
    void (*m_savedHandler)(int);
};

} // namespace

// Qt Test calls each _data slot before the slot it is named after, then runs that slot once per
// data row. As the class is declared in a .cpp file, its moc output has to be included at the end
// of that same file.
class TestXlsWriter : public QObject {
    Q_OBJECT

private slots:
    void cellKinds();
    void emptyCellsKeepPositions();
    void longText_data();
    void longText();
    void sharedStrings();
    void sheetLayout_data();
    void sheetLayout();
    void largeWorkbookUsesDifat();
    void moreRowsThanSheetsAllow();
    void uncreatableFile_data();
    void uncreatableFile();
    void writeErrors_data();
    void writeErrors();
};

// One case per row, so each value is its own small workbook cell; the whole workbook stays under the
// 4096 bytes below which a stream would belong in the compound file's mini stream.
void TestXlsWriter::cellKinds()
{
    // The name only labels failure messages. The other members are the value handed to the writer
    // and the three parts the reader must return for it.
    struct Case {
        const char* name;
        QVariant input;
        QString kind;
        QJsonValue value;
        QString format;
    };
    // The emoji takes two UTF-16 units, the 255th and 256th here, so a cut after 255 units would
    // split it. The text has 254 + 2 + 3 = 259 units in total.
    const QString pairAcrossLabelLimit = QString(254, 'a') + QString::fromUtf8("😀") + "bbb";
    // The integer cases sit on both sides of the signed 30-bit range, -536870912 to 536870911,
    // which is what the format's compact number encoding can hold. Dates start at 1 March 1900
    // because the format's 1900 date system counts a 29 February that never existed, which makes
    // earlier serial numbers ambiguous. NaN has no number form in a cell and is expected as an
    // error value.
    const QList<Case> cases = {
        {"chinese", QString::fromUtf8("资产编号：仓库甲"), "text", QString::fromUtf8("资产编号：仓库甲"),
         "General"},
        {"latin-1 only", QString::fromUtf8("café Ünïcødé"), "text", QString::fromUtf8("café Ünïcødé"),
         "General"},
        {"surrogate pair", QString::fromUtf8("ok 😀"), "text", QString::fromUtf8("ok 😀"), "General"},
        {"pair across the 255 of a label", pairAcrossLabelLimit, "text", pairAcrossLabelLimit, "General"},
        {"int", 42, "number", 42, "General"},
        {"negative int", -7, "number", -7, "General"},
        {"largest 30-bit int", 536870911, "number", 536870911, "General"},
        {"just past 30 bits", 536870912, "number", 536870912, "General"},
        {"smallest 30-bit int", -536870912, "number", -536870912, "General"},
        {"int min", std::numeric_limits<int>::min(), "number", double(std::numeric_limits<int>::min()),
         "General"},
        {"uint max", std::numeric_limits<uint>::max(), "number", double(std::numeric_limits<uint>::max()),
         "General"},
        {"qlonglong", qlonglong(1) << 40, "number", double(qlonglong(1) << 40), "General"},
        {"four decimals", 12.3456, "number", 12.3456, "General"},
        {"negative decimal", -0.0001, "number", -0.0001, "General"},
        {"integral double", 3.0, "number", 3, "General"},
        {"nan", std::numeric_limits<double>::quiet_NaN(), "error", "#NUM!", "General"},
        {"date", QDate(2024, 2, 29), "date", "2024-02-29", "yyyy-mm-dd"},
        {"first unambiguous date", QDate(1900, 3, 1), "date", "1900-03-01", "yyyy-mm-dd"},
        {"date time", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 30)), "date", "2023-12-31 23:59:30",
         "yyyy-mm-dd hh:mm:ss"},
        {"true", true, "bool", true, "General"},
        {"false", false, "bool", false, "General"},
    };

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("cells.xls");
    {
        // A longer file in its place must be truncated, not overwritten in part.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    writeWorkbook(path, cases.size(), cases.size(), [&](int i) { return QVariantList{cases[i].input}; });
    // 5632 bytes are the 512-byte header, a stream padded to 4096 bytes and two 512-byte sectors
    // for the directory and the FAT. If added cases push the stream past 4096 bytes the file grows
    // beyond this, and the test asks for a smaller set. Leftovers of the 100000-byte file would
    // fail here as well.
    QVERIFY2(QFileInfo(path).size() <= 512 + 4096 + 1024,
             "fixture no longer exercises the short-stream case");

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["log"].toString(), QString());
    QCOMPARE(book["sheets"].toArray().size(), 1);
    const QJsonArray rows = sheetRows(book, 0);
    QCOMPARE(rows.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonArray got = cell(rows, i, 0);
        const QByteArray what = cases[i].name;
        QVERIFY2(got.at(0).toString() == cases[i].kind, what + ": kind " + got.at(0).toString().toUtf8());
        // Compares QJsonValue objects, so the JSON type has to match too: a number read back as a
        // string fails even if its digits are right.
        QVERIFY2(got.at(1) == cases[i].value,
                 what + ": " + QJsonDocument(got).toJson(QJsonDocument::Compact));
        QVERIFY2(got.at(2).toString() == cases[i].format, what + ": format " + got.at(2).toString().toUtf8());
    }
}

void TestXlsWriter::emptyCellsKeepPositions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.xls");
    // The first row has gaps before and between values, the second has nothing but empties, and
    // the third mixes the different kinds of empty value.
    const QList<QVariantList> input = {
        {QVariant(), 1, QVariant(), "x"},
        {QVariant(), QVariant()},
        {QString(), QDate(), 2, QVariant()},
    };
    writeWorkbook(path, input.size(), input.size(), [&](int i) { return input[i]; });

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["log"].toString(), QString());
    const QJsonArray rows = sheetRows(book, 0);
    QCOMPARE(rows.size(), 3);
    auto kinds = [&](int row) {
        QStringList result;
        for (const QJsonValue& c : rows.at(row).toArray())
            result << c.toArray().at(0).toString();
        return result;
    };
    QCOMPARE(kinds(0), QStringList({"empty", "number", "empty", "text"}));
    // A row without any cell must still count as a row, otherwise the third row would move up and
    // the size check above would see two.
    QCOMPARE(kinds(1), QStringList());
    // Empty strings and null dates are empty cells too; trailing empties leave no cell at all.
    QCOMPARE(kinds(2), QStringList({"empty", "empty", "number"}));
    QCOMPARE(cell(rows, 2, 2).at(1).toDouble(), 2.0);
}

void TestXlsWriter::longText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString han = QString::fromUtf8("中");
    const QString emoji = QString::fromUtf8("😀");
    const QString full = QString(32767, 'x');
    QTest::newRow("255, the longest label") << QString(255, 'a') << QString(255, 'a');
    QTest::newRow("256, the shortest shared") << QString(256, 'a') << QString(256, 'a');
    // A record holds up to 8224 bytes. The first takes 4106 of these characters, a continuation
    // takes 4111 after its one flag byte, and the remaining 83 need a third record.
    QTest::newRow("8300 Chinese over three records") << han.repeated(8300) << han.repeated(8300);
    // The first record holds 4106 two-byte characters of the first string; the 4106th is a high surrogate.
    const QString pairOnBoundary = han.repeated(4105) + emoji.repeated(10);
    QTest::newRow("pair on a record boundary") << pairOnBoundary << pairOnBoundary;
    QTest::newRow("32767, a full cell") << full << full;
    QTest::newRow("32768 is cut") << full + "y" << full;
    // The text is 32768 units long. Cutting it at 32767 would keep a lone high surrogate, so the
    // whole pair goes and 32766 units remain.
    QTest::newRow("cut keeps a pair whole") << QString(32766, 'x') + emoji << QString(32766, 'x');
}

// Each text alone in a workbook, between two short cells, so the string table holds just it.
void TestXlsWriter::longText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("long.xls");
    // The short cells around the text show that the reader is still in step after it: a wrong
    // length in the table or the cell would disturb "after".
    writeWorkbook(path, 1, 1, [&](int) { return QVariantList{"before", text, "after"}; });

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["log"].toString(), QString());
    const QJsonArray rows = sheetRows(book, 0);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(cell(rows, 0, 0).at(1).toString(), QString("before"));
    const QString got = cell(rows, 0, 1).at(1).toString();
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected); // QCOMPARE would print 32767 characters
    QCOMPARE(cell(rows, 0, 2).at(1).toString(), QString("after"));
    // Checked after finish(), when the workbook must be the only file left.
    QCOMPARE(filesIn(dir), QStringList{"long.xls"});
}

// Long texts repeated in many cells are stored once; every cell still reads back its own text.
void TestXlsWriter::sharedStrings()
{
    // The first fills its record to two bytes short of the end, too few for the next string's header.
    QStringList texts = {QString(8224 - 8 - 3 - 2, 'a')};
    for (int i = 0; i < 20; ++i) // 2000 bytes each, so buckets of the EXTSST start inside CONTINUE records
        texts << QString::number(i) + QString::fromUtf8("备注").repeated(500);
    const int rowCount = 60;
    auto makeRow = [&](int i) {
        // With 21 texts, the first column goes through all of them in turn, while the last one
        // uses only indexes 0, 7 and 14. Every text therefore occurs at least twice in the 60
        // rows.
        return QVariantList{texts[i % texts.size()], i, texts[(i * 7) % texts.size()]};
    };

    QTemporaryDir dir;
    const QString path = dir.filePath("shared.xls");
    writeWorkbook(path, rowCount, rowCount, makeRow);
    qint64 stored = 0;
    // The text of 'a's is stored with one byte per character. The others start with a digit but
    // contain Chinese, so all their characters take two bytes.
    for (const QString& text : texts)
        stored += text.size() * (text.at(0) == 'a' ? 1 : 2);
    // The texts add up to about 48 KB when stored once, and 16 KB are allowed for everything else.
    // Storing them per cell would take over 100 KB for the first column alone.
    QVERIFY2(QFileInfo(path).size() < stored + 16384, "repeated texts are stored more than once");

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["log"].toString(), QString());
    const QJsonArray rows = sheetRows(book, 0);
    QCOMPARE(rows.size(), rowCount);
    for (int i = 0; i < rowCount; ++i) {
        const QVariantList expected = makeRow(i);
        if (cell(rows, i, 0).at(1).toString() != expected[0].toString() ||
            cell(rows, i, 1).at(1).toInt() != i ||
            cell(rows, i, 2).at(1).toString() != expected[2].toString())
            QFAIL(qPrintable(QString("row %1 does not read back").arg(i)));
    }
}

void TestXlsWriter::sheetLayout_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<int>>("sheetRows");

    QTest::newRow("no rows") << 0 << 0 << QList<int>{0};
    QTest::newRow("one row") << 1 << 1 << QList<int>{1};
    QTest::newRow("full sheet") << kSheetRows << kSheetRows << QList<int>{kSheetRows};
    QTest::newRow("one row over") << kSheetRows + 1 << kSheetRows + 1 << QList<int>{kSheetRows, 2};
    // The title is repeated, so a further sheet takes 65535 new rows. Of 131072 rows the first
    // sheet holds 65536 and the second 65535, which leaves one row below the title on the third.
    QTest::newRow("three sheets") << 2 * kSheetRows << 2 * kSheetRows
                                  << QList<int>{kSheetRows, kSheetRows, 2};
    // The number of sheets follows the announced count. Ten rows fit on the first sheet, and the
    // second, already promised, holds just the title.
    QTest::newRow("fewer rows than announced") << kSheetRows + 1 << 10 << QList<int>{10, 1};
}

// Every data row must appear exactly once, in order, with the title row on top of each further sheet.
// The title is long, so every sheet refers to the shared string table placed before all sheets.
void TestXlsWriter::sheetLayout()
{
    QFETCH(int, announced);
    QFETCH(int, added);
    QFETCH(QList<int>, sheetRows);

    const QString title = QString::fromUtf8("标题").repeated(150);
    QTemporaryDir dir;
    const QString path = dir.filePath("layout.xls");
    writeWorkbook(path, announced, added,
                  [&](int i) { return i == 0 ? QVariantList{title} : QVariantList{i}; });

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["log"].toString(), QString());
    const QJsonArray sheets = book["sheets"].toArray();
    QCOMPARE(sheets.size(), sheetRows.size());
    int next = 0; // index of the next row added that should appear
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets.at(s).toObject();
        QCOMPARE(sheet["name"].toString(), QString("Sheet%1").arg(s + 1));
        const QJsonArray rows = sheet["rows"].toArray();
        QCOMPARE(rows.size(), sheetRows[s]);
        for (int r = 0; r < rows.size(); ++r) {
            const QJsonArray c = cell(rows, r, 0);
            // The title counts as an added row only on the first sheet. On later sheets it is a
            // repeat, so next stays put and the following row must continue the numbering from the
            // sheet before.
            if (r == 0 && (s > 0 || next == 0)) {
                QCOMPARE(c.at(1).toString(), title);
                if (s == 0)
                    ++next;
                continue;
            }
            if (c.at(1).toInt() != next)
                QFAIL(qPrintable(QString("sheet %1 row %2 holds %3, expected %4")
                                     .arg(s + 1)
                                     .arg(r)
                                     .arg(c.at(1).toInt())
                                     .arg(next)));
            ++next;
        }
    }
    // Catches rows missing at the very end, which the loop cannot notice because it only looks at
    // rows that were read.
    QCOMPARE(next, added);
}

// Over 236 FAT sectors (about 15.5 MB) the FAT list needs a chain of more than one DIFAT sector.
// Some rows on both sheets carry a distinct long memo, so the sheets start far behind the string table.
void TestXlsWriter::largeWorkbookUsesDifat()
{
    const int rowCount = kSheetRows + 4000;
    const QString text = QString::fromUtf8("仓库资产盘点记录备注").repeated(5); // 50 characters
    // Every 500th memo has at least 300 characters, more than the 255 a label can hold, and starts
    // with its row number, so it becomes an entry of its own in the shared string table. The other
    // memos are 50 characters long and stay below that limit.
    auto memo = [&](int i) { return i % 500 == 0 ? QString::number(i) + text.repeated(6) : text; };
    auto makeRow = [&](int i) {
        if (i == 0)
            return QVariantList{QString::fromUtf8("编号"), QString::fromUtf8("名称"),
                                QString::fromUtf8("日期"), QString::fromUtf8("金额"),
                                QString::fromUtf8("备注")};
        return QVariantList{i, QString::number(i) + text, QDate(2020, 1, 1).addDays(i % 3000), i + 0.25,
                            memo(i)};
    };

    QTemporaryDir dir;
    const QString path = dir.filePath("large.xls");
    writeWorkbook(path, rowCount, rowCount, makeRow);
    // The header lists 109 FAT sectors itself and each DIFAT sector adds 127, so two are needed
    // from the 237th on. Without this check, a smaller fixture would pass without ever testing the
    // chain.
    QVERIFY2(headerField(path, 0x48) >= 2, "fixture too small to need a chain of DIFAT sectors");

    const QJsonObject book = readBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book["log"].toString(), QString());
    const QJsonArray sheets = book["sheets"].toArray();
    QCOMPARE(sheets.size(), 2);
    const QJsonArray first = sheetRows(book, 0), second = sheetRows(book, 1);
    QCOMPARE(first.size(), kSheetRows);
    // 4000 rows spill over, and the repeated title makes it 4001.
    QCOMPARE(second.size(), rowCount - kSheetRows + 1);
    QCOMPARE(cell(second, 0, 4).at(1).toString(), QString::fromUtf8("备注"));
    for (int i = 1; i < rowCount; ++i) {
        // Row 0 of the second sheet is the repeated title, so row 65536 is found at index 1 there.
        const QJsonArray row =
            i < kSheetRows ? first.at(i).toArray() : second.at(i - kSheetRows + 1).toArray();
        const QVariantList expected = makeRow(i);
        // The amounts compare exactly because a quarter has an exact binary form. Dates are
        // compared as ISO text, the form in which the reader returns them.
        const bool same =
            row.size() == 5 && row.at(0).toArray().at(1).toInt() == i &&
            row.at(1).toArray().at(1).toString() == expected[1].toString() &&
            row.at(2).toArray().at(1).toString() == expected[2].toDate().toString(Qt::ISODate) &&
            row.at(3).toArray().at(1).toDouble() == i + 0.25 &&
            row.at(4).toArray().at(1).toString() == expected[4].toString();
        if (!same)
            QFAIL(qPrintable(QString("row %1 read back as %2").arg(i).arg(QJsonDocument(row).toJson())));
    }
}

void TestXlsWriter::moreRowsThanSheetsAllow()
{
    QTemporaryDir dir;
    {
        // Ten announced rows mean a single sheet. It still takes rows up to its full capacity, far
        // beyond the announced count, and only row 65537 has nowhere to go. The inner block
        // destroys the writer without finish() before the directory is listed.
        XlsWriter writer(dir.filePath("over.xls"), 10);
        writer.begin();
        for (int i = 0; i < kSheetRows; ++i)
            writer.addRow({i});
        QVERIFY_THROWS_EXCEPTION(FileError, writer.addRow({kSheetRows}));
    }
    // An abandoned writer leaves the unfinished workbook to its caller, but not its sheet data.
    QCOMPARE(filesIn(dir), QStringList{"over.xls"});
}

void TestXlsWriter::uncreatableFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("explanation"); // put before the system's own text
    QTest::newRow("missing directory") << "no/such/dir/out.xls"
                                       << "文件或文件夹不存在。";
    QTest::newRow("path is a directory") << "existing"
                                         << "这是文件夹，不是文件。";
}

void TestXlsWriter::uncreatableFile()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, explanation);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("existing"));
    const QString path = dir.filePath(relativePath);
    // A plain QFile is made to fail on the same path first, to learn the system's wording for the
    // error. The expected message then holds on any locale.
    QFile probe(path);
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    const QString reason = probe.errorString();
    QVERIFY(!reason.isEmpty());

    // Constructed outside the try block, so the FileError has to come from begin().
    XlsWriter writer(path, 3);
    try {
        writer.begin();
        QFAIL("begin() did not throw");
    } catch (const FileError& e) {
        // The three-argument arg() fills all places in one pass, so a percent sign in the path or
        // reason is not taken for another placeholder.
        QCOMPARE(e.message(),
                 QString::fromUtf8("无法创建文件 '%1'：%2（%3）").arg(path, explanation, reason));
    }
    // A failed begin() must neither remove the directory that was in the way nor leave anything at
    // the missing path.
    const QFileInfo info(path);
    if (relativePath == "existing")
        QVERIFY(info.isDir());
    else
        QVERIFY(!info.exists());
}

void TestXlsWriter::writeErrors_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("messageStart");

    // 100 bytes cannot hold the 512-byte header, so the failure already counts as one of creating
    // the file.
    QTest::newRow("header does not fit") << 100 << 3 << QString::fromUtf8("无法创建文件");
    QTest::newRow("rows do not fit") << 200000 << 100000 << QString::fromUtf8("无法写入文件");
    // A three-row workbook is 5632 bytes; the stream fits, the directory and FAT after it do not.
    QTest::newRow("container does not fit") << 5000 << 3 << QString::fromUtf8("无法写入文件");
}

void TestXlsWriter::writeErrors()
{
    QFETCH(int, limit);
    QFETCH(int, rows);
    QFETCH(QString, messageStart);

    QTemporaryDir dir;
    const QString path = dir.filePath("full.xls");
    QString message;
    {
        // The cap ends with this block, before any check runs, so test output that goes to a file
        // is not cut off by it.
        const FileSizeLimit cap(limit);
        try {
            writeWorkbook(path, rows, rows, [](int i) { return QVariantList{i, QString::fromUtf8("文本")}; });
        } catch (const FileError& e) {
            message = e.message();
        }
    }
    QVERIFY2(message.startsWith(QString::fromUtf8("%1 '%2'：").arg(messageStart, path)), qPrintable(message));
    // The quotes, space and colon around the path account for four characters, so this asks for at
    // least two characters of reason after them.
    QVERIFY2(message.size() > messageStart.size() + path.size() + 5, "no reason given");
    // When creation fails the partial file is removed, while a later write error leaves the
    // unfinished workbook in place. In both cases the temporary sheet data must be gone.
    if (messageStart == QString::fromUtf8("无法创建文件"))
        QCOMPARE(filesIn(dir), QStringList());
    else
        QCOMPARE(filesIn(dir), QStringList{"full.xls"});
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    return execTests<TestXlsWriter>(argc, argv);
}
#include "test_xlswriter.moc"
