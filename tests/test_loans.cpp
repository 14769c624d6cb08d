/*
 * Drives lending, requisition, return, printing and the overdue list through the real windows,
 * then checks what was stored, printed or exported. A test fills a Shop with assets, employees and
 * loans, opens the windows over it and presses their buttons. Modal dialogs block the caller, so
 * what is to happen inside them, and the messages expected, are queued before the click that opens
 * them. Afterwards the test reads the database, the PDF or the spreadsheet and confirms that each
 * expected message came.
 */
#include "fixture.h"

#include "assets/assetpage.h"
#include "data/lending.h"
#include "data/oplog.h"
#include "data/overdueloans.h"
#include "data/settings.h"
#include "movements/borallunit.h"
#include "movements/borrowunit.h"
#include "movements/overdue.h"
#include "movements/prnunit.h"
#include "personnel/cgaddman.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/assettree.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"
#include "widgets/registry.h"
#include "widgets/reportpage.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <malloc.h>

namespace {

// The text of a PDF file; with a crop box (in PDF points at 72 per inch) only what lies inside it.
QString foldedText(const QString& path, const QRectF& crop = QRectF())
{
    // With a crop box the text tool gets the box's corner and size. At a resolution of 72 one
    // pixel is one point, so the numbers pass through unscaled; int() drops their fractions.
    // Without a box the whole file is read.
    QStringList args;
    if (!crop.isNull())
        args << QStringLiteral("-x") << QString::number(int(crop.x())) << QStringLiteral("-y")
             << QString::number(int(crop.y())) << QStringLiteral("-W") << QString::number(int(crop.width()))
             << QStringLiteral("-H") << QString::number(int(crop.height())) << QStringLiteral("-r")
             << QStringLiteral("72");
    return folded(pdfText(path, args));
}

// Should the tool not run, its output is empty and the result is -2, which equals no expected
// count, so the comparison in the test fails.
int pdfImageCount(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    p.waitForFinished(60000);
    // Two heading lines, then one line per image.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size() - 2;
}

// Millimetres on the page (printable area origin at the margins) to PDF points.
QRectF pointsOf(const QRectF& mm, const QMarginsF& margins)
{
    // An inch has 72 points and 25.4 mm, so one mm is about 2.83 points. With margins of 10 mm,
    // the box at 15, 3 starts 25 mm and 13 mm from the paper's corner, at about 70.9 and 36.9
    // points. The size is scaled without the margins.
    const qreal k = 72.0 / 25.4;
    return QRectF((mm.x() + margins.left()) * k, (mm.y() + margins.top()) * k, mm.width() * k,
                  mm.height() * k);
}

// The sheet rows of an .xls file as read by an independent reader, each row's cells joined by "|".
QStringList xlsRows(const QString& path)
{
    QStringList rows;
    for (const QJsonValue& row : readXlsRows(path)) {
        QStringList cells;
        // A cell comes as a small array whose second entry is the value. Going through a variant
        // turns numbers and texts alike into the strings the tests compare.
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toArray().at(1).toVariant().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The message texts used by several tests, word for word with their odd blanks and marks. A change
// of wording in the program has to be made here too.
const QString Title = QStringLiteral("信息提示");
const QString LendRefused = QStringLiteral("要有借用批复人和借用人同时借用数量不可为零！");
const QString GetRefused = QStringLiteral("要有领用批复人和领用人同时领出数量不为零！");
const QString ReturnQuestion = QStringLiteral(" 确定归还吗?，确认已打印单据，或者不打印单据!!!?");
const QString AlreadyReturned = QStringLiteral("该借用记录已经归还，不能再次归还！");

// A class, a subclass, a fixed asset (5 bought, 1 scrapped: stock 4) and a consumable (10 bought), two
// employees, three purposes; the loan counter stands at 7.
struct Shop {
    TestDatabase db;
    Shop()
    {
        db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
        db.exec(QStringLiteral(
            "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 1)"));
        // Stock is bought less scrapped less lent: 5 - 1 - 0 = 4. The type tells the kinds apart:
        // 0 is lent and comes back, 1 is handed out for use.
        db.exec(
            QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, "
                           "borrow) values (3, 2, '联想笔记本', 'PC-0000001', 0, 5, 1, 0)"));
        db.exec(
            QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, "
                           "borrow) values (4, 2, '打印纸', 'PC-0000002', 1, 10, 0, 0)"));
        db.exec(QStringLiteral(
            "insert into employee (id, gid, name, status, branch) values (7, 'G7', '张三', 1, 1)"));
        db.exec(QStringLiteral(
            "insert into employee (id, gid, name, status, branch) values (9, 'G9', '李四', 1, 1)"));
        db.exec(QStringLiteral("insert into combounit (name, type) values ('出差', 4)"));
        // Of another type than the two purposes around it, so a purpose list that forgot to ask
        // for the type would offer this unit as well.
        db.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
        db.exec(QStringLiteral("insert into combounit (name, type) values ('办公', 4)"));
        // The counter holds the last number given, so the first record written by a test gets
        // number 8.
        db.exec(QStringLiteral("update endid set borrownum=7"));
    }
    // The out-count stored with the asset, which lending and returning keep in step with the loan
    // records. An empty field reads as 0.
    qint64 borrowOf(int id)
    {
        return db.scalar(QStringLiteral("select borrow from dictionary where ID=%1").arg(id)).toLongLong();
    }
    qint64 counter() { return db.scalar(QStringLiteral("select borrownum from endid")).toLongLong(); }
    // A loan record written directly, as an earlier lending would have.
    void loan(int id, int status, int quantity, int eid = 7,
              const QString& aid = QStringLiteral("PC-0000001"))
    {
        // Status comes before quantity among the parameters but last among the bound values, which
        // follow the question marks. The three dates differ, so a test can tell which one was
        // printed or changed. The asset's out-count is not touched: a test that depends on it sets
        // it by itself.
        db.exec(
            QStringLiteral(
                "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                "borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, eid1, "
                "borrowstatus, duedate) values (?, ?, '联想笔记本', '张三', '2024-03-01', '2024-03-31', ?, "
                "'出差', '王经理', '赵会计', '借时备注', ?, 0, ?, '2024-04-30')"),
            {id, aid, quantity, eid, status});
    }
};

// The main window with the long-lived screens, shown (which builds the tree).
struct MainWindow {
    Tfrmmain main;
    MainWindow()
    {
        createLongLivedScreens(&main);
        main.show();
    }
    // The body runs before the member window is destroyed, so the screens go while their main
    // window still exists. A Shop has to be declared before this object, so that the database
    // outlives both.
    ~MainWindow() { destroyLongLivedScreens(); }
};

QModelIndex node(const QString& caption)
{
    return assetNode(caption);
}

void doubleClick(const QString& caption)
{
    clickAssetNode(caption, true);
}

// A missing node and a node without children both give an empty list; a test that must tell them
// apart has to look up the node itself.
QStringList childCaptions(const QString& caption)
{
    QStringList result;
    if (const QModelIndex item = node(caption); item.isValid())
        for (int i = 0; i < childCount(item); ++i)
            result << childNode(item, i).data().toString();
    return result;
}

QStringList items(QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

// What the operator enters in a loan dialog; a null text leaves that control as it is.
struct LoanInput {
    // Null and empty differ here: QString() leaves the control alone, so it keeps what an earlier
    // opening put there, while "" clears it. The refusal for a missing approver is reached with an
    // empty text.
    QString borrower; // employee number to pick; "-" cancels the picker
    // The braces make the member null when a caller leaves it out, so a test names the first few
    // entries and the rest of the dialog stays as it opened.
    QString quantity{};
    QString approver{};
    QString proxy{}; // employee number to pick; null: not touched
    QString purpose{};
    QString reviewer{};
    QString memo{};
};

void enter(QDialog* d, const LoanInput& in)
{
    if (!in.borrower.isNull()) {
        if (in.borrower == u"-")
            cancelNextPicker();
        else
            pickNextEmployee(in.borrower);
        // The picker is modal and runs inside this click, so its answer had to be queued just
        // before.
        child<QPushButton>(d, "btnPickBorrower")->click();
    }
    if (!in.proxy.isNull()) {
        pickNextEmployee(in.proxy);
        child<QPushButton>(d, "btnPickProxy")->click();
    }
    // Written as text and not chosen from the list, which lets tests enter what the list does not
    // offer, such as 1.5, abc or a blank and a zero.
    if (!in.quantity.isNull())
        child<QComboBox>(d, "cbQuantity")->setEditText(in.quantity);
    if (!in.approver.isNull())
        child<QLineEdit>(d, "edtApprover")->setText(in.approver);
    if (!in.purpose.isNull())
        child<QComboBox>(d, "cbPurpose")->setEditText(in.purpose);
    if (!in.reviewer.isNull())
        child<QLineEdit>(d, "edtReviewer")->setText(in.reviewer);
    if (!in.memo.isNull())
        child<QPlainTextEdit>(d, "memMemo")->setPlainText(in.memo);
}

// Queues the actions for the next loan dialog: enter, confirm, and cancel when it is still open. Returns
// whether it was still open after the confirm.
std::shared_ptr<bool> confirmNextDialog(const LoanInput& in, const std::function<void(QDialog*)>& check = {})
{
    // Shared between the caller and the queued action: the action sets the flag later, and the
    // caller reads it after the dialog has closed.
    auto open = std::make_shared<bool>(false);
    // Everything is captured by value. The input is often a temporary that is gone by the time the
    // dialog opens.
    queueModalAction([in, check, open](QDialog* d) {
        enter(d, in);
        // Runs between entering and confirming, so a check can look at the filled dialog, set more
        // controls, or change the database behind its back.
        if (check)
            check(d);
        child<QPushButton>(d, "bitbtnok")->click();
        *open = d->isVisible();
        // A refused confirm leaves the dialog open. It has to be closed here, or the call that
        // opened it would not return and the test would hang.
        if (*open)
            d->reject();
    });
    return open;
}
} // namespace

// The tests go from the report page alone, through lending, returning and vouchers, to the
// overview of one employee and the overdue list. Each has its own Shop, so record numbers start at
// 8 every time and the tests can run in any order.
class TestLoans : public QObject {
    Q_OBJECT
private slots:

    void reportPagePlacesTextsAndFieldsInMillimetres();
    void reportPageClipsTextToItsBox();
    void reportPageValuesAreReadOnEveryPainting();

    void lendingFromAssetPageWritesOneRecord();
    void lendingOfStockAnotherDeskTookMeanwhileIsRefused();
    void proxyIsKeptAndIdsRunAcrossBothKinds();
    void lendCommandTestsStock_data();
    void lendCommandTestsStock();
    void dialogShownOffersPurposesAndQuantities();
    void confirmRefusals_data();
    void confirmRefusals();
    void dueDateBeforeLendingIsRefused();
    void failedStepLeavesDatabaseAsBefore();

    void returnPageReturnsLoadedRecordOnce();
    void returnPagePrintStoresDateAndPreviews();
    void returnPageFailureAndMissingAsset();
    void vouchersPrintTheirWordsAndValues_data();
    void vouchersPrintTheirWordsAndValues();
    void previewsOfALongDayKeepThePixmapCacheFlat();

    void overviewListsPrintsAndExportsByStatus();
    void overviewEmptyListsRefuseEveryButton();
    void overviewReturnsSelectedRecordAndCloses();
    void overviewOpensFromEditDialog();

