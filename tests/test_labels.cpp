#include "fixture.h"

#include "assets/labeldialog.h"
#include "assets/labels.h"
#include "data/errors.h"
#include "queries/listid.h"
#include "shell/frmmain.h"
#include "widgets/modal.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeView>
#include <QXmlStreamReader>

class TestLabels : public QObject {
    Q_OBJECT
private slots:
    void sheetsDecodeInOrder_data();
    void sheetsDecodeInOrder();
    void firstAndLastLabelsSitOnTheSheet_data();
    void firstAndLastLabelsSitOnTheSheet();
    void numbersBeyondAscii();
    void edgesThePrinterCannotPrintAreNamed_data();
    void edgesThePrinterCannotPrintAreNamed();
    void unreadableLabelsAreRefused_data();
    void unreadableLabelsAreRefused();
    void dialogWritesOneLabelPerUnitOnHand();
    void treeNodeLabelsEveryAssetBelowIt();
    void assetListLabelsTheRowsListed();
    void commandLineWritesTheSheets();
    void commandLineRefusals_data();
    void commandLineRefusals();
};

namespace {
// A status of -1 with an empty err stands for a program that did not start, crashed or ran out of
// time; the tests expect 0, 1 or 2, so it cannot pass for a real answer.
struct Ran {
    int status = -1;
    QString err;
};

// The program itself on a command line, without a display: painting must not need one.
Ran runProgram(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    // This goes as well as DISPLAY, or a platform plugin chosen for the test run would be
    // inherited and hide a program that cannot paint without one.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BRIMVALE_APP), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A tool that is not installed ends here too, and qFatal stops the whole test program, not
    // just one case. The exit code is left alone on purpose: zbarimg reports failure for an image
    // without a code, and blank cells are expected.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        qFatal("%s did not finish", qPrintable(program));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What zbarimg reads in each file, in the files' order: for each one its symbols as "TYPE:text", sorted.
QVector<QStringList> decode(const QStringList& files)
{
    const QString xml =
        run(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--xml"), QStringLiteral("-q")} + files);
    QHash<QString, QStringList> found;
    QXmlStreamReader reader(xml);
    QString source;
    QString type;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("source"))
            source = reader.attributes().value(QLatin1String("href")).toString();
        else if (reader.name() == QLatin1String("symbol"))
            type = reader.attributes().value(QLatin1String("type")).toString();
        else if (reader.name() == QLatin1String("data"))
            found[source].append(type + u':' + reader.readElementText());
    }
    QVector<QStringList> result;
    for (const QString& file : files) {
        QStringList symbols = found.value(file);
        symbols.sort();
        result.append(symbols);
    }
    return result;
}

// The label cells of every page of the PDF at that resolution, row by row, each as a PNG file.
QStringList labelCells(const QString& pdf, const LabelSheet& sheet, const QString& folder, int dpi = 300)
{
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                                     folder + QStringLiteral("/page")});
    QStringList cells;
    const QStringList pages = QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    const auto px = [dpi](qreal mm) { return qRound(mm / 25.4 * dpi); };
    for (const QString& name : pages) {
        const QImage page(folder + u'/' + name);
        for (int slot = 0; slot < sheet.perSheet(); ++slot) {
            const QRect cell(px(sheet.left + (slot % sheet.columns) * sheet.pitchX),
                             px(sheet.top + (slot / sheet.columns) * sheet.pitchY), px(sheet.width),
                             px(sheet.height));
            const QString file =
                QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(slot, 2, 10, QLatin1Char('0'));
            page.copy(cell).save(file);
            cells.append(file);
        }
    }
    return cells;
}

// As a phone camera sees the label: turned a little and out of focus.
void photograph(const QStringList& cells)
{
    run(QStringLiteral("mogrify"),
        QStringList{QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-rotate"),
                    QStringLiteral("5"), QStringLiteral("-blur"), QStringLiteral("0x1")} +
            cells);
}

