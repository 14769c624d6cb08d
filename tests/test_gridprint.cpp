// Printed grids: the PDF's text layer and what stays readable on the page.
#include "fixture.h"

#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"

#include <QProcess>
#include <QRegularExpression>

class TestGridPrint : public QObject {
    Q_OBJECT
private slots:
    void textLayerNamesIdeographsNotRadicals();
    void columnsStayReadable_data();
    void columnsStayReadable();
};

namespace {
// Characters whose glyphs some CJK fonts share with a Kangxi radical or a radical supplement form.
const QString SharedWithRadicals = QStringLiteral("文门一人口日月木水火言金长马民母车见贝");

QString pdfText(const QString& path, const QStringList& options = {})
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), options + QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                               QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Word {
    QRectF box; // points
    QString text;
};

// Every word of the first page with its box, as pdftotext -bbox reports it.
QVector<Word> pdfWords(const QString& path)
{
    const QString xml = pdfText(path, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                       QStringLiteral("-l"), QStringLiteral("1")});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QVector<Word> words;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({QRectF(topLeft, bottomRight), m.captured(5)});
    }
    return words;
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

    const QVector<Word> words = pdfWords(path);
    QVERIFY(!words.isEmpty());
    // A4 less 12 mm margins on each side, in points.
    const qreal contentWidth = (210 - 24) / 25.4 * 72;
    int measured = 0;
    qreal longLeft = 1e9;
    qreal longRight = -1e9;
    for (const Word& w : words) {
        // Never below 7 pt: an ideograph is one em wide.
        static const QRegularExpression ideographs(QStringLiteral("^[\\x{4E00}-\\x{9FFF}]+$"));
        if (ideographs.match(w.text).hasMatch()) {
            const qreal size = w.box.width() / w.text.size();
            ++measured;
            QVERIFY2(size >= 6.9, qPrintable(QStringLiteral("%1 at %2 pt").arg(w.text).arg(size)));
        }
        if (longColumn >= 0 && (w.text.contains(QStringLiteral("长说明")) || w.text.contains(u'起') || w.text.contains(u'止'))) {
            longLeft = qMin(longLeft, w.box.left());
            longRight = qMax(longRight, w.box.right());
        }
    }
    QVERIFY(measured >= columns);
    // Every value is on the page, the long one wrapped within about a third of the page width: read down
    // its column, it is whole.
    QString all;
    QString longColumnText;
    for (const Word& w : words) {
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
                 qPrintable(QStringLiteral("long column %1 pt of %2").arg(longRight - longLeft).arg(contentWidth)));
        QVERIFY2(longRight - longLeft >= contentWidth / 5, "the long text is squeezed to a sliver");
        QCOMPARE(longColumnText.count(longText), int(rows.size()));
    }
}

BRIMVALE_TEST_MAIN(TestGridPrint)

#include "test_gridprint.moc"