    void overdueListChoices_data();
    void overdueListChoices();
    void overdueListCellsOfOddLoans();
    void overdueReminderRedNodesAndExtension();
    void overdueDoubleClickOpensBorrowersOverview();
    void overdueListPrintsAndExports();
    void overdueReportAsCsv();
};

void TestLoans::reportPagePlacesTextsAndFieldsInMillimetres()
{
    QTemporaryDir dir;
    ReportPage page;
    page.title = QStringLiteral("试验单");
    // Left, top, right and bottom. The bottom one is set apart from the others so that a mix-up of
    // the sides would shift the text out of the boxes read below.
    page.margins = QMarginsF(10, 10, 10, 50);
    page.elements = {
        ReportElement::text(20, 5, QStringLiteral("资产编号："), QStringLiteral("黑体"), 12,
                            ReportElement::Bold),
        ReportElement::field(60, 5, QStringLiteral("aid"), QStringLiteral("宋体"), 11),
        ReportElement::text(20, 100, QStringLiteral("备注："), QStringLiteral("宋体"), 12),
        ReportElement::field(60, 100, QStringLiteral("memo"), QStringLiteral("宋体"), 11),
        ReportElement::rect(5, 0, 180, 120),
        ReportElement::line(5, 60, 180, 0),
        ReportElement::picture(QRectF(150, 20, 30, 40), QStringLiteral("pic")),
        ReportElement::picture(QRectF(150, 70, 30, 40), QStringLiteral("nopic")),
    };
    QStringList asked;
    ReportValues values;
    // Notes each name the page asks for and answers with the number or the memo.
    values.text = [&asked](const QString& name) {
        asked << name;
        return name == QStringLiteral("aid") ? QStringLiteral("PC-0000007") : QStringLiteral("左上边有划痕");
    };
    // A null image stands for a record without a picture. Of the two picture elements one gets an
    // image and one does not, and the PDF must then hold a single image.
    values.picture = [](const QString& name) {
        if (name != QStringLiteral("pic"))
            return QImage();
        QImage photo(60, 80, QImage::Format_RGB32);
        photo.fill(Qt::darkBlue);
        return photo;
    };
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    renderReportPdf(page, values, path);

    QCOMPARE(pdfInfo(path, QStringLiteral("Pages")).toInt(), 1);
    QCOMPARE(pdfImageCount(path), 1); // an empty picture leaves its box empty
    // Fixed texts, lines and pictures ask for no text value. Each field asks once for a PDF, in
    // the order of the elements.
    QCOMPARE(asked, (QStringList{QStringLiteral("aid"), QStringLiteral("memo")}));
    // Each text sits in its own millimetre box: the top row holds the number and its label only, the row
    // 95 mm lower the memo only.
    const QString top = foldedText(path, pointsOf(QRectF(15, 3, 120, 10), page.margins));
    // Reading a PDF back may join the label and the number or put other text between them, so both
    // forms are accepted.
    QVERIFY2(top.contains(folded(QStringLiteral("资产编号：PC-0000007"))) ||
                 (top.contains(folded(QStringLiteral("资产编号："))) &&
                  top.contains(QStringLiteral("PC-0000007"))),
             qPrintable(top));
    QVERIFY(!top.contains(QStringLiteral("划痕")));
    const QString low = foldedText(path, pointsOf(QRectF(15, 98, 120, 10), page.margins));
    QVERIFY2(low.contains(QStringLiteral("左上边有划痕")), qPrintable(low));
    QVERIFY(!low.contains(QStringLiteral("PC-0000007")));
    // The bottom margin does not move the top: nothing printed 10 mm above the band.
    QVERIFY(foldedText(path, QRectF(0, 0, 595, 10 * 72 / 25.4 - 2)).trimmed().isEmpty());
}

void TestLoans::reportPageClipsTextToItsBox()
{
    QTemporaryDir dir;
    ReportPage page;
    // A memo box with room for two lines of 10 pt "宋体" and a one-line value that would run past the right
    // edge of the page.
    const QString longMemo = QStringLiteral("第一行说明\n第二行说明\n第三行不应出现\n第四行不应出现");
    // Two characters, forty pairs and a closing word make 84 wide characters. At 11 points that is
    // about 924 points, far more than a page 595 points wide, and the field starts 120 mm in.
    QString wide = QStringLiteral("开头");
    for (int i = 0; i < 40; ++i)
        wide += QStringLiteral("中间");
    wide += QStringLiteral("结尾ZZ");
    // The memo box is 8 mm high, about 22.7 points, which holds two lines of 10 points but not a
    // third. The plain field has no box of its own and ends at the page.
    page.elements = {
        ReportElement::memo(QRectF(20, 20, 150, 8), QStringLiteral("memo"), QStringLiteral("宋体"), 10,
                            ReportElement::Underline),
        ReportElement::field(120, 60, QStringLiteral("wide"), QStringLiteral("宋体"), 11),
    };
    ReportValues values;
    values.text = [&](const QString& name) { return name == QStringLiteral("memo") ? longMemo : wide; };
    const QString path = dir.filePath(QStringLiteral("clip.pdf"));
    renderReportPdf(page, values, path);

    const QString text = foldedText(path);
    QVERIFY2(text.contains(QStringLiteral("第一行说明")) && text.contains(QStringLiteral("第二行说明")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("第三行")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("第四行")));
    QVERIFY(text.contains(QStringLiteral("开头")));
    // The beginning was found just before, so a missing end means that the line was cut and
    // neither shrunk nor wrapped.
    QVERIFY2(!text.contains(QStringLiteral("结尾")), qPrintable(text));
}

void TestLoans::reportPageValuesAreReadOnEveryPainting()
{
    ReportPage page;
    page.elements = {ReportElement::field(10, 10, QStringLiteral("today"), QStringLiteral("宋体"), 14)};
    int paintings = 0;
    ReportValues values;
    // Every reading gives a new number. As the page has a single field, the number counts how
    // often the page was painted.
    values.text = [&paintings](const QString&) { return QString::number(++paintings); };
    int pages = -1;
    QSize shown;
    queueModalAction([&pages, &shown](QDialog* d) {
        auto* preview = d->findChild<QPrintPreviewWidget*>();
        QVERIFY(preview);
        QCOMPARE(d->objectName(), QStringLiteral("reportpreview"));
        shown = d->size();
        // Forces one more painting while the dialog is open. A value read once and kept would
        // leave the counter where it was.
        preview->updatePreview();
        pages = preview->pageCount();
        d->reject();
    });
    previewReport(page, values, nullptr);
    // The count started at -1, so this also shows that the queued action ran to its end.
    QCOMPARE(pages, 1);
    // Over most of the screen, not Qt's small default.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(shown.width() >= area.width() * 8 / 10 && shown.height() >= area.height() * 8 / 10);
    // The preview painted the page when it was shown and again on the update.
    QVERIFY2(paintings >= 2, qPrintable(QString::number(paintings)));
}

// The stock is tested when the operator confirms, against what is stored then, and not against the
// number on the page when the dialog was opened.
void TestLoans::lendingOfStockAnotherDeskTookMeanwhileIsRefused()
{
    Shop shop;
    MessageScript script;
    MainWindow w;
    doubleClick(QStringLiteral("联想笔记本"));
    QCOMPARE(child<QLineEdit>(&w.main, "edtStock")->text(), QStringLiteral("4"));
    script.expect(QStringLiteral("借用数量不能超过库存数量（1）！"));
    // This desk asks for 2 pieces, which the 4 on its page would allow. The check function runs
    // after the entries and before the confirm, just when the other loan has to happen.
    auto open = confirmNextDialog({QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("王经理")},
                                  [&shop](QDialog*) {
                                      // While this desk's dialog is open, another one lends 3 of the 4 units.
                                      Connection other;
                                      // A second connection to the same database: the first one is
                                      // not told of the change and has to read it.
                                      shop.db.openAnother(other);
                                      const Operation operation(QStringLiteral("资产借出"));
                                      LoanRequest r;
                                      r.assetId = 3;
                                      r.quantity = 3;
                                      r.borrowerId = 9;
                                      r.borrower = QStringLiteral("李四");
                                      r.date = r.due = QDate::currentDate();
                                      // The other loan takes number 8 and leaves 4 - 3 = 1 piece,
                                      // which is why the refusal names 1.
                                      QCOMPARE(lendAsset(other, r).number, 8);
                                  });
    child<QPushButton>(&w.main, "btnBorrow")->click();
    VERIFY_SCRIPT(script);
    // Refused with the dialog and its input kept, nothing of it written.
    QVERIFY(*open);
    // One step from 7, for the other desk's loan. A refused lending must not use up a number.
    QCOMPARE(shop.counter(), 8);
    QCOMPARE(shop.borrowOf(3), 3);
    QCOMPARE(shop.db.count("isborrow"), 1);
    // The page and the tree show the other desk's loan.
    QCOMPARE(child<QLineEdit>(&w.main, "edtStock")->text(), QStringLiteral("1"));
    QCOMPARE(childCaptions(QStringLiteral("联想笔记本")), QStringList{QStringLiteral("8)李四[借:3]")});
}

void TestLoans::lendingFromAssetPageWritesOneRecord()
{
    Shop shop;
    MessageScript script;
    MainWindow w;
    doubleClick(QStringLiteral("联想笔记本"));
    auto* stock = child<QLineEdit>(&w.main, "edtStock");
    QCOMPARE(stock->text(), QStringLiteral("4")); // 5 bought, 1 scrapped
    QVERIFY(child<QPushButton>(&w.main, "btnBorrow")->isEnabled());
    // The asset is of type 0, so it can be lent but not handed out for use; the page offers one of
    // the two buttons accordingly.
    QVERIFY(!child<QPushButton>(&w.main, "btnGetuse")->isEnabled());
    // Earlier loans of another asset, returned long ago.
    for (int id = 1; id <= 5; ++id)
        shop.loan(id, 0, 1);
    // Starts at a value that no count can have, so a check that did not run is noticed.
    int heldRecords = -1;

    // Approver, purpose, reviewer and memo are entered with blanks around them, and one with a
    // tab, and are expected without them below. The proxy is null, so none is picked and eid1 is
    // stored as 0.
    auto open = confirmNextDialog(
        {QStringLiteral("7"), QStringLiteral("3"), QStringLiteral(" 王经理 "), QString(),
         QStringLiteral(" 出差 "), QStringLiteral(" 赵会计\t"), QStringLiteral(" 带去上海 ")},
        [&heldRecords, &shop](QDialog* d) {
            // Read while the dialog is open and filled. Five old loans are in the table, so a
            // dialog that loaded the history would show 5 here and not 0.
            heldRecords = shop.db.dm->ADOborrow->recordCount();
            QCOMPARE(d->windowTitle(), QStringLiteral("资产变动操作情况："));
            QCOMPARE(child<QLineEdit>(d, "edtBorrower")->text(), QStringLiteral("张三"));
            // The mirror follows the quantity box.
            QCOMPARE(child<QLineEdit>(d, "edtMirror")->text(), QStringLiteral("3"));
        });
    child<QPushButton>(&w.main, "btnBorrow")->click();
    QVERIFY(!*open);

    QCOMPARE(shop.counter(), 8);
    QCOMPARE(shop.borrowOf(3), 3);
    // The five older loans and the new one.
    QCOMPARE(shop.db.count("isborrow"), 6);
    Dataset rec(&shop.db.dm->conn);
    rec.open(QStringLiteral("select * from isborrow where id=8"));
    const QDate today = QDate::currentDate();
    // The return date and the due date start out the same, 30 days after lending. They part later:
    // printing or returning changes the first, an extension the second.
    const QVector<QPair<const char*, QVariant>> expected = {
        {"id", 8},
        {"aid", QStringLiteral("PC-0000001")},
        {"borcaption", QStringLiteral("联想笔记本")},
        {"borrowname", QStringLiteral("张三")},
        {"borrowdate", today.toString(Qt::ISODate)},
        {"returndate", today.addDays(30).toString(Qt::ISODate)},
        {"duedate", today.addDays(30).toString(Qt::ISODate)},
        {"borrownumber", 3},
        {"borrowuse", QStringLiteral("出差")},
        {"AuthorizeMan1", QStringLiteral("王经理")},
        {"AuthorizeMan2", QStringLiteral("赵会计")},
        {"memo", QStringLiteral("带去上海")},
        {"eid", 7},
        {"eid1", 0},
        {"borrowstatus", 1},
    };
    // The dialog appended the record without reading the loan history, and holds nothing afterwards.
    QCOMPARE(heldRecords, 0);
    // A closed dataset holds no rows in memory and cannot show old ones at the next opening.
    QVERIFY(!shop.db.dm->ADOborrow->isOpen());
    for (const auto& [column, value] : expected)
        QVERIFY2(
            rec.text(QLatin1String(column)) == value.toString(),
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(column), rec.text(QLatin1String(column)))));
    // Stored as whole days, without the time the pickers started at.
    QCOMPARE(shop.db.scalar("select borrowdate from isborrow where id=8").toString(),
             today.toString(Qt::ISODate));

    // The tree shows the loan under its asset; the page and its buttons still work on the lent asset.
    QCOMPARE(childCaptions(QStringLiteral("联想笔记本")), QStringList{QStringLiteral("8)张三[借:3]")});
    QCOMPARE(stock->text(), QStringLiteral("1"));
    // Lending rebuilds the tree and reads the assets again. The cursor must come back to asset 3,
    // because the buttons of the page work on its current row.
    QCOMPARE(shop.db.dm->ADOQuery->integer(QStringLiteral("ID")), 3);
    VERIFY_SCRIPT(script);
}