// The text layer's words in each label cell of the pages, in reading order, joined without blanks.
QStringList cellTexts(const QString& pdf, const LabelSheet& sheet, int pages)
{
    QStringList texts;
    const auto pt = [](qreal mm) { return mm / 25.4 * 72; };
    for (int page = 1; page <= pages; ++page) {
        const QVector<PdfWord> words = pdfWords(pdf, page);
        for (int slot = 0; slot < sheet.perSheet(); ++slot) {
            const QRectF cell(pt(sheet.left + (slot % sheet.columns) * sheet.pitchX),
                              pt(sheet.top + (slot / sheet.columns) * sheet.pitchY), pt(sheet.width),
                              pt(sheet.height));
            QString text;
            for (const PdfWord& w : words)
                if (cell.contains(w.box.center()))
                    text += w.text;
            texts.append(text);
        }
    }
    return texts;
}

// Takes the text, or a beginning of it that ends in "…", off the front of the rest; false when neither is
// there.
bool takeShown(QString* rest, QString text)
{
    text.remove(u' ');
    if (rest->startsWith(text)) {
        *rest = rest->mid(text.size());
        return true;
    }
    const qsizetype cut = rest->indexOf(QChar(0x2026));
    if (cut <= 0 || !text.startsWith(rest->left(cut)))
        return false;
    *rest = rest->mid(cut + 1);
    return true;
}

// Numbered as the asset page numbers: the subclass prefix, "-000000" and the counter.
QString issuedNumber(const QString& prefix, int counter)
{
    return prefix + QStringLiteral("-000000") + QString::number(counter);
}

void seedCatalogue(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into corpname (Unit) values ('青石贸易有限公司')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (1, 0, '电脑设备', null), "
                       "(2, 1, '笔记本', 'PC'), (3, 1, '台式机', 'DT'), (6, 0, '家具', null)"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, buynumber, badnumber, borrow) values "
        "(4, 2, '联想笔记本', 'PC-0000001', 3, 1, 1), (5, 3, '戴尔台式机', 'DT-0000001', 2, 0, 0), "
        "(7, 2, '苹果笔记本', 'PC-0000002', 1, 1, 0)"));
}

QStringList numbersOf(const QVector<LabelAsset>& assets)
{
    QStringList numbers;
    for (const LabelAsset& a : assets)
        numbers << a.number;
    return numbers;
}

// Runs the steps inside the label dialog that the action opens; the numbers it was opened for.
QStringList dialogNumbers(const std::function<void()>& action,
                          const std::function<void(Tfrmlabels*)>& steps = {})
{
    QStringList numbers;
    QString name;
    inDialog(
        [&](QDialog* d) {
            auto* dialog = qobject_cast<Tfrmlabels*>(d);
            QVERIFY(dialog);
            numbers = numbersOf(dialog->job().assets);
            if (steps)
                steps(dialog);
        },
        &name);
    action();
    if (!name.isEmpty())
        [&] { QCOMPARE(name, QStringLiteral("frmlabels")); }();
    return numbers;
}
} // namespace

void TestLabels::sheetsDecodeInOrder_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("prefixes");
    // Numbers of 13 to 16 characters, wide letters among them; the 3×8 label's bars are too thin for the
    // longer ones (refused below), the 4×10 label's for any.
    const QStringList all{"PC", "PRN", "DESK", "WMWMW"};
    const QStringList shortest{"PC"};
    QTest::newRow("3x8 qr") << "3x8"
                            << "qr" << all;
    QTest::newRow("3x8 code128") << "3x8"
                                 << "code128" << shortest;
    QTest::newRow("3x8 both") << "3x8"
                              << "both" << shortest;
    for (const char* code : {"qr", "code128", "both"})
        QTest::addRow("2x7 %s", code) << "2x7" << QString::fromLatin1(code) << all;
    QTest::newRow("4x10 qr") << "4x10"
                             << "qr" << all;
}

