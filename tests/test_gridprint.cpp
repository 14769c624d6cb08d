// Printed grids: the PDF's text layer and what stays readable on the page.
#include "fixture.h"

#include "movements/prnunit.h"
#include "widgets/datagrid.h"
#include "widgets/depttree.h"
#include "widgets/gridoutput.h"
#include "widgets/reportpage.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

class TestGridPrint : public QObject {
    Q_OBJECT
private slots:
    void textLayerNamesIdeographsNotRadicals();
    void columnsStayReadable_data();
    void columnsStayReadable();
    void formsKeepA4AfterTheDialogChangedThePaper();
    void pageRangePrintsThosePagesOnly();
    void titlesAndWordsStayWholeWhileThePageHasRoom_data();
    void titlesAndWordsStayWholeWhileThePageHasRoom();
    void cellCutAfterThreeLinesEndsWithEllipsis();
};

namespace {
// Characters whose glyphs some CJK fonts share with a Kangxi radical or a radical supplement form.
const QString SharedWithRadicals = QStringLiteral("文门一人口日月木水火言金长马民母车见贝");

// The box of everything inked on the first page, in points (rendered at 72 dpi).
QRect inkedBox(const QString& pdf)
{
    const QImage page = pdfPageImage(pdf, 72);
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 160)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The grid's rows printed through the list's preview into a PDF, the printer set up as a dialog would.
void printThroughPreview(DataGrid* grid, const QString& pdf, const std::function<void(QPrinter*)>& setUp = {})
{
    printNextPreviewTo(pdf, setUp);
    printgrid(grid, QStringLiteral("[清单]"));
}

// A table of its own with the given columns (all text) and rows.
void makeTable(TestDatabase& db, int columns, const QVector<QStringList>& rows)
{
    QStringList defs;
    for (int c = 0; c < columns; ++c)
        defs << QStringLiteral("c%1 text").arg(c);
    db.exec(QStringLiteral("create table printed (%1)").arg(defs.join(u',')));
    QStringList marks(columns, QStringLiteral("?"));
    for (const QStringList& row : rows) {
        QVariantList values;
        for (const QString& v : row)
            values << v;
        db.exec(QStringLiteral("insert into printed values (%1)").arg(marks.join(u',')), values);
    }
}
} // namespace

void TestGridPrint::textLayerNamesIdeographsNotRadicals()
{
    TestDatabase db;
    const QString firstHalf = SharedWithRadicals.left(10);
    const QString secondHalf = SharedWithRadicals.mid(10);
    makeTable(db, 2, {{firstHalf, secondHalf}});
    Dataset ds(&db.dm->conn);
    ds.open(QStringLiteral("select c0, c1 from printed"));
    DataGrid grid;
    grid.setColumns({QStringLiteral("c0"), QStringLiteral("c1")},
                    {QStringLiteral("文字"), QStringLiteral("门类")});
    grid.setDataset(&ds);
    const QString path = db.folder() + QStringLiteral("/radicals.pdf");
    // The title is set in the page header's "黑体", the column titles and cells in "宋体".
    renderGridPdf(&grid, path, QStringLiteral("文门") + SharedWithRadicals);

    // Read back as it stands: no Unicode folding that would hide a radical.
    const QString text = pdfText(path);
    for (const QString& expected : {QStringLiteral("文门") + SharedWithRadicals, QStringLiteral("文字"),
                                    QStringLiteral("门类"), firstHalf, secondHalf})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
    QVERIFY(text.count(QChar(0x6587)) >= 4 && text.count(QChar(0x95E8)) >= 4);
    for (QChar ch : text)
        QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF,
                 qPrintable(QStringLiteral("radical U+%1 in the text layer").arg(ch.unicode(), 4, 16)));
}

void TestGridPrint::columnsStayReadable_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("longColumn"); // -1: none
    QTest::newRow("one long text") << 4 << 2;
    QTest::newRow("many columns") << 26 << -1;
    QTest::newRow("several columns and a long text") << 12 << 5;
}