void TestLoans::proxyIsKeptAndIdsRunAcrossBothKinds()
{
    Shop shop;
    MessageScript script;
    MainWindow w;
    // The loan dialogs work on the row where this cursor stands, so placing it is what chooses the
    // asset when no node is clicked.
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("3")));
    confirmNextDialog(
        {QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("王经理"), QStringLiteral("9")});
    QCOMPARE(Registry::find<Tfrmborrow>()->run(), int(QDialog::Accepted));
    // Borrower, approver and proxy are kept for the next opening; the proxy's number is stored again.
    confirmNextDialog({QString(), QStringLiteral("1"), QString()}, [](QDialog* d) {
        // The second opening enters neither borrower nor approver. These boxes must still hold the
        // first entries, or the confirm would be refused.
        QCOMPARE(child<QLineEdit>(d, "edtProxy")->text(), QStringLiteral("李四"));
        QCOMPARE(child<QLineEdit>(d, "edtApprover")->text(), QStringLiteral("王经理"));
    });
    QCOMPARE(Registry::find<Tfrmborrow>()->run(), int(QDialog::Accepted));

    // A requisition of the consumable draws the next number, in status 2, and stays out of the tree.
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("4")));
    confirmNextDialog({QStringLiteral("9"), QStringLiteral("6"), QStringLiteral("王经理")}, [](QDialog* d) {
        // The mirror box belongs to lending; the dialog for requisitions is built without it.
        QVERIFY(!d->findChild<QLineEdit*>(QStringLiteral("edtMirror")));
        QCOMPARE(child<QGroupBox>(d, "GroupBox1")->title(), QStringLiteral("领出资产："));
    });
    QCOMPARE(Registry::find<Tfrmgetuse>()->run(), int(QDialog::Accepted));

    // One group per record: number, borrower, proxy, status. The first two carry proxy 9 although
    // it was picked once, the third has none and status 2. The inner select sorts first, because
    // group_concat takes the rows as they come.
    QCOMPARE(shop.db
                 .scalar("select group_concat(id || ':' || eid || ':' || eid1 || ':' || borrowstatus, ' ') "
                         "from (select * from isborrow order by id)")
                 .toString(),
             QStringLiteral("8:7:9:1 9:7:9:1 10:9:0:2"));
    // Three numbers drawn from one counter: 7 + 3 = 10, with lendings and requisitions sharing the
    // sequence.
    QCOMPARE(shop.counter(), 10);
    QCOMPARE(shop.borrowOf(3), 2);
    QCOMPARE(shop.borrowOf(4), 6);
    // Requisition leaves the tree as it was: rebuilding shows no node for record 10 either.
    w.main.assetTree()->build();
    QCOMPARE(childCaptions(QStringLiteral("打印纸")), QStringList());
    QCOMPARE(childCaptions(QStringLiteral("联想笔记本")).size(), 2);
    VERIFY_SCRIPT(script);
}

// Three outcomes: text that is no number does nothing and says nothing, a number below 1 is
// refused with a warning, and 1 or more opens the dialog.
void TestLoans::lendCommandTestsStock_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("zero") << "0" << true << false;
    QTest::newRow("negative") << "-2" << true << false;
    QTest::newRow("not a number") << "4a" << false << false;
    QTest::newRow("one") << "1" << false << true;
}

void TestLoans::lendCommandTestsStock()
{
    QFETCH(QString, stock);
    QFETCH(bool, refused);
    QFETCH(bool, opens);
    Shop shop;
    MessageScript script;
    if (refused)
        script.expect(QStringLiteral("都借出或者不够借出了！"), Title, Messages::Warning);
    MainWindow w;
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("3")));
    bool shown = false;
    // Queued for the opening row alone. An action left over would wait for a dialog that does not
    // come and would fail the check below.
    if (opens)
        queueModalAction([&shown](QDialog* d) {
            shown = d->objectName() == QLatin1String("frmborrow");
            d->reject();
        });
    // The command goes by the text it is given and not by the stored stock: asset 3 has 4 pieces,
    // yet "0" is refused.
    Registry::find<Tfrmborrow>()->lend(stock);
    QCOMPARE(shown, opens);
    QVERIFY(!modalActionsPending());
    QCOMPARE(shop.counter(), 7);
    VERIFY_SCRIPT(script);
}

void TestLoans::dialogShownOffersPurposesAndQuantities()
{
    Shop shop;
    MessageScript script;
    MainWindow w;
    // Changed after the assets were read, so the cursor still holds the old quantity until it is
    // refreshed further down.
    shop.db.exec("update dictionary set buynumber=null where ID=4");
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("3")));
    queueModalAction([](QDialog* d) {
        QCOMPARE(items(child<QComboBox>(d, "cbPurpose")),
                 (QStringList{QStringLiteral("出差"), QStringLiteral("办公")}));
        QCOMPARE(child<QComboBox>(d, "cbPurpose")->currentText(), QString());
        // The bound is the number bought, 5, and not the stock of 4. The list offers up to 5 as
        // well; a quantity above the stock is refused on confirming.
        QCOMPARE(child<QLabel>(d, "lblBound")->text(), QStringLiteral("5"));
        QCOMPARE(items(child<QComboBox>(d, "cbQuantity")), (QStringList{"0", "1", "2", "3", "4", "5"}));
        QCOMPARE(child<QComboBox>(d, "cbQuantity")->currentText(), QStringLiteral("0"));
        QCOMPARE(child<QLineEdit>(d, "edtMirror")->text(), QStringLiteral("0"));
        QCOMPARE(child<QDateEdit>(d, "dtpReturnDate")->date(), QDate::currentDate().addDays(30));
        // Typing into the mirror changes the mirror only.
        child<QLineEdit>(d, "edtMirror")->setText(QStringLiteral("2"));
        QCOMPARE(child<QComboBox>(d, "cbQuantity")->currentText(), QStringLiteral("0"));
        d->reject();
    });
    // Rejecting must leave no trace: the count of records at the end of the test covers this
    // opening too.
    QCOMPARE(Registry::find<Tfrmborrow>()->run(), int(QDialog::Rejected));
    // An empty purchased quantity reads 0 and offers only "0".
    shop.db.dm->ADOQuery->refresh();
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("4")));
    queueModalAction([](QDialog* d) {
        QCOMPARE(child<QLabel>(d, "lblBound")->text(), QStringLiteral("0"));
        QCOMPARE(items(child<QComboBox>(d, "cbQuantity")), QStringList{"0"});
        d->reject();
    });
    Registry::find<Tfrmgetuse>()->run();
    QCOMPARE(shop.db.count("isborrow"), 0);
    VERIFY_SCRIPT(script);
}

// The rows show the order of the tests in the dialog. A missing borrower, approver or quantity
// comes first and gets the general message, then the quantity must be a whole number from 1 up,
// and last it must not exceed the stock.
void TestLoans::confirmRefusals_data()
{
    QTest::addColumn<bool>("lending");
    QTest::addColumn<QString>("borrower");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("approver");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString bad = QStringLiteral("借用数量必须是不小于1的整数！");
    const QString badGet = QStringLiteral("领用数量必须是不小于1的整数！");
    QTest::newRow("lend: no approver") << true << "7"
                                       << "1"
                                       << "" << LendRefused;
    QTest::newRow("lend: picker cancelled") << true << "-"
                                            << "1"
                                            << "王" << LendRefused;
    QTest::newRow("lend: zero") << true << "7"
                                << "0"
                                << "王" << LendRefused;
    QTest::newRow("lend: fraction") << true << "7"
                                    << "1.5"
                                    << "王" << bad;
    QTest::newRow("lend: negative") << true << "7"
                                    << "-1"
                                    << "王" << bad;
    QTest::newRow("lend: text") << true << "7"
                                << "abc"
                                << "王" << bad;
    // Lending tests the mirror's text for zero, and the mirror holds "0" without the blank. The
    // entry therefore gets the message for a missing quantity.
    QTest::newRow("lend: the mirror drops blanks") << true << "7"
                                                   << " 0"
                                                   << "王" << LendRefused;
    // The list offers 5, the number bought, but one piece is scrapped, so 4 is the limit. The next
    // row takes all 4 and passes.
    QTest::newRow("lend: above stock") << true << "7"
                                       << "5"
                                       << "王" << QStringLiteral("借用数量不能超过库存数量（4）！");
    QTest::newRow("lend: whole stock") << true << "7"
                                       << "4"
                                       << "王"
                                       << "";
    // The approver is tested as typed and trimmed when stored. Two blanks are not empty, so the
    // loan is accepted and an empty approver is written.
    QTest::newRow("lend: approver of blanks") << true << "7"
                                              << "1"
                                              << "  "
                                              << "";
    QTest::newRow("get: no approver") << false << "7"
                                      << "1"
                                      << "" << GetRefused;
    QTest::newRow("get: zero") << false << "7"
                               << "0"
                               << "王" << GetRefused;
    // A requisition has no mirror, so " 0" is compared as it stands and differs from "0". It
    // passes the zero test and fails the next one, which asks for a number of at least 1.
    QTest::newRow("get: blank zero passes the zero test") << false << "7"
                                                          << " 0"
                                                          << "王" << badGet;
    QTest::newRow("get: fraction") << false << "7"
                                   << "2.5"
                                   << "王" << badGet;
    QTest::newRow("get: above stock") << false << "7"
                                      << "11"
                                      << "王" << QStringLiteral("领用数量不能超过库存数量（10）！");
    QTest::newRow("get: whole stock") << false << "7"
                                      << "10"
                                      << "王"
                                      << "";
}