// A run that starts on a partly used sheet and goes on to a second one, with numbers of 13 to 16
// characters (wide letters among them), long names and a long company name. Rendered at 150 dpi, turned
// and blurred, every code holds its asset's number, in order, in the cells after the used ones; in the
// text layer every cell shows its number whole, the name and the company whole or cut with "…".
void TestLabels::sheetsDecodeInOrder()
{
    QFETCH(QString, sheet);
    QFETCH(QString, code);
    QFETCH(QStringList, prefixes);
    LabelJob job;
    job.sheet = findLabelSheet(sheet);
    QVERIFY(job.sheet);
    QVERIFY(labelCodeOf(code, &job.code));
    job.firstPosition = 3;
    job.company = QStringLiteral("青石贸易有限公司华东区第二分公司行政办公室");
    const QStringList names{"笔记本电脑", "联想 ThinkPad X1 Carbon 笔记本电脑（第十一代，16GB 内存）"};
    for (int i = 1; i <= job.sheet->perSheet(); ++i)
        job.assets.append({names[i % 2] + QString::number(i),
                           issuedNumber(prefixes[i % prefixes.size()], 1000 + i * 37), 1});

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    renderReportPdf(labelPages(job), ReportValues(), pdf);
    const QStringList cells = labelCells(pdf, *job.sheet, dir.path(), 150);
    QCOMPARE(cells.size(), 2 * job.sheet->perSheet());
    photograph(cells);
    const QVector<QStringList> read = decode(cells);
    const QStringList texts = cellTexts(pdf, *job.sheet, 2);
    for (int cell = 0; cell < cells.size(); ++cell) {
        const int asset = cell - (job.firstPosition - 1);
        QStringList expected;
        if (asset < 0 || asset >= job.assets.size()) {
            QCOMPARE(texts[cell], QString());
        } else {
            const LabelAsset& a = job.assets[asset];
            if (job.code != LabelCode::Code128)
                expected << QStringLiteral("QR-Code:") + a.number;
            if (job.code != LabelCode::Qr)
                expected << QStringLiteral("CODE-128:") + a.number;
            expected.sort();
            QString rest = texts[cell];
            QVERIFY2(takeShown(&rest, job.company) && takeShown(&rest, a.name) && rest == a.number,
                     qPrintable(QStringLiteral("cell %1 shows %2").arg(cell).arg(texts[cell])));
        }
        QVERIFY2(read[cell] == expected, qPrintable(QStringLiteral("cell %1: read %2, expected %3")
                                                        .arg(cell)
                                                        .arg(read[cell].join(u','), expected.join(u','))));
    }
}

void TestLabels::firstAndLastLabelsSitOnTheSheet_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QRectF>("first"); // mm from the page's top left corner, as the sheets' makers give them
    QTest::addColumn<QRectF>("last");
    QTest::addColumn<qreal>("border"); // blank inside each label's edge: the print begins below it
    QTest::newRow("3x8") << "3x8" << QRectF(0, 0.5, 70, 37) << QRectF(140, 259.5, 70, 37) << 2.0;
    QTest::newRow("2x7") << "2x7" << QRectF(4.65, 15.15, 99.1, 38.1) << QRectF(106.25, 243.75, 99.1, 38.1)
                         << 2.5;
    QTest::newRow("4x10") << "4x10" << QRectF(8, 21.5, 48.5, 25.4) << QRectF(153.5, 250.1, 48.5, 25.4) << 1.5;
}

// A full sheet printed at 300 dpi: what the first and the last label print lies on their labels, and fills
// most of each, measured on the page without the sheet table's figures.
void TestLabels::firstAndLastLabelsSitOnTheSheet()
{
    QFETCH(QString, sheet);
    QFETCH(QRectF, first);
    QFETCH(QRectF, last);
    QFETCH(qreal, border);
    LabelJob job;
    job.sheet = findLabelSheet(sheet);
    QVERIFY(job.sheet);
    job.company = QStringLiteral("青石贸易有限公司");
    for (int i = 1; i <= job.sheet->perSheet(); ++i)
        job.assets.append({QStringLiteral("笔记本电脑%1").arg(i), issuedNumber(QStringLiteral("PC"), i), 1});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    renderReportPdf(labelPages(job), ReportValues(), pdf);
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    const QImage page = pdfPageImage(pdf, 300).convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!page.isNull());
    const qreal dotsPerMm = 300 / 25.4;
    QCOMPARE(page.width(), qRound(210 * dotsPerMm));
    for (const QRectF& label : {first, last}) {
        // The ink around the label, 1 mm beyond it on every side (where a shifted label would print; the
        // neighbours' ink keeps a blank border wider than that inside their own edges).
        const QRect around = QRectF(label.topLeft() * dotsPerMm, label.size() * dotsPerMm)
                                 .adjusted(-dotsPerMm, -dotsPerMm, dotsPerMm, dotsPerMm)
                                 .toRect()
                                 .intersected(page.rect());
        QRect ink;
        for (int y = around.top(); y <= around.bottom(); ++y) {
            const uchar* line = page.constScanLine(y);
            for (int x = around.left(); x <= around.right(); ++x)
                if (line[x] < 128)
                    ink |= QRect(x, y, 1, 1);
        }
        const QRectF inkMm(QPointF(ink.topLeft()) / dotsPerMm, QSizeF(ink.size()) / dotsPerMm);
        const QString seen = QStringLiteral("ink at %1,%2 %3×%4 mm for the label at %5,%6")
                                 .arg(inkMm.left(), 0, 'f', 1)
                                 .arg(inkMm.top(), 0, 'f', 1)
                                 .arg(inkMm.width(), 0, 'f', 1)
                                 .arg(inkMm.height(), 0, 'f', 1)
                                 .arg(label.left())
                                 .arg(label.top());
        QVERIFY2(!ink.isEmpty() && label.contains(inkMm), qPrintable(seen));
        QVERIFY2(inkMm.width() > label.width() / 2 && inkMm.height() > label.height() / 2, qPrintable(seen));
        QVERIFY2(qAbs(inkMm.top() - (label.top() + border)) < 0.5, qPrintable(seen));
    }
}