void TestGridPrint::columnsStayReadable()
{
    QFETCH(int, columns);
    QFETCH(int, longColumn);
    // Ideographs only, each one em wide, so that a word's width tells its font size. A long text without
    // blanks, marked at both ends, and short values elsewhere, each of its own.
    const QString numerals = QStringLiteral("零一二三四五六七八九");
    QString longText = QStringLiteral("起");
    for (int i = 0; i < 9; ++i)
        longText += QStringLiteral("长说明") + numerals[i];
    longText += QStringLiteral("止");
    QVector<QStringList> rows;
    for (int r = 0; r < 3; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << (c == longColumn ? longText : QStringLiteral("值") + QChar(u'甲' + r) + QChar(0x5000 + c));
        rows << row;
    }
    TestDatabase db;
    makeTable(db, columns, rows);
    Dataset ds(&db.dm->conn);
    ds.open(QStringLiteral("select * from printed"));
    DataGrid grid;
    grid.setDataset(&ds);
    const QString path = db.folder() + QStringLiteral("/readable.pdf");
    renderGridPdf(&grid, path, QStringLiteral("清单"));

    const QVector<PdfWord> words = pdfWords(path);
    QVERIFY(!words.isEmpty());
    // A4 less 12 mm margins on each side, in points.
    const qreal contentWidth = (210 - 24) / 25.4 * 72;
    int measured = 0;
    qreal longLeft = 1e9;
    qreal longRight = -1e9;
    for (const PdfWord& w : words) {
        // Never below 7 pt: an ideograph is one em wide.
        static const QRegularExpression ideographs(QStringLiteral("^[\\x{4E00}-\\x{9FFF}]+$"));
        if (ideographs.match(w.text).hasMatch()) {
            const qreal size = w.box.width() / w.text.size();
            ++measured;
            QVERIFY2(size >= 6.9, qPrintable(QStringLiteral("%1 at %2 pt").arg(w.text).arg(size)));
        }
        if (longColumn >= 0 &&
            (w.text.contains(QStringLiteral("长说明")) || w.text.contains(u'起') || w.text.contains(u'止'))) {
            longLeft = qMin(longLeft, w.box.left());
            longRight = qMax(longRight, w.box.right());
        }
    }
    QVERIFY(measured >= columns);
    // Every value is on the page, the long one wrapped within about a third of the page width: read down
    // its column, it is whole.
    QString all;
    QString longColumnText;
    for (const PdfWord& w : words) {
        all += w.text;
        if (w.box.left() >= longLeft - 1 && w.box.right() <= longRight + 1)
            longColumnText += w.text;
    }
    for (const QStringList& row : rows)
        for (int c = 0; c < columns; ++c)
            if (c != longColumn)
                QVERIFY2(all.contains(row[c]), qPrintable(row[c]));
    if (longColumn >= 0) {
        QVERIFY2(longRight - longLeft <= contentWidth / 3 + 1,
                 qPrintable(
                     QStringLiteral("long column %1 pt of %2").arg(longRight - longLeft).arg(contentWidth)));
        QVERIFY2(longRight - longLeft >= contentWidth / 5, "the long text is squeezed to a sliver");
        QCOMPARE(longColumnText.count(longText), int(rows.size()));
    }
}

void TestGridPrint::formsKeepA4AfterTheDialogChangedThePaper()
{
    TestDatabase db;
    const ReportPage page = voucherPage(Voucher::LoanReturn);
    ReportValues values;
    values.text = [](const QString&) { return QStringLiteral("值"); };
    const QString reference = db.folder() + QStringLiteral("/reference.pdf");
    renderReportPdf(page, values, reference);

    // A print dialog on a queue whose default is US Letter hands the printer back set to Letter with its
    // own narrow margins; the form is printed on A4 with its margins all the same.
    const QString printed = db.folder() + QStringLiteral("/printed.pdf");
    printNextPreviewTo(printed, [](QPrinter* printer) {
        printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                           QMarginsF(4.23, 4.23, 4.23, 4.23), QPageLayout::Millimeter));
    });
    previewReport(page, values, nullptr);

    QVERIFY2(pdfInfo(printed, QStringLiteral("Page size")).contains(QStringLiteral("(A4)")),
             qPrintable(pdfInfo(printed, QStringLiteral("Page size"))));
    const QRect expected = inkedBox(reference);
    const QRect got = inkedBox(printed);
    QVERIFY(expected.isValid());
    // The border boxes where the A4 form puts them: its left margin plus the box's own offset.
    QVERIFY2(qAbs(expected.left() - (page.margins.left() + 6.3) * 72 / 25.4) <= 2,
             qPrintable(QString::number(expected.left())));
    for (int edge : {0, 1, 2, 3}) {
        const int e[] = {expected.left(), expected.top(), expected.right(), expected.bottom()};
        const int g[] = {got.left(), got.top(), got.right(), got.bottom()};
        QVERIFY2(qAbs(e[edge] - g[edge]) <= 1,
                 qPrintable(QStringLiteral("edge %1: %2 against %3").arg(edge).arg(g[edge]).arg(e[edge])));
    }
}