void TestLoans::confirmRefusals()
{
    QFETCH(bool, lending);
    QFETCH(QString, borrower);
    QFETCH(QString, quantity);
    QFETCH(QString, approver);
    QFETCH(QString, message);
    Shop shop;
    MessageScript script;
    if (!message.isEmpty())
        script.expect(message, Title, Messages::Warning);
    MainWindow w;
    // The fixed asset for lending, the consumable for requisition, so the limits are 4 and 10.
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"),
                                         lending ? QStringLiteral("3") : QStringLiteral("4")));
    auto open = confirmNextDialog({borrower, quantity, approver});
    (lending ? static_cast<TLoanDialog*>(Registry::find<Tfrmborrow>()) : Registry::find<Tfrmgetuse>())->run();
    VERIFY_SCRIPT(script);
    if (!message.isEmpty()) {
        QVERIFY(*open); // the dialog stays open with its input
        // Counter, records and out-count are looked at separately, as each is written by a step of
        // its own.
        QCOMPARE(shop.counter(), 7);
        QCOMPARE(shop.db.count("isborrow"), 0);
        QCOMPARE(shop.borrowOf(lending ? 3 : 4), 0);
    } else {
        QVERIFY(!*open);
        QCOMPARE(shop.counter(), 8);
        QCOMPARE(shop.borrowOf(lending ? 3 : 4), quantity.toInt());
        // There is one record in the table, so no condition is needed. Comparing with the trimmed
        // text covers the row whose approver is made of blanks.
        QCOMPARE(shop.db.scalar("select AuthorizeMan1 from isborrow").toString(), approver.trimmed());
    }
}

void TestLoans::dueDateBeforeLendingIsRefused()
{
    Shop shop;
    MessageScript script;
    const QString refused = QStringLiteral("拟还日期不能早于借用日期！");
    // Once for lending and once for requisition, as both dialogs test the dates.
    script.expect(refused, Title, Messages::Warning).expect(refused, Title, Messages::Warning);
    MainWindow w;
    // A fixed day in the past, which shows that the due date is held against the lending day and
    // not against today.
    const QDate lent(2024, 6, 10);
    const struct {
        TLoanDialog* dialog;
        int asset;
        QDate due;
        bool accepted;
    } cases[] = {
        {Registry::find<Tfrmborrow>(), 3, lent.addDays(-1), false},
        {Registry::find<Tfrmgetuse>(), 4, lent.addDays(-1), false},
        {Registry::find<Tfrmborrow>(), 3, lent, true}, // due on the lending day itself
    };
    int written = 0;
    for (const auto& c : cases) {
        QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QString::number(c.asset)));
        // The dates are set by the check function, after the other entries and before the confirm,
        // so they replace the dates the dialog opened with.
        auto open = confirmNextDialog({QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("王")},
                                      [&c, lent](QDialog* d) {
                                          child<QDateEdit>(d, "dtpDate")->setDate(lent);
                                          child<QDateEdit>(d, "dtpReturnDate")->setDate(c.due);
                                      });
        c.dialog->run();
        QCOMPARE(!*open, c.accepted);
        // A bool adds 0 or 1, so the expected number of records and the counter follow from the
        // cases themselves: 7, 7 and then 8.
        written += c.accepted;
        QCOMPARE(shop.db.count("isborrow"), written);
        QCOMPARE(shop.counter(), 7 + written);
    }
    QCOMPARE(shop.db.scalar("select duedate from isborrow").toString(), QStringLiteral("2024-06-10"));
    // The consumable was refused, so nothing was taken from it.
    QCOMPARE(shop.borrowOf(4), 0);
    VERIFY_SCRIPT(script);
}

void TestLoans::failedStepLeavesDatabaseAsBefore()
{
    Shop shop;
    // The record append fails after the counter and the asset were posted.
    shop.db.refuse(QStringLiteral("insert"), QStringLiteral("isborrow"), QStringLiteral("disk full"));
    MessageScript script;
    // An error from the database comes as a critical message under the program's own name, unlike
    // the warnings for wrong input.
    script.expect(QStringLiteral("disk full"), QStringLiteral("Brimvale"), Messages::Critical);
    MainWindow w;
    QVERIFY(shop.db.dm->ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("4")));
    auto open = confirmNextDialog({QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("王")});
    Registry::find<Tfrmgetuse>()->run();
    VERIFY_SCRIPT(script);
    // The dialog stays open after the failure, so the operator can try again without entering
    // everything anew.
    QVERIFY(*open);
    // Counter, asset and record are one transaction: the first two had been written when the third
    // failed, and both must be back at their old values.
    QCOMPARE(shop.counter(), 7);
    QCOMPARE(shop.borrowOf(4), 0);
    QCOMPARE(shop.db.count("isborrow"), 0);
    // The cursor shows the row as stored, so the next movement does not build on the rolled-back count.
    QCOMPARE(shop.db.dm->ADOQuery->integer(QStringLiteral("borrow")), 0);
    QCOMPARE(shop.db.dm->ADOQuery->integer(QStringLiteral("ID")), 4);

    // From here on inserts work again, and the same dialog is used a second time.
    shop.db.refuseNoMore(QStringLiteral("isborrow"));
    // The borrower and the approver are null, so this confirm relies on what the failed attempt
    // left in the dialog.
    confirmNextDialog({QString(), QStringLiteral("2"), QString()});
    QCOMPARE(Registry::find<Tfrmgetuse>()->run(), int(QDialog::Accepted));
    QCOMPARE(shop.db.scalar("select id from isborrow").toInt(), 8); // no number skipped
    QCOMPARE(shop.borrowOf(4), 2);
}

void TestLoans::returnPageReturnsLoadedRecordOnce()
{
    Shop shop;
    shop.loan(8, 1, 2);
    shop.loan(9, 1, 1);
    // The two loans were written directly, so the out-count is set by hand to 2 + 1 = 3.
    shop.db.exec("update dictionary set borrow=3 where ID=3");
    MessageScript script;
    // One entry for each of three clicks, in order: No to the question, Yes to it, and no question
    // at all for a record that is already back.
    script
        .expectConfirm(ReturnQuestion, QStringLiteral("重要提示"), Messages::Information, Messages::AnswerNo)
        .expectConfirm(ReturnQuestion, QStringLiteral("重要提示"), Messages::Information, Messages::AnswerYes)
        .expect(AlreadyReturned, Title, Messages::Warning);
    MainWindow w;
    QCOMPARE(childCaptions(QStringLiteral("联想笔记本")),
             (QStringList{QStringLiteral("8)张三[借:2]"), QStringLiteral("9)张三[借:1]")}));

    // Selecting a loan node loads its record without showing the page.
    w.main.TreeView1->setCurrentIndex(node(QStringLiteral("9)张三[借:1]")));
    // Loading and showing are separate steps: a single selection reads the record, a double click
    // also opens the page.
    QCOMPARE(shop.db.dm->ADOlastborrow->integer(QStringLiteral("id")), 9);
    QVERIFY(!w.main.entryPagesVisible());

    doubleClick(QStringLiteral("8)张三[借:2]"));
    QVERIFY(w.main.entryPagesVisible());
    // Of the four tabs of the entry pages the return page alone may be visible.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(w.main.PageControl1->isTabVisible(i), i == Tfrmmain::ReturnPage);
    QCOMPARE(child<QLineEdit>(&w.main, "rtnAid")->text(), QStringLiteral("PC-0000001"));
    QCOMPARE(child<QLineEdit>(&w.main, "rtnBorrower")->text(), QStringLiteral("张三"));
    QCOMPARE(child<QLineEdit>(&w.main, "rtnNumber")->text(), QStringLiteral("2"));
    QCOMPARE(child<QDateEdit>(&w.main, "rtnBorrowdate")->text(), QStringLiteral("2024-03-01"));

    child<QDateEdit>(&w.main, "rtnDate")->setDate(QDate(2024, 4, 2));
    child<QPlainTextEdit>(&w.main, "rtnMemo")->clear();
    auto* ret = child<QPushButton>(&w.main, "btnReturn");
    // No leaves record and asset as they were, though date and memo on the page have been changed.
    ret->click(); // No
    QCOMPARE(shop.db.scalar("select borrowstatus from isborrow where id=8").toInt(), 1);
    QCOMPARE(shop.borrowOf(3), 3);

    ret->click(); // Yes
    QCOMPARE(
        shop.db.scalar("select borrowstatus || '|' || memo || '|' || returndate from isborrow where id=8")
            .toString(),
        QStringLiteral("0||2024-04-02")); // an empty memo box still replaces the memo
    // Two pieces came back, so 3 - 2 = 1 is left, the piece of loan 9.
    QCOMPARE(shop.borrowOf(3), 1);
    QCOMPARE(shop.db.scalar("select borrowstatus from isborrow where id=9").toInt(), 1);
    QVERIFY(!w.main.entryPagesVisible());
    QCOMPARE(childCaptions(QStringLiteral("联想笔记本")), QStringList{QStringLiteral("9)张三[借:1]")});

    // The page still holds record 8: returning it again takes nothing off a second time.
    ret->click();
    // Clicked with the page hidden but still loaded. The stored status is what stops it; without
    // that test the out-count would fall to -1.
    QCOMPARE(shop.borrowOf(3), 1);
    VERIFY_SCRIPT(script);
}

void TestLoans::returnPagePrintStoresDateAndPreviews()
{
    Shop shop;
    shop.loan(8, 1, 2);
    MessageScript script;
    MainWindow w;
    doubleClick(QStringLiteral("8)张三[借:2]"));
    // Differs from both stored dates, so its arrival in the right field can be told from no change
    // at all.
    child<QDateEdit>(&w.main, "rtnDate")->setDate(QDate(2024, 5, 6));
    QString preview;
    int pages = 0;
    // The action notes what it sees and closes the preview; the comparisons follow after the click
    // has returned.
    queueModalAction([&](QDialog* d) {
        preview = d->objectName() + u'|' + d->windowTitle();
        if (auto* widget = d->findChild<QPrintPreviewWidget*>())
            pages = widget->pageCount();
        d->reject();
    });
    child<QPushButton>(&w.main, "btnReturnPrint")->click();
    QCOMPARE(preview, QStringLiteral("reportpreview|资产借出归还单"));
    QCOMPARE(pages, 1);
    // The picked date is stored although the record stays on loan; the due date stays as lent.
    QCOMPARE(
        shop.db.scalar("select borrowstatus || '|' || returndate || '|' || duedate from isborrow").toString(),
        QStringLiteral("1|2024-05-06|2024-04-30"));
    // The page's own cursor has to hold the new date as well, since the voucher is printed from
    // that record.
    QCOMPARE(shop.db.dm->ADOlastborrow->date(QStringLiteral("returndate")), QDate(2024, 5, 6));

    // Returned meanwhile from elsewhere: the still-shown record prints as stored and nothing is written.
    shop.db.exec("update isborrow set borrowstatus=0, returndate='2024-05-20', memo='已还'");
    // A date that must not be stored: the record is already back, and its return date now belongs
    // to history.
    child<QDateEdit>(&w.main, "rtnDate")->setDate(QDate(2024, 6, 1));
    const QString pdf = shop.db.folder() + QStringLiteral("/returned.pdf");
    // Queued before the click, because the preview opens inside it.
    printNextPreviewTo(pdf);
    child<QPushButton>(&w.main, "btnReturnPrint")->click();
    // Status, date and memo are those written from elsewhere. The page still showed the record as
    // on loan, so the program had to look at the stored state before writing.
    QCOMPARE(
        shop.db.scalar("select borrowstatus || '|' || returndate || '|' || memo from isborrow").toString(),
        QStringLiteral("0|2024-05-20|已还"));
    QVERIFY2(foldedText(pdf).contains(QStringLiteral("已还")), qPrintable(foldedText(pdf)));
    VERIFY_SCRIPT(script);
}