// A prefix of Chinese characters: the QR code holds it exactly; Code 128 cannot, and says so.
void TestLabels::numbersBeyondAscii()
{
    LabelJob job;
    job.sheet = findLabelSheet(QStringLiteral("2x7"));
    job.assets = {{QStringLiteral("笔记本"), QStringLiteral("电脑-0000001"), 1}};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cjk.pdf"));
    renderReportPdf(labelPages(job), ReportValues(), pdf);
    // zbarimg's XML output mangles bytes beyond ASCII; its plain output does not.
    const QString cell = labelCells(pdf, *job.sheet, dir.path()).value(0);
    QCOMPARE(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), cell}),
             QStringLiteral("QR-Code:电脑-0000001\n"));
    for (LabelCode code : {LabelCode::Code128, LabelCode::Both}) {
        job.code = code;
        try {
            labelPages(job);
            QFAIL("no error");
        } catch (const ConvertError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("资产编号 '电脑-0000001' 含有 Code 128 条码不能表示的字符，请改用二维码"));
        }
    }
}

void TestLabels::edgesThePrinterCannotPrintAreNamed_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QMarginsF>("edges"); // the printer's, mm
    QTest::addColumn<QString>("question");
    QTest::newRow("no edges") << "3x8" << QMarginsF() << QString();
    QTest::newRow("narrow edges, wide margins") << "2x7" << QMarginsF(4.23, 4.23, 4.23, 4.23) << QString();
    QTest::newRow("deep bottom edge")
        << "2x7" << QMarginsF(4.23, 4.23, 4.23, 16)
        << "打印机不能打印纸边 16.0 毫米以内，最下一行标签会被切掉，继续打印吗？";
    QTest::newRow("sheet to the edges")
        << "3x8" << QMarginsF(4.23, 4.23, 4.23, 4.23)
        << "打印机不能打印纸边 4.2 "
           "毫米以内，最上一行、最下一行、最左一列和最右一列标签会被切掉，继续打印吗？";
}

// What the printer's unprintable edges would cut of a full sheet, by its printable margins.
void TestLabels::edgesThePrinterCannotPrintAreNamed()
{
    QFETCH(QString, sheet);
    QFETCH(QMarginsF, edges);
    QFETCH(QString, question);
    LabelJob job;
    job.sheet = findLabelSheet(sheet);
    for (int i = 0; i < job.sheet->perSheet(); ++i)
        job.assets.append({QStringLiteral("笔记本"), issuedNumber("PC", 1000 + i), 1});
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, edges, QPageLayout::Millimeter);
    layout.setMinimumMargins(edges);
    QCOMPARE(unprintableQuestion(labelPages(job), layout), question);
}