void TestGridPrint::pageRangePrintsThosePagesOnly()
{
    QVector<QStringList> rows;
    for (int r = 1; r <= 230; ++r)
        rows << QStringList{QStringLiteral("行%1").arg(r, 4, 10, QLatin1Char('0')), QStringLiteral("值")};
    TestDatabase db;
    makeTable(db, 2, rows);
    Dataset ds(&db.dm->conn);
    ds.open(QStringLiteral("select * from printed"));
    DataGrid grid;
    grid.setDataset(&ds);

    const QString all = db.folder() + QStringLiteral("/all.pdf");
    printThroughPreview(&grid, all);
    QVERIFY(pdfInfo(all, QStringLiteral("Pages")).toInt() >= 4);
    const QString ranged = db.folder() + QStringLiteral("/ranged.pdf");
    printThroughPreview(&grid, ranged, [](QPrinter* printer) {
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 3);
    });
    QCOMPARE(pdfInfo(ranged, QStringLiteral("Pages")), QStringLiteral("2"));
    // Pages 2 and 3 as in the full print, each with its page header and column titles.
    for (int i = 0; i < 2; ++i) {
        QStringList expected, got;
        for (const PdfWord& w : pdfWords(all, i + 2))
            expected << w.text;
        for (const PdfWord& w : pdfWords(ranged, i + 1))
            got << w.text;
        QCOMPARE(got, expected);
        QVERIFY(got.contains(QStringLiteral("[清单]")));
        QVERIFY(!got.contains(QStringLiteral("行0001")));
    }
}

void TestGridPrint::titlesAndWordsStayWholeWhileThePageHasRoom_data()
{
    QTest::addColumn<bool>("employeeList");
    // The employee list in landscape, as its screen asks: every title and every number has room.
    QTest::newRow("employee list, landscape") << true;
    // Long texts beside short ones, too wide for the page at the smallest print: the long ones give room.
    QTest::newRow("long texts beside numbers, portrait") << false;
}

void TestGridPrint::titlesAndWordsStayWholeWhileThePageHasRoom()
{
    QFETCH(bool, employeeList);
    TestDatabase db;
    const QString address = QStringLiteral("北京市海淀区中关村大街二十七号院三号楼五层五零二室东侧");
    QStringList whole = {QStringLiteral("010-87654320"), QStringLiteral("staff0@office.example.com")};
    Dataset ds(&db.dm->conn);
    DataGrid grid;
    if (employeeList) {
        for (int i = 0; i < 6; ++i)
            db.exec(QStringLiteral(
                        "insert into employee (id, gid, name, sex, address, tel, handset, email, Duty, "
                        "Jobtime, Workyear, branch) values (?, ?, ?, '男', ?, ?, ?, ?, '职员', "
                        "'2001-02-03', 5, 2)"),
                    {i + 1, QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("员工%1").arg(i), address, QStringLiteral("010-8765432%1").arg(i),
                     QStringLiteral("1391234567%1").arg(i),
                     QStringLiteral("staff%1@office.example.com").arg(i)});
        ds.open(QStringLiteral("select * from employee"));
        setEmployeeListColumns(&grid);
        whole << QStringLiteral("13912345670");
    } else {
        makeTable(db, 7,
                  {{QStringLiteral("E001"), QStringLiteral("王经理"), QStringLiteral("010-87654320"),
                    QStringLiteral("staff0@office.example.com"), address, address, address}});
        ds.open(QStringLiteral("select * from printed"));
        grid.setColumns({QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"),
                         QStringLiteral("c3"), QStringLiteral("c4"), QStringLiteral("c5"),
                         QStringLiteral("c6")},
                        {QStringLiteral("员工编号"), QStringLiteral("借出审核人"), QStringLiteral("联系电话"),
                         QStringLiteral("电子邮件"), QStringLiteral("地址"), QStringLiteral("备注"),
                         QStringLiteral("说明")});
    }
    grid.setDataset(&ds);
    for (int c : grid.visibleColumns())
        whole << grid.columnTitle(c);
    const QString pdf = db.folder() + QStringLiteral("/list.pdf");
    printThroughPreview(&grid, pdf, [employeeList](QPrinter* printer) {
        printer->setPageOrientation(employeeList ? QPageLayout::Landscape : QPageLayout::Portrait);
    });

    QStringList words;
    for (const PdfWord& w : pdfWords(pdf))
        words << w.text;
    for (const QString& w : whole)
        QVERIFY2(words.contains(w), qPrintable(w + QStringLiteral(" broken: ") + words.join(u' ')));
}

void TestGridPrint::cellCutAfterThreeLinesEndsWithEllipsis()
{
    QString memo;
    for (int i = 0; i < 12; ++i)
        memo += QStringLiteral("很长的备注文字第%1段").arg(i);
    memo += QStringLiteral("末尾");
    TestDatabase db;
    makeTable(db, 4, {{QStringLiteral("甲"), memo, QStringLiteral("乙"), memo}});
    Dataset ds(&db.dm->conn);
    ds.open(QStringLiteral("select * from printed"));
    DataGrid grid;
    grid.setDataset(&ds);
    const QString pdf = db.folder() + QStringLiteral("/cut.pdf");
    renderGridPdf(&grid, pdf, QStringLiteral("清单"));
    QString text;
    for (const PdfWord& w : pdfWords(pdf))
        text += w.text;
    QVERIFY2(!text.contains(QStringLiteral("末尾")), qPrintable(text));
    QCOMPARE(text.count(QChar(0x2026)), 2);
}

BRIMVALE_TEST_MAIN(TestGridPrint)

#include "test_gridprint.moc"