void TestLoans::returnPageFailureAndMissingAsset()
{
    Shop shop;
    shop.loan(8, 1, 2);
    shop.loan(9, 1, 1, 7, QStringLiteral("PC-0000009")); // its asset was deleted meanwhile
    shop.db.exec("update dictionary set borrow=2 where ID=3");
    // The asset has to exist when the main window builds the tree, or loan 9 would have no node to
    // hang from. It is deleted once the window stands.
    shop.db.exec("insert into dictionary (ID, PID, caption, listid) values (5, 2, '旧显示器', 'PC-0000009')");
    MessageScript script;
    // The first return is confirmed and fails, the second is confirmed and goes through without a
    // further message.
    script.expectConfirm(ReturnQuestion, Messages::AnswerYes)
        .expect(QStringLiteral("locked"), QStringLiteral("Brimvale"), Messages::Critical)
        .expectConfirm(ReturnQuestion, Messages::AnswerYes);
    MainWindow w;
    shop.db.exec("delete from dictionary where ID=5");
    // The asset update fails after the record was posted: the record stays on loan with its memo.
    shop.db.refuse(QStringLiteral("update"), QStringLiteral("dictionary"), QStringLiteral("locked"));
    doubleClick(QStringLiteral("8)张三[借:2]"));
    // Would be stored with the return. Finding the old memo afterwards shows that the record was
    // rolled back as a whole.
    child<QPlainTextEdit>(&w.main, "rtnMemo")->setPlainText(QStringLiteral("还了"));
    child<QPushButton>(&w.main, "btnReturn")->click();
    QCOMPARE(shop.db.scalar("select borrowstatus || '|' || memo from isborrow where id=8").toString(),
             QStringLiteral("1|借时备注"));
    // The cursor must show the stored status again; a 0 left in it would make the record look
    // returned on the page.
    QCOMPARE(shop.db.dm->ADOlastborrow->integer(QStringLiteral("borrowstatus")), 1);
    QCOMPARE(shop.borrowOf(3), 2);
    // Lifted before the second half, so that the next return is judged by the missing asset alone.
    shop.db.refuseNoMore(QStringLiteral("dictionary"));

    const int assets = shop.db.count("dictionary");
    doubleClick(QStringLiteral("9)张三[借:1]"));
    child<QPushButton>(&w.main, "btnReturn")->click();
    // A loan can be ended although its asset is no longer on file. No asset row is made for it,
    // and asset 3 keeps its count.
    QCOMPARE(shop.db.scalar("select borrowstatus from isborrow where id=9").toInt(), 0);
    QCOMPARE(shop.db.count("dictionary"), assets);
    QCOMPARE(shop.borrowOf(3), 2);
    VERIFY_SCRIPT(script);
}

// The row names the words of one voucher, the words that belong to the others, and which of the
// two later dates it prints. In each row the second label must be the one for the quantity,
// because the test takes it by position.
void TestLoans::vouchersPrintTheirWordsAndValues_data()
{
    QTest::addColumn<int>("voucher");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QDate>("date");     // printed under the third date label
    QTest::addColumn<QDate>("notShown"); // the other of the return date and the due date
    // These are the dates that Shop::loan writes. One of them is expected in the text and the
    // other must be missing.
    const QDate returned(2024, 3, 31);
    const QDate due(2024, 4, 30);
    const QStringList loanWords = {QStringLiteral("借用人："),    QStringLiteral("借用数量："),
                                   QStringLiteral("借用日期："),  QStringLiteral("借用用途："),
                                   QStringLiteral("拟还日期："),  QStringLiteral("借用批复人："),
                                   QStringLiteral("借用人签字：")};
    QTest::newRow("loan and return") << int(Voucher::LoanReturn) << "资产借出归还单" << loanWords
                                     << QStringList() << due << returned;
    QTest::newRow("on loan") << int(Voucher::OnLoan) << "在借资产单" << loanWords << QStringList() << due
                             << returned;
    // For a returned loan the return date counts and the due date is left out. The words for
    // borrower and quantity change with it, so the loan's own words are listed as absent.
    QTest::newRow("returned") << int(Voucher::Returned) << "已还资产单"
                              << QStringList{QStringLiteral("归还人："),     QStringLiteral("归还数量："),
                                             QStringLiteral("归还日期："),   QStringLiteral("借用日期："),
                                             QStringLiteral("借用批复人："), QStringLiteral("借用人签字：")}
                              << QStringList{QStringLiteral("借用人："), QStringLiteral("借用数量："),
                                             QStringLiteral("拟还日期：")}
                              << returned << due;
    // The first four loan words and the two about approval and signature must be missing. The
    // label for the planned return is left out of that list, because this voucher prints it as
    // well.
    QTest::newRow("requisition")
        << int(Voucher::Requisition) << "已领资产单"
        << QStringList{QStringLiteral("领用人："),     QStringLiteral("领用数量："),
                       QStringLiteral("领用日期："),   QStringLiteral("领用用途："),
                       QStringLiteral("领用批复人："), QStringLiteral("领用人签字："),
                       QStringLiteral("拟还日期：")}
        << loanWords.mid(0, 4) + QStringList{QStringLiteral("借用批复人："), QStringLiteral("借用人签字：")}
        << due << returned;
}

void TestLoans::vouchersPrintTheirWordsAndValues()
{
    QFETCH(int, voucher);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, absent);
    QFETCH(QDate, date);
    QFETCH(QDate, notShown);
    Shop shop;
    shop.loan(8, 1, 3);
    // Twenty memo lines, more than the memo box holds.
    const QStringList marks = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "子",
                               "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "癸"};
    QStringList memo;
    for (const QString& m : marks)
        memo << m + QStringLiteral("号说明");
    // Each line starts with a character of its own, so the text read back shows how far the memo
    // was printed.
    shop.db.exec("update isborrow set memo=?", {memo.join(u'\n')});
    // A dataset of its own: the voucher needs an open record and none of the windows.
    Dataset record(&shop.db.dm->conn);
    record.open(QStringLiteral("select * from isborrow where id=8"));
    const QString path = shop.db.folder() + QStringLiteral("/voucher.pdf");
    renderVoucherPdf(Voucher(voucher), &record, path);

    // The long memo must not push the voucher onto a second page.
    QCOMPARE(pdfInfo(path, QStringLiteral("Pages")).toInt(), 1);
    const QString text = foldedText(path);
    QVERIFY2(text.contains(folded(title)), qPrintable(text));
    for (const QString& label :
         labels + QStringList{QStringLiteral("资产编号："), QStringLiteral("资产名称："),
                              QStringLiteral("归还审核人："), QStringLiteral("制单时间："),
                              QStringLiteral("批复人："), QStringLiteral("审核人：")})
        QVERIFY2(text.contains(folded(label)), qPrintable(label + u'\n' + text));
    for (const QString& label : absent)
        QVERIFY2(!text.contains(folded(label)), qPrintable(label));
    for (const QString& value : {QStringLiteral("PC-0000001"), QStringLiteral("联想笔记本"),
                                 QStringLiteral("张三"), QStringLiteral("出差"), QStringLiteral("王经理"),
                                 QStringLiteral("赵会计"), chineseShortDate(QDate(2024, 3, 1)),
                                 chineseShortDate(date), chineseShortDate(QDate::currentDate())})
        QVERIFY2(text.contains(folded(value)), qPrintable(value + u'\n' + text));
    // Guards against a voucher that prints the right label with the wrong one of the two dates.
    QVERIFY(!text.contains(folded(chineseShortDate(notShown))));
    // The quantity stands right after its label.
    const QString quantityLabel = folded(labels.at(1));
    // The digit 3 also occurs in dates, so it counts only directly behind its label, with blanks
    // or a line break between them at most.
    QVERIFY2(text.contains(
                 QRegularExpression(QRegularExpression::escape(quantityLabel) + QStringLiteral("\\s*3"))),
             qPrintable(text));
    // The memo is cut off at the bottom of its box.
    QVERIFY(text.contains(QStringLiteral("甲号说明")));
    // Between the first line and the last one, this shows that the box holds several lines and was
    // not cut after the first.
    QVERIFY(text.contains(QStringLiteral("丁号说明")));
    QVERIFY2(!text.contains(QStringLiteral("癸号说明")), qPrintable(text));
}

// Measures the heap over many previews. A preview that makes new toolbar icons each time fills the
// pixmap cache a little more with each opening.
void TestLoans::previewsOfALongDayKeepThePixmapCacheFlat()
{
    Shop shop;
    shop.loan(8, 1, 1);
    Dataset record(&shop.db.dm->conn);
    record.open(QStringLiteral("select * from isborrow where id=8"));
    // Each preview is shown and painted, as on a screen, before it closes.
    QHash<QString, qint64> firstIcons;
    bool sameIcons = true;
    const auto previewOnce = [&](int n) {
        queueModalAction([&, n](QDialog* d) {
            // Runs the waiting events, so that the toolbar is painted and its icons are really
            // drawn.
            QCoreApplication::processEvents();
            for (QAction* action : d->findChildren<QAction*>()) {
                if (action->icon().isNull())
                    continue;
                // The first preview sets the mark and later ones are held against it. A cache key
                // is the same only for the same icon data, and a text not seen before yields 0 and
                // counts as a difference.
                if (n == 1)
                    firstIcons.insert(action->text(), action->icon().cacheKey());
                else
                    sameIcons = sameIcons && firstIcons.value(action->text()) == action->icon().cacheKey();
            }
            d->reject();
        });
        printVoucher(Voucher::LoanReturn, &record, nullptr);
    };
    size_t heapAfter10 = 0;
    for (int n = 1; n <= 50; ++n) {
        previewOnce(n);
        // The first ten openings fill fonts and other caches once. Growth is measured from here,
        // over the forty that follow.
        if (n == 10)
            heapAfter10 = mallinfo2().uordblks;
    }
    // Without this count a preview in which no icon was found would pass the comparison, as there
    // would be nothing to differ.
    QVERIFY(firstIcons.size() >= 10); // the preview's toolbar
    QVERIFY(sameIcons);
    // With fresh icons in every preview the cache took about 45 KB more each time (1.8 MB over these 40).
    const qint64 grown = qint64(mallinfo2().uordblks) - qint64(heapAfter10);
    // The limit allows about 10 KB for each of the forty previews, well below what fresh icons
    // cost.
    QVERIFY2(grown < 400 * 1024, qPrintable(QString::number(grown)));
}