void TestLabels::unreadableLabelsAreRefused_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("error");
    QTest::newRow("bars too thin") << "3x8"
                                   << "code128" << issuedNumber("WMWMW", 1555)
                                   << "资产 '打印机' 的编号 WMWMW-0000001555 "
                                      "的条码在这种标签上太密，手机读不出，请改用二维码或较宽的标签纸";
    QTest::newRow("no bars on 4x10")
        << "4x10"
        << "both" << issuedNumber("PC", 1000)
        << "A4 4×10 (48.5×25.4 mm) 的标签太窄，印不下手机能读的条码，请改用二维码";
    QTest::newRow("number too long") << "4x10"
                                     << "qr" << QString(48, u'W')
                                     << "资产 '打印机' 的编号 " + QString(48, u'W') +
                                            " 在 A4 4×10 (48.5×25.4 mm) 的标签上印不下，请换用较大的标签纸";
}

// A label a phone cannot read, or whose number would be cut, is never printed: the sheet is refused.
void TestLabels::unreadableLabelsAreRefused()
{
    QFETCH(QString, sheet);
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(QString, error);
    LabelJob job;
    job.sheet = findLabelSheet(sheet);
    QVERIFY(labelCodeOf(code, &job.code));
    job.assets = {{QStringLiteral("笔记本"), issuedNumber("PC", 1000), 1},
                  {QStringLiteral("打印机"), number, 1}};
    try {
        labelPages(job);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), error);
    }
}

// Per unit: bought less scrapped less out; an asset with none on hand gets no label.
void TestLabels::dialogWritesOneLabelPerUnitOnHand()
{
    TestDatabase db;
    seedCatalogue(db);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("units.pdf"));
    const QVector<LabelAsset> assets = assetsUnder(&db.dm->conn, 0);
    QCOMPARE(numbersOf(assets), (QStringList{"PC-0000001", "DT-0000001", "PC-0000002"}));
    dialogNumbers([&] { printLabels(assets, nullptr); },
                  [&](Tfrmlabels* d) {
                      auto* code = child<QComboBox>(d, "cbCode");
                      code->setCurrentIndex(2);
                      child<QComboBox>(d, "cbSheet")->setCurrentIndex(2);
                      QCOMPARE(child<QSpinBox>(d, "spFirst")->maximum(), 40);
                      // 4×10 labels hold no readable bars: only the QR code is offered, and chosen.
                      QCOMPARE(code->count(), 1);
                      QCOMPARE(LabelCode(code->currentData().toInt()), LabelCode::Qr);
                      child<QRadioButton>(d, "rbPerUnit")->setChecked(true);
                      queueFileName(pdf);
                      click(d, "btnPdf");
                  });
    const QString text = pdfText(pdf, {QStringLiteral("-raw")});
    QCOMPARE(text.count(QStringLiteral("PC-0000001")), 1);
    QCOMPARE(text.count(QStringLiteral("DT-0000001")), 2);
    QCOMPARE(text.count(QStringLiteral("PC-0000002")), 0);
    QCOMPARE(text.count(QStringLiteral("青石贸易有限公司")), 3);

    // Nothing on hand at all: the refusal.
    MessageScript script;
    script.expect(QStringLiteral("没有资产，不能打印标签！"));
    dialogNumbers([&] { printLabels({assets[2]}, nullptr); },
                  [&](Tfrmlabels* d) {
                      child<QRadioButton>(d, "rbPerUnit")->setChecked(true);
                      click(d, "btnPdf");
                  });
    VERIFY_SCRIPT(script);
}

void TestLabels::treeNodeLabelsEveryAssetBelowIt()
{
    TestDatabase db;
    seedCatalogue(db);
    // Gives PC-0000001 a loan node in the tree, captioned from id, borrower and number as
    // "9)张三[借:1]".
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) values "
                           "(9, 'PC-0000001', '张三', 1, 1)"));
    Tfrmmain main;
    main.FormShow();
    QVERIFY(main.treeMenu->actions().contains(main.actPrintLabels));
    // No click handler is called here, unlike in other tree tests: making the node current has to
    // be enough for the action.
    const auto select = [&](const QString& caption) {
        const QModelIndexList found = treeNodes(main.TreeView1, caption);
        QVERIFY2(!found.isEmpty(), qPrintable(caption));
        main.TreeView1->setCurrentIndex(found.first());
    };
    // A class gathers the assets of its subclasses, an asset node stands for itself, and a loan
    // node leads back up to the asset that is lent.
    const struct {
        const char* node;
        QStringList numbers;
    } cases[] = {
        {"电脑设备", {"PC-0000001", "DT-0000001", "PC-0000002"}},
        {"笔记本", {"PC-0000001", "PC-0000002"}},
        {"戴尔台式机", {"DT-0000001"}},
        {"9)张三[借:1]", {"PC-0000001"}},
    };
    for (const auto& c : cases) {
        select(QString::fromUtf8(c.node));
        QCOMPARE(dialogNumbers([&] { main.actPrintLabels->trigger(); }), c.numbers);
    }

    // This class has nothing below it, so the warning appears in place of the dialog.
    select(QStringLiteral("家具"));
    MessageScript script;
    script.expect(QStringLiteral("没有资产，不能打印标签！"), QStringLiteral("信息提示"), Messages::Warning);
    main.actPrintLabels->trigger();
    VERIFY_SCRIPT(script);
}

void TestLabels::assetListLabelsTheRowsListed()
{
    TestDatabase db;
    seedCatalogue(db);
    TFRMLISTID screen;
    {
        MessageScript script;
        script.expect(QStringLiteral("没有资产，不能打印标签！"));
        click(&screen, "btnLabels"); // nothing listed yet
        VERIFY_SCRIPT(script);
    }
    // The search drops DT-0000001. PC-0000002 stays although none is on hand, since the rows
    // listed decide.
    child<QLineEdit>(&screen, "edtListid")->setText(QStringLiteral("PC"));
    click(&screen, "btnListid");
    QCOMPARE(dialogNumbers([&] { click(&screen, "btnLabels"); }), (QStringList{"PC-0000001", "PC-0000002"}));
}

// The program's options may follow the command; the sheets hold the assets of the subclass only.
void TestLabels::commandLineWritesTheSheets()
{
    TestDatabase db;
    seedCatalogue(db);
    const QString pdf = db.folder() + QStringLiteral("/cli.pdf");
    const Ran ran = runProgram(db.commandOptions() + QStringList{"--labels-pdf", pdf, "--code", "both",
                                                                 "--under", "2", "--sheet", "2x7"});
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    const LabelSheet& sheet = *findLabelSheet(QStringLiteral("2x7"));
    const QVector<QStringList> read = decode(labelCells(pdf, sheet, db.folder()).mid(0, 3));
    QCOMPARE(read, (QVector<QStringList>{{"CODE-128:PC-0000001", "QR-Code:PC-0000001"},
                                         {"CODE-128:PC-0000002", "QR-Code:PC-0000002"},
                                         {}}));
    QVERIFY(pdfText(pdf).contains(QStringLiteral("青石贸易有限公司")));
}

// OUT stands for a file in the test's folder; none may be left.
void TestLabels::commandLineRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    const QStringList labels{"--labels-pdf", "OUT"};
    QTest::newRow("sheet") << labels + QStringList{"--sheet", "5x5"} << 2
                           << "--sheet 只能是 3x8、2x7 或 4x10";
    QTest::newRow("code") << labels + QStringList{"--code", "ean13"} << 2
                          << "--code 只能是 qr、code128 或 both";
    QTest::newRow("under text") << labels + QStringList{"--under", "abc"} << 2
                                << "--under 后面要一个目录行的 ID";
    QTest::newRow("under missing") << labels + QStringList{"--under"} << 2 << "选项 --under 后面缺少 ID";
    QTest::newRow("nothing below") << labels + QStringList{"--under", "6"} << 1 << "没有资产，不能打印标签！";
    QTest::newRow("folder missing") << QStringList{"--labels-pdf", "OUT/labels.pdf"} << 1
                                    << "无法写入PDF文件";
    QTest::newRow("without the command")
        << QStringList{"--under", "2"} << 2 << "选项 --under 只能和 --labels-pdf 一起使用";
}

void TestLabels::commandLineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, err);
    TestDatabase db;
    seedCatalogue(db);
    QTemporaryDir out;
    args.replaceInStrings(QStringLiteral("OUT"), out.filePath(QStringLiteral("labels.pdf")));
    const Ran ran = runProgram(db.commandOptions() + args);
    QCOMPARE(ran.status, status);
    QVERIFY2(ran.err.contains(err), qPrintable(ran.err));
    QVERIFY(QDir(out.path()).isEmpty());
}

BRIMVALE_TEST_MAIN(TestLabels)
#include "test_labels.moc"