namespace {
// Employee 7 has a returned loan (8), a requisition (9) and two loans out (10, 11); employee 9 one loan.
void seedOverview(Shop& shop)
{
    shop.loan(8, 0, 1);
    shop.loan(9, 2, 4, 7, QStringLiteral("PC-0000002"));
    shop.loan(10, 1, 2);
    shop.loan(11, 1, 1);
    shop.loan(12, 1, 1, 9);
    // Sets the second loan out apart from the first, so a voucher for the selected row can be told
    // from one for the top row.
    shop.db.exec("update isborrow set borcaption='备用笔记本', memo='第十一号' where id=11");
    // The loans out add up to 2 + 1 + 1 = 4. With 5 bought and 1 scrapped, nothing is left in
    // stock.
    shop.db.exec("update dictionary set borrow=4 where ID=3");
    // The overview takes its employee from the record that is open here.
    shop.db.dm->ADOempcg->open(QStringLiteral("select * from employee where id=7"));
}
} // namespace

void TestLoans::overviewListsPrintsAndExportsByStatus()
{
    Shop shop;
    seedOverview(shop);
    MessageScript script;
    MainWindow w;
    const QString pdf = shop.db.folder() + QStringLiteral("/list.pdf");
    const QString voucher = shop.db.folder() + QStringLiteral("/voucher.pdf");
    const QString xls = shop.db.folder() + QStringLiteral("/returned");
    QString previewName;
    QStringList titles;
    queueModalAction([&](QDialog* d) {
        auto* o = static_cast<Tfrmborall*>(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("员工资产使用一览："));
        QCOMPARE(o->returnedGrid()->rowCount(), 1);
        QCOMPARE(o->requisitionGrid()->rowCount(), 1);
        // The loans 10 and 11. The loan of employee 9 is on loan too and must not be counted.
        QCOMPARE(o->onLoanGrid()->rowCount(), 2);
        QCOMPARE(o->returnedGrid()->cellText(0, 0), QStringLiteral("7"));
        QCOMPARE(o->requisitionGrid()->cellText(0, 3), QStringLiteral("PC-0000002"));
        QCOMPARE(o->onLoanGrid()->columnTitle(1), QStringLiteral("借用员工"));
        QCOMPARE(o->requisitionGrid()->columnTitle(2), QStringLiteral("领出物品"));
        QCOMPARE(o->requisitionGrid()->columnTitle(5), QStringLiteral("归还日期"));
        QCOMPARE(o->returnedGrid()->columnCount(), 11);
        // Kept for later, when the printed page is searched for each of these titles.
        for (int c : o->onLoanGrid()->visibleColumns())
            titles << o->onLoanGrid()->columnTitle(c);

        // The on-loan list printed, with its title, date header and footer texts.
        printNextPreviewTo(pdf);
        child<QPushButton>(d, "btnPrintOnloan")->click();
        // The voucher of the selected row: the second loan out.
        o->onLoanGrid()->view()->selectRow(1);
        // Saves the preview as a PDF and hands back its name, which tells this voucher preview
        // from others.
        printNextPreviewTo(voucher, {}, &previewName);
        child<QPushButton>(d, "btnVoucherOnloan")->click();
        // Given without an ending; the file is looked for below with .xls added.
        queueFileName(xls);
        child<QPushButton>(d, "btnExcelReturned")->click();
        child<QPushButton>(d, "bitbtnok")->click();
    });
    Registry::find<Tfrmborall>()->run();
    VERIFY_SCRIPT(script);

    // The page has room for every column title on one line.
    QStringList words;
    for (const PdfWord& w : pdfWords(pdf))
        words << w.text;
    // One title for each of the grid's columns. An empty list here would make the loop after it
    // pass without a look at the page.
    QCOMPARE(titles.size(), 11);
    for (const QString& title : titles)
        QVERIFY2(words.contains(title), qPrintable(title + QStringLiteral(" broken: ") + words.join(u' ')));
    // Table cells are read back with blanks and line breaks inside longer texts, so all blanks are
    // removed before searching.
    const QString list = foldedText(pdf).remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& text :
         {QStringLiteral("[资产在借清单]"), QStringLiteral("时间："), QStringLiteral("审核人："),
          QStringLiteral("借出人签字："), QStringLiteral("备用笔记本"), QStringLiteral("借出数量")})
        QVERIFY2(list.contains(folded(text)), qPrintable(text + u'\n' + list));
    QVERIFY(list.contains(folded(QStringLiteral("时间：") + chineseShortDate(QDate::currentDate()))));
    // This asset belongs to the requisition list, so its name would mean that the wrong list was
    // printed.
    QVERIFY(!list.contains(QStringLiteral("打印纸")));

    QCOMPARE(previewName, QStringLiteral("reportpreview"));
    const QString single = foldedText(voucher);
    // The selected second row was printed: both the caption and the memo are those of loan 11.
    QVERIFY2(single.contains(QStringLiteral("在借资产单")) && single.contains(QStringLiteral("备用笔记本")) &&
                 single.contains(QStringLiteral("第十一号")),
             qPrintable(single));

    const QStringList rows = xlsRows(xls + QStringLiteral(".xls"));
    // The title row and the one returned loan.
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0].startsWith(QStringLiteral("员工编号|借用员工|借出物品|物品编码号|借出日期|归还日期")),
             qPrintable(rows[0]));
    QVERIFY2(rows[1].contains(QStringLiteral("联想笔记本|PC-0000001")), qPrintable(rows[1]));
}

void TestLoans::overviewEmptyListsRefuseEveryButton()
{
    Shop shop;
    seedOverview(shop);
    shop.db.exec("insert into employee (id, gid, name, status, branch) values (20, 'G20', '新人', 1, 1)");
    shop.db.dm->ADOempcg->open(QStringLiteral("select * from employee where id=20"));
    MessageScript script;
    const QString noData = QStringLiteral("没有数据，不能输出！");
    // Three lists with three buttons each, and the same refusal for all nine.
    for (int i = 0; i < 9; ++i)
        script.expect(noData, Title, Messages::Warning);
    script.expect(QStringLiteral("没有数据，不能归还！"), Title, Messages::Warning);
    MainWindow w;
    queueModalAction([](QDialog* d) {
        // The names are put together from kind and list, as in btnPrintReturned or
        // btnVoucherOnloan.
        for (const char* list : {"Returned", "Getuse", "Onloan"})
            for (const char* kind : {"btnPrint", "btnExcel", "btnVoucher"})
                child<QPushButton>(d, qPrintable(QLatin1String(kind) + QLatin1String(list)))->click();
        child<QPushButton>(d, "btnReturnOnloan")->click();
        d->reject();
    });
    Registry::find<Tfrmborall>()->run();
    VERIFY_SCRIPT(script);
    QVERIFY(!modalActionsPending()); // no preview and no save dialog was opened

    // With no employee loaded the overview shows the lists of its last opening.
    shop.db.dm->ADOempcg->close();
    // Fills the lists once for employee 7, so that the next opening without an employee has
    // something to keep.
    shop.db.dm->ADOempcg->open(QStringLiteral("select * from employee where id=7"));
    queueModalAction([](QDialog* d) { d->reject(); });
    Registry::find<Tfrmborall>()->run();
    shop.db.dm->ADOempcg->close();
    int onLoan = -1;
    queueModalAction([&onLoan](QDialog* d) {
        onLoan = static_cast<Tfrmborall*>(d)->onLoanGrid()->rowCount();
        d->reject();
    });
    Registry::find<Tfrmborall>()->run();
    // The two loans of employee 7 are still listed, although no employee was open at the last
    // showing.
    QCOMPARE(onLoan, 2);
}

void TestLoans::overviewReturnsSelectedRecordAndCloses()
{
    Shop shop;
    seedOverview(shop);
    MessageScript script;
    // The order of two attempts: the question answered No and its notice, then the question
    // answered Yes and the success. The last message comes from the return page, which is tried
    // afterwards.
    script.expectConfirm(QStringLiteral("请确定要归还资产！！"), Title, Messages::Warning, Messages::AnswerNo)
        .expect(QStringLiteral("没有归还资产！"), Title, Messages::Warning)
        .expectConfirm(QStringLiteral("请确定要归还资产！！"), Title, Messages::Warning, Messages::AnswerYes)
        .expect(QStringLiteral("归还成功！"), Title, Messages::Warning)
        .expect(AlreadyReturned, Title, Messages::Warning);
    MainWindow w;
    // The return page holds loan 10 when the overview returns it.
    doubleClick(QStringLiteral("10)张三[借:2]"));

    bool openAfter = true;
    queueModalAction([&](QDialog* d) {
        auto* o = static_cast<Tfrmborall*>(d);
        // The first row is loan 10, the one the return page holds as well.
        o->onLoanGrid()->view()->selectRow(0);
        child<QPushButton>(d, "btnReturnOnloan")->click(); // No
        QCOMPARE(shop.db.scalar("select borrowstatus from isborrow where id=10").toInt(), 1);
        child<QPushButton>(d, "btnReturnOnloan")->click(); // Yes
        // A successful return closes the overview by itself. The flag is read inside the action,
        // where the dialog still exists for certain.
        openAfter = d->isVisible();
        if (openAfter)
            d->reject();
    });
    QCOMPARE(Registry::find<Tfrmborall>()->run(), int(QDialog::Accepted));
    QVERIFY(!openAfter);
    // Status only: the planned return date and the memo stay.
    QCOMPARE(
        shop.db.scalar("select borrowstatus || '|' || returndate || '|' || memo from isborrow where id=10")
            .toString(),
        QStringLiteral("0|2024-03-31|借时备注"));
    // Of four pieces out, the two of loan 10 are back.
    QCOMPARE(shop.borrowOf(3), 2);
    // The tree is not rebuilt: the node stays until the next rebuild.
    QVERIFY(node(QStringLiteral("10)张三[借:2]")).isValid());

    // Reopened, the record shows in the returned list with its planned date.
    QString returned;
    queueModalAction([&returned](QDialog* d) {
        // Column 6 is the quantity and column 5 the return date. Loan 8 gives 1 and loan 10 gives
        // 2, each with the date written when it was lent.
        auto* grid = static_cast<Tfrmborall*>(d)->returnedGrid();
        for (int r = 0; r < grid->rowCount(); ++r)
            returned += grid->cellText(r, 6) + u'@' + grid->cellText(r, 5) + u' ';
        d->reject();
    });
    Registry::find<Tfrmborall>()->run();
    QCOMPARE(returned, QStringLiteral("1@2024-03-31 2@2024-03-31 "));

    // The return page still shows loan 10: returning it there takes nothing off again.
    child<QPushButton>(&w.main, "btnReturn")->click();
    // The page read the record before the return and still shows it as on loan. The status is read
    // again before writing, so the out-count stays at 2 and does not fall to 0.
    QCOMPARE(shop.borrowOf(3), 2);
    QCOMPARE(shop.db.scalar("select memo from isborrow where id=10").toString(), QStringLiteral("借时备注"));

    // Everything was out before the return; the asset page now shows the returned units in stock (not
    // the counts the cursor read before), so they can be lent again from it, and the lending goes on from
    // the stored out-count.
    doubleClick(QStringLiteral("联想笔记本"));
    // 5 bought less 1 scrapped less 2 still out.
    QCOMPARE(child<QLineEdit>(&w.main, "edtStock")->text(), QStringLiteral("2"));
    QCOMPARE(shop.db.dm->ADOQuery->integer(QStringLiteral("borrow")), 2);
    auto open = confirmNextDialog({QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("王")});
    child<QPushButton>(&w.main, "btnBorrow")->click();
    QVERIFY(!*open);
    // One more than the stored 2. Counting on from the old 4 would have given 5.
    QCOMPARE(shop.borrowOf(3), 3);
    VERIFY_SCRIPT(script);
}

void TestLoans::overviewOpensFromEditDialog()
{
    Shop shop;
    seedOverview(shop);
    // With no employee open, the overview can only learn from the edit dialog whose lists to show.
    shop.db.dm->ADOempcg->close();
    MessageScript script;
    MainWindow w;
    QString seen;
    queueModalAction([&seen](QDialog* edit) {
        // A second action queued from within the first: it waits for the overview, which opens on
        // top of the edit dialog during the click below.
        queueModalAction([&seen](QDialog* overview) {
            auto* o = static_cast<Tfrmborall*>(overview);
            seen = overview->objectName() + QStringLiteral(":%1/%2/%3")
                                                .arg(o->returnedGrid()->rowCount())
                                                .arg(o->requisitionGrid()->rowCount())
                                                .arg(o->onLoanGrid()->rowCount());
            overview->reject();
        });
        child<QPushButton>(edit, "btnAssets")->click();
        edit->reject();
    });
    Tfrmcgaddman edit(7, &w.main);
    edit.run();
    // One returned, one requisition and two on loan, the same lists as when the overview is opened
    // directly.
    QCOMPARE(seen, QStringLiteral("frmborall:1/1/2"));
    VERIFY_SCRIPT(script);
}

BRIMVALE_TEST_MAIN(TestLoans)
#include "test_loans.moc"

namespace {
// Lent 40 days ago, all by the name 张三: 11 due yesterday, 12 today, 13 in 7 days, 14 in 8 days, 15 returned
// and 16 requisitioned (both long due), 17 of a departed borrower, 18 of a borrower and an asset no longer on
// file, 19 without a due date. Employee 9 works in 财务部, 7 in 行政部, 5 has left.
void seedOverdue(Shop& shop)
{
    // All dates are counted from today, because the list compares the due date with the current
    // day.
    const QDate today = QDate::currentDate();
    shop.db.exec("insert into bra (branch, name) values (1, '行政部'), (2, '财务部')");
    shop.db.exec("update employee set branch=2 where id=9");
    shop.db.exec("insert into employee (id, gid, name, status, branch) values (5, 'G5', '王五', 0, 1)");
    const struct {
        int id;
        int status;
        int quantity;
        int eid;
        const char* aid;
        int due; // days from today; 999: none
    } loans[] = {
        {11, 1, 2, 7, "PC-0000001", -1}, {12, 1, 1, 9, "PC-0000001", 0},   {13, 1, 1, 7, "PC-0000001", 7},
        {14, 1, 3, 9, "PC-0000001", 8},  {15, 0, 1, 7, "PC-0000001", -10}, {16, 2, 1, 7, "PC-0000002", -10},
        {17, 1, 1, 5, "PC-0000001", -5}, {18, 1, 1, 99, "PC-0000099", -3}, {19, 1, 1, 7, "PC-0000001", 999},
    };
    for (const auto& l : loans) {
        shop.loan(l.id, l.status, l.quantity, l.eid, QLatin1String(l.aid));
        // Shop::loan writes fixed dates, so they are replaced here. The marker 999 becomes an
        // empty due date.
        shop.db.exec("update isborrow set borrowdate=?, duedate=? where id=?",
                     {today.addDays(-40).toString(Qt::ISODate),
                      l.due == 999 ? QString() : today.addDays(l.due).toString(Qt::ISODate), l.id});
    }
    shop.db.exec("update isborrow set borcaption='旧投影' where id=18");
}

// The loan numbers from top to bottom, which checks the selection and the order at once.
QString gridIds(const DataGrid* grid)
{
    QStringList ids;
    for (int row = 0; row < grid->rowCount(); ++row)
        ids << grid->cellText(row, 0);
    return ids.join(u',');
}

// The row of the list holding that loan, -1 when it is not listed.
int rowOfLoan(const DataGrid* grid, int id)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->cellText(row, 0) == QString::number(id))
            return row;
    return -1;
}

bool drawnRed(const QString& caption)
{
    const QModelIndex item = node(caption);
    if (!item.isValid())
        qFatal("no node %s", qPrintable(caption));
    // A node without a colour of its own yields a default brush, which is not red, so both kinds
    // of node can be asked.
    return item.data(Qt::ForegroundRole).value<QBrush>().color() == QColor(Qt::red);
}

// The release alone is sent, without a press before it, because that is the event the pane
// answers.
void clickPane(QWidget* pane)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), pane->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &release);
}

// The next extension dialog checks its start date, picks the new due date and confirms.
void extendNextTo(const QDate& start, const QDate& due)
{
    // The start date is compared before it is replaced, so each use of this helper also tests what
    // the dialog proposes.
    queueModalAction([start, due](QDialog* d) {
        QCOMPARE(d->objectName(), QStringLiteral("frmextend"));
        QCOMPARE(child<QDateEdit>(d, "dtpDue")->date(), start);
        child<QDateEdit>(d, "dtpDue")->setDate(due);
        child<QPushButton>(d, "bitbtnok")->click();
    });
}
} // namespace

// Sorted by due date, the longest overdue first and the undated one last. Overdue are 17, 18 and
// 11 with 1 + 1 + 2 = 4 pieces. Due today to 7 days ahead are 12 and 13 with 2 pieces. With 14 and
// 19 the whole list has 10. The returned 15 and the requisition 16 are in none.
void TestLoans::overdueListChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("quantities");
    QTest::newRow("已逾期") << 0 << "17,18,11"
                            << "4";
    QTest::newRow("7天内到期") << 1 << "12,13"
                               << "2";
    QTest::newRow("全部在借") << 2 << "17,18,11,12,13,14,19"
                              << "10";
}

void TestLoans::overdueListChoices()
{
    QFETCH(int, choice);
    QFETCH(QString, ids);
    QFETCH(QString, quantities);
    Shop shop;
    seedOverdue(shop);
    MessageScript script;
    // Built without a main window: the list needs the database and nothing of the tree or the
    // reminder pane.
    Tfrmoverdue list;
    QCOMPARE(list.windowTitle(), QStringLiteral("逾期未还资产"));
    auto* choices = child<QComboBox>(&list, "cbChoice");
    QCOMPARE(items(choices), (QStringList{"已逾期", "7天内到期", "全部在借"}));
    choices->setCurrentIndex(choice);
    DataGrid* grid = list.grid();
    QCOMPARE(gridIds(grid), ids);
    // One more than the commas between the numbers, which is how many loans the row expects.
    QCOMPARE(grid->footerText(0), QString::number(ids.count(u',') + 1));
    QCOMPARE(grid->footerText(8), quantities);
    VERIFY_SCRIPT(script);
}

void TestLoans::overdueListCellsOfOddLoans()
{
    Shop shop;
    seedOverdue(shop);
    MessageScript script;
    Tfrmoverdue list;
    // The third choice shows loans that are not yet due or have no date, so the cells of every odd
    // case can be read.
    child<QComboBox>(&list, "cbChoice")->setCurrentIndex(2);
    DataGrid* grid = list.grid();
    QCOMPARE(grid->visibleTitles(), (QStringList{"单号", "资产编号", "资产名称", "借用人", "部门", "借用日期",
                                                 "拟还日期", "逾期天数", "借用数量", "借用批复人"}));
    const QDate today = QDate::currentDate();
    const QString lent = today.addDays(-40).toString(Qt::ISODate);
    // A departed borrower gets a fixed word for the department, one no longer on file an empty
    // cell. Days overdue count from the due date and do not go below 0: due today and due in 8
    // days both give 0, and no due date gives an empty cell.
    const struct {
        int id;
        const char* caption;
        const char* department;
        QString due;
        const char* days;
    } rows[] = {
        {17, "联想笔记本", "离职员工", today.addDays(-5).toString(Qt::ISODate), "5"},
        {18, "旧投影", "", today.addDays(-3).toString(Qt::ISODate), "3"}, // borrower and asset gone
        {11, "联想笔记本", "行政部", today.addDays(-1).toString(Qt::ISODate), "1"},
        {12, "联想笔记本", "财务部", today.toString(Qt::ISODate), "0"},
        {14, "联想笔记本", "财务部", today.addDays(8).toString(Qt::ISODate), "0"},
        {19, "联想笔记本", "行政部", "", ""}, // no due date: never overdue
    };
    for (const auto& r : rows) {
        // Looked up by loan number, so the test does not depend on the order of the list.
        const int row = rowOfLoan(grid, r.id);
        QVERIFY2(row >= 0, qPrintable(QString::number(r.id)));
        const QStringList cells = {grid->cellText(row, 2), grid->cellText(row, 4), grid->cellText(row, 5),
                                   grid->cellText(row, 6), grid->cellText(row, 7), grid->cellText(row, 9)};
        QCOMPARE(cells, (QStringList{QString::fromUtf8(r.caption), QString::fromUtf8(r.department), lent,
                                     r.due, QLatin1String(r.days), QStringLiteral("王经理")}));
    }
    VERIFY_SCRIPT(script);
}

void TestLoans::overdueReminderRedNodesAndExtension()
{
    Shop shop;
    seedOverdue(shop);
    const QDate today = QDate::currentDate();
    MessageScript script;
    // Three refusals in the order of the steps below: a date before today, a loan returned
    // meanwhile, and an empty list.
    script.expect(QStringLiteral("拟还日期不能早于今天！"), Title, Messages::Warning)
        .expect(QStringLiteral("该借用记录已经归还，不能延期！"), Title, Messages::Warning)
        .expect(QStringLiteral("没有借用记录，不能延期！"), Title, Messages::Warning);
    MainWindow w;
    QVERIFY(w.main.reminderPane->isVisible());
    // The loans 17, 18 and 11; the one due today does not count.
    QCOMPARE(w.main.reminderPane->text(), QStringLiteral("提醒：3 项"));
    QVERIFY(w.main.statusBar()->isAncestorOf(w.main.reminderPane));
    // Overdue loan nodes in red, their captions unchanged; due today or later, or undated, not.
    QVERIFY(drawnRed(QStringLiteral("11)张三[借:2]")));
    QVERIFY(drawnRed(QStringLiteral("17)张三[借:1]")));
    for (const char* caption : {"12)张三[借:1]", "13)张三[借:1]", "19)张三[借:1]"})
        QVERIFY2(!drawnRed(QString::fromUtf8(caption)), caption);

    // A click on the pane opens the reminders; the overdue list is a tab of its own.
    clickPane(w.main.reminderPane);
    QCOMPARE(w.main.workspace->count(), 2);
    QVERIFY(w.main.workspace->widget(1)->findChild<QWidget*>(QStringLiteral("frmreminders")));
    QCOMPARE(w.main.workspace->tabText(1), QStringLiteral("提醒"));
    // The action opens a further tab beside the reminders. Window and list stay open together, so
    // each change below is checked in both.
    w.main.findChild<QAction*>(QStringLiteral("tbOverdue"))->trigger();
    auto* list = w.main.workspace->widget(2)->findChild<Tfrmoverdue*>(QStringLiteral("frmoverdue"));
    QVERIFY(list);
    QCOMPARE(w.main.workspace->tabText(2), QStringLiteral("逾期未还资产"));

    // Loan 11, overdue, gets 30 days from today by default; the operator picks another day.
    list->result()->setRecNo(rowOfLoan(list->grid(), 11));
    // The proposed start is today plus 30 for a loan already overdue. Thirty days from its old due
    // date would reach one day less.
    extendNextTo(today.addDays(30), today.addDays(20));
    click(list, QStringLiteral("btnExtend"));
    QCOMPARE(shop.db.scalar("select duedate from isborrow where id=11").toString(),
             today.addDays(20).toString(Qt::ISODate));
    // The list, the colour of the node and the number on the pane all follow from the same change,
    // without a refresh by the operator.
    QCOMPARE(gridIds(list->grid()), QStringLiteral("17,18"));
    QVERIFY(!drawnRed(QStringLiteral("11)张三[借:2]")));
    QCOMPARE(w.main.reminderPane->text(), QStringLiteral("提醒：2 项"));

    // Before today: refused while the dialog stays open, nothing written.
    list->result()->setRecNo(0);
    bool stayedOpen = false;
    queueModalAction([&stayedOpen, today](QDialog* d) {
        QCOMPARE(child<QDateEdit>(d, "dtpDue")->date(), today.addDays(30));
        child<QDateEdit>(d, "dtpDue")->setDate(today.addDays(-1));
        child<QPushButton>(d, "bitbtnok")->click();
        // Noted inside the action, right after the refused confirm.
        stayedOpen = d->isVisible();
    });
    click(list, QStringLiteral("btnExtend"));
    QVERIFY(stayedOpen);
    QCOMPARE(shop.db.scalar("select duedate from isborrow where id=17").toString(),
             today.addDays(-5).toString(Qt::ISODate));

    // Returned meanwhile by another screen: refused before any date is asked, and the list follows.
    shop.db.exec("update isborrow set borrowstatus=0 where id=17");
    // The list still shows loan 17 as on loan. The stored status is read before a dialog is
    // opened, so no date is asked for.
    click(list, QStringLiteral("btnExtend"));
    QVERIFY(!modalActionsPending());
    QCOMPARE(shop.db.scalar("select duedate from isborrow where id=17").toString(),
             today.addDays(-5).toString(Qt::ISODate));
    QCOMPARE(gridIds(list->grid()), QStringLiteral("18"));
    QCOMPARE(w.main.reminderPane->text(), QStringLiteral("提醒：1 项"));

    // Nothing overdue: no pane, and nothing to extend.
    list->result()->setRecNo(0);
    // Due today is the earliest day the dialog accepts; the day before was refused above.
    extendNextTo(today.addDays(30), today);
    click(list, QStringLiteral("btnExtend"));
    // Due today is no longer overdue: the same-day extension is written as it is.
    QCOMPARE(shop.db.scalar("select duedate from isborrow where id=18").toString(),
             today.toString(Qt::ISODate));
    QCOMPARE(list->grid()->rowCount(), 0);
    // With nothing left to remind of, the pane disappears and does not show a zero.
    QVERIFY(!w.main.reminderPane->isVisible());
    click(list, QStringLiteral("btnExtend"));

    // A loan not yet due gets 30 days after its own due date (loan 14, due in 8 days).
    list->findChild<QComboBox*>(QStringLiteral("cbChoice"))->setCurrentIndex(2);
    list->result()->setRecNo(rowOfLoan(list->grid(), 14));
    // 8 + 30 = 38 days from today. For a loan not yet due the proposal counts from its own due
    // date, so that no days are lost.
    extendNextTo(today.addDays(38), today.addDays(38));
    click(list, QStringLiteral("btnExtend"));
    QCOMPARE(shop.db.scalar("select duedate from isborrow where id=14").toString(),
             today.addDays(38).toString(Qt::ISODate));
    VERIFY_SCRIPT(script);
}

void TestLoans::overdueDoubleClickOpensBorrowersOverview()
{
    Shop shop;
    seedOverdue(shop);
    MessageScript script;
    script.expect(QStringLiteral("该借用人已不在员工资料中！"), Title, Messages::Warning)
        .expect(QStringLiteral("请确定要归还资产！！"), Title, Messages::Warning, Messages::AnswerYes)
        .expect(QStringLiteral("归还成功！"), Title, Messages::Warning);
    MainWindow w;
    w.main.findChild<QAction*>(QStringLiteral("tbOverdue"))->trigger();
    auto* list = w.main.workspace->widget(1)->findChild<Tfrmoverdue*>(QStringLiteral("frmoverdue"));
    QVERIFY(list);
    const auto doubleClickLoan = [list](int id) {
        const int row = rowOfLoan(list->grid(), id);
        list->result()->setRecNo(row);
        // The signal is sent directly with an index of the view's own model, which needs no place
        // on the screen. The record is set first, so list and click agree on the loan.
        emit list->grid()->view()->doubleClicked(list->grid()->view()->model()->index(row, 0));
    };
    // A borrower no longer on file has no overview.
    doubleClickLoan(18);
    // No action was queued here. The message alone has answered the click.
    QVERIFY(!modalActionsPending());

    // 张三's overview; returning his first loan out (11) takes it off the list.
    int onLoan = -1;
    queueModalAction([&onLoan](QDialog* d) {
        auto* overview = qobject_cast<Tfrmborall*>(d);
        QVERIFY(overview);
        onLoan = overview->onLoanGrid()->rowCount();
        QCOMPARE(overview->onLoanGrid()->cellText(0, 0), QStringLiteral("7"));
        // Pressed without selecting a row first: the overview opens on its first row, which is
        // loan 11.
        click(d, QStringLiteral("btnReturnOnloan"));
    });
    doubleClickLoan(11);
    QCOMPARE(onLoan, 3); // 11, 13 and 19 are his
    QCOMPARE(shop.db.scalar("select borrowstatus from isborrow where id=11").toInt(), 0);
    // The list is read again once the overview has closed, so the returned loan is gone while the
    // others keep their order.
    QCOMPARE(gridIds(list->grid()), QStringLiteral("17,18"));
    QCOMPARE(w.main.reminderPane->text(), QStringLiteral("提醒：2 项"));
    VERIFY_SCRIPT(script);
}

void TestLoans::overdueListPrintsAndExports()
{
    Shop shop;
    seedOverdue(shop);
    MessageScript script;
    Tfrmoverdue list;
    const QString pdf = shop.db.folder() + QStringLiteral("/overdue.pdf");
    // The list opens with the overdue loans, so they are what is printed and exported here without
    // making a choice.
    printNextPreviewTo(pdf);
    click(&list, QStringLiteral("btnPrint"));
    const QString text = foldedText(pdf);
    for (const char* expected : {"逾期未还资产", "旧投影", "离职员工", "逾期天数"})
        QVERIFY2(text.contains(folded(QString::fromUtf8(expected))), qPrintable(text));

    const QString xls = shop.db.folder() + QStringLiteral("/overdue.xls");
    queueFileName(xls);
    click(&list, QStringLiteral("btnExport"));
    const QStringList rows = xlsRows(xls);
    // Unlike the export of the overview, this one ends with the footer row.
    QCOMPARE(rows.size(), 1 + 3 + 1); // titles, the three loans, the footer
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("单号|资产编号|资产名称|借用人|部门")),
             qPrintable(rows.at(0)));
    // Loan 17 comes first as the longest overdue, with the word for a departed borrower in the
    // department column.
    QVERIFY2(rows.at(1).startsWith(QStringLiteral("17|PC-0000001|联想笔记本|张三|离职员工")),
             qPrintable(rows.at(1)));
    VERIFY_SCRIPT(script);
}

void TestLoans::overdueReportAsCsv()
{
    Shop shop;
    seedOverdue(shop);
    // A comma and quotation marks inside one field. Without proper quoting the reader would split
    // the field or lose the marks.
    shop.db.exec("update isborrow set AuthorizeMan1='王, \"老\"经理' where id=11");
    const QDate today = QDate::currentDate();
    const QString lent = today.addDays(-40).toString(Qt::ISODate);
    const QString path = shop.db.folder() + QStringLiteral("/overdue.csv");
    // The program's own command in a second process, its output read back by Python's csv module.
    const auto report = [&](const QStringList& args, int status) {
        QProcess p;
        // The output goes to a file as plain bytes, which the reader then opens by name.
        p.setStandardOutputFile(path);
        p.start(QStringLiteral(BRIMVALE_APP), shop.db.commandOptions() + args);
        p.waitForFinished(60000);
        // On failure QCOMPARE leaves its function without a value, which the lambda around it
        // could not do, as it returns a list. The inner lambda returns nothing, so the failure is
        // recorded there and the rest still runs.
        [&] { QCOMPARE(p.exitCode(), status); }();
        QProcess reader;
        reader.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):"
                 " print('|'.join(r))"),
             path});
        reader.waitForFinished(60000);
        // One line per record with its fields joined by bars; a run without output gives an empty
        // list.
        return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList overdue = report({QStringLiteral("--overdue")}, 0);
    // The titles and the loans 17, 18 and 11, in the order of the list on the screen.
    QCOMPARE(overdue.size(), 4);
    QCOMPARE(
        overdue.at(0),
        QStringLiteral("单号|资产编号|资产名称|借用人|部门|借用日期|拟还日期|逾期天数|借用数量|借用批复人"));
    QCOMPARE(overdue.at(1), QStringLiteral("17|PC-0000001|联想笔记本|张三|离职员工|%1|%2|5|1|王经理")
                                .arg(lent, today.addDays(-5).toString(Qt::ISODate)));
    // The reader has taken the quoting off again, so the field must be exactly what was stored.
    QCOMPARE(overdue.at(3), QStringLiteral("11|PC-0000001|联想笔记本|张三|行政部|%1|%2|1|2|王, \"老\"经理")
                                .arg(lent, today.addDays(-1).toString(Qt::ISODate)));
    // Within 7 days: also those due today and up to a week ahead, not the one due in 8.
    QStringList soon;
    // The first field of each line is the loan number, or its title in the first line.
    for (const QString& line :
         report({QStringLiteral("--overdue"), QStringLiteral("--within"), QStringLiteral("7")}, 0))
        soon << line.section(u'|', 0, 0);
    // The choice on the screen for 7 days leaves out what is already overdue, while this option
    // includes it. Loan 14, due in 8 days, is missing in both.
    QCOMPARE(soon, (QStringList{"单号", "17", "18", "11", "12", "13"}));
    // A bad count of days is a usage error; nothing is written.
    QVERIFY(
        report({QStringLiteral("--overdue"), QStringLiteral("--within"), QStringLiteral("-1")}, 2).isEmpty());
    // A number without its option is a usage error as well, and is not taken for a count of days.
    QVERIFY(report({QStringLiteral("--overdue"), QStringLiteral("8")}, 2).isEmpty());
    // A database error: status 1.
    shop.db.exec("alter table isborrow rename to isborrow_gone");
    // The table is gone under its name, so the query fails. Status 1 sets this apart from the 2 of
    // a wrong call, and no title line is written either.
    QVERIFY(report({QStringLiteral("--overdue")}, 1).isEmpty());
}
