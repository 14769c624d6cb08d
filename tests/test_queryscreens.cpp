/*
 * Drives the query screens for loans, requisitions, the asset list and the purchase, repair and
 * scrap histories the way an operator would. Each test fills a database with fixed rows, creates a
 * screen, finds its widgets by object name, types and clicks, then reads the screen's result
 * dataset, its grid or its printed and exported output. Results are compared as sorted lists of
 * IDs, so the order of the rows does not matter there. Answers to dialogs and expected message
 * boxes have to be set up before the click that leads to them.
 */
#include "fixture.h"

#include "widgets/gridoutput.h"

#include "data/convert.h"
#include "data/errors.h"
#include "data/text.h"
#include "queries/borquery.h"
#include "queries/buyquery.h"
#include "queries/getquery.h"
#include "queries/listid.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

// Widgets are looked up by name at run time, as in "btnStart" or "DBGridEh1". Renaming one in a
// screen still compiles and only fails here when the tests run.
class TestQueryScreens : public QObject {
    Q_OBJECT
private slots:
    void loanFreshStartListsOnLoan();
    void typeArrowReplacesCondition();
    void echoClearedCriteriaKeptQuoteLiteral();
    void quantityOperators_data();
    void quantityOperators();
    void wrongType_data();
    void wrongType();
    void datePickersAndInclusiveDays();
    void numberBoxTakesDigitsOnly();
    void loanQueryByEmployee();
    void employeeIdNotANumber();
    void requisitionQuery();
    void titlesAndFooters_data();
    void titlesAndFooters();
    void assetListQueries_data();
    void assetListQueries();
    void assetListSequenceNumbers();
    void assetListTitlesAndFooters();
    void historyTreeAndReadOnlyBox();
    void historyQueries_data();
    void historyQueries();
    void printTitles_data();
    void printTitles();
};

namespace {
// Texts are plain UTF-8 literals, which keeps the table below constant data; insertLoans converts
// them when it binds them.
struct Loan {
    int id;
    const char* aid;
    const char* caption;
    const char* name;
    const char* lent;
    const char* back; // nullptr: none
    int number;
    const char* man1;
    int eid;
    // 0 is returned, 1 on loan and 2 requisitioned. The screens choose their rows by this value,
    // so loans 1, 2 and 5 are on loan, 3 and 7 returned, 4 and 6 requisitioned.
    int status;
};

// Loans of 张三 (7) and 赵六 (8): on loan, returned and requisitioned.
const Loan Loans[] = {
    {1, "A-1", "电脑", "张三", "2024-01-10", "2024-02-10", 1, "李四", 7, 1},
    {2, "A-2", "O'Neil 椅子", "张三", "2024-03-01", "2024-04-01", 3, "王五", 7, 1},
    {3, "A-1", "电脑", "赵六", "2023-05-05", "2023-06-01", 1, "李四", 8, 0},
    {4, "B-1", "纸", "张三", "2024-02-02", nullptr, 5, "王五", 7, 2},
    {5, "A-3", "打印机", "赵六", "2024-05-20", "2024-12-31", 2, "李四", 8, 1},
    {6, "B-2", "笔", "赵六", "2024-06-01", nullptr, 10, "王五", 8, 2},
    {7, "C-1", "显示器", "赵六", "2024-01-15", "2024-02-15", 1, "李四", 8, 0},
};

// Also adds a branch and the two employees the loans point to, since the tests with the employee
// picker choose them by the numbers 7 and 8.
void insertLoans(TestDatabase& db)
{
    // A loan without a return date is stored with null there, not with an empty text.
    for (const Loan& l : Loans)
        db.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                           "borrownumber, AuthorizeMan1, eid, borrowstatus) values (?,?,?,?,?,?,?,?,?,?)"),
            {l.id, QString::fromUtf8(l.aid), QString::fromUtf8(l.caption), QString::fromUtf8(l.name),
             QString::fromUtf8(l.lent), l.back ? QVariant(QString::fromUtf8(l.back)) : QVariant(), l.number,
             QString::fromUtf8(l.man1), l.eid, l.status});
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '行政部')"));
    db.exec(
        QStringLiteral("insert into employee (id, gid, name, status, branch) values (7, 'G7', '张三', 1, 1), "
                       "(8, 'G8', '赵六', 1, 1)"));
}

// Collects the IDs of a result in ascending order. A result that is not open gives an empty list,
// just as one without rows does, so tests that need to tell them apart ask isOpen. Walking the
// rows leaves the dataset at its end.
QList<int> ids(Dataset* result)
{
    QList<int> list;
    if (!result->isOpen())
        return list;
    for (result->first(); !result->eof(); result->next())
        list << int(result->integer(QStringLiteral("id")));
    std::sort(list.begin(), list.end());
    return list;
}

// Types a value into a criterion's box and presses its arrow.
void addText(QWidget* screen, const char* box, const QString& text)
{
    child<QLineEdit>(screen, box)->setText(text);
    // The button's name is the box's with its first three letters exchanged: "edtAid" gives
    // "btnAid". The temporary byte array lives until the end of the statement, so the pointer into
    // it stays valid during the click.
    click(screen, (QByteArray("btn") + QByteArray(box).mid(3)).constData());
}

// The lines of the list in which a screen repeats the criteria added so far, in the order they
// were added.
QStringList echo(QWidget* screen)
{
    QStringList lines;
    auto* list = child<QListWidget>(screen, "lstEcho");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// 0 is the page with the criteria and 1 the page with the results, so this tells whether a query
// switched over.
int page(QWidget* screen)
{
    return child<QTabWidget>(screen, "PageControl1")->currentIndex();
}
// The catalogue: two classes, their subclasses and assets (one without a number, one without a name).
void insertCatalogue(TestDatabase& db)
{
    // The parent number builds three levels: 0 for a class, a class for a subclass, a subclass for
    // an asset. Asset 5 has an empty number and asset 6 no name, so that searches have both cases
    // to deal with.
    const struct {
        int id, pid;
        const char* caption;
        const char* listid; // nullptr: none (class, subclass)
        int money;          // whole yuan
    } rows[] = {
        {1, 0, "电脑", nullptr, 0},
        {2, 1, "笔记本", nullptr, 0},
        {3, 2, "ThinkPad", "PC-0000001", 100},
        {4, 2, "MacBook", "PC-0000002", 250},
        {5, 2, "无编号", "", 7},
        {6, 2, nullptr, "PC-0000003", 3},
        {7, 0, "办公用品", nullptr, 0},
        {8, 7, "纸张", nullptr, 0},
        {9, 8, "打印纸", "BG-0000001", 40},
    };
    // A null number and an empty one are kept apart: classes and subclasses get null for number
    // and money, while asset 5 gets an empty text and its price. The searches by number depend on
    // that difference.
    for (const auto& r : rows)
        db.exec(
            QStringLiteral("insert into dictionary (ID, PID, caption, listid, buymoney) values (?,?,?,?,?)"),
            {r.id, r.pid, r.caption ? QVariant(QString::fromUtf8(r.caption)) : QVariant(),
             r.listid ? QVariant(QString::fromLatin1(r.listid)) : QVariant(),
             r.listid ? QVariant(Money::fromInt(r.money).units()) : QVariant()});
}

// The same records in each history table: ThinkPad twice, MacBook and the paper once.
void insertHistory(TestDatabase& db, const QString& table)
{
    // The second column holds an asset's number from insertCatalogue, not its ID. ThinkPad's
    // records are 1 and 3, with 100 + 120 = 220 in money.
    const struct {
        int id;
        const char* did;
        int number;
        int money;
    } rows[] = {{1, "PC-0000001", 1, 100},
                {2, "PC-0000002", 2, 500},
                {3, "PC-0000001", 1, 120},
                {4, "BG-0000001", 10, 40}};
    // A table name cannot be bound as a parameter, so it is joined into the statement, while the
    // values are bound.
    for (const auto& r : rows)
        db.exec(QStringLiteral("insert into ") + table +
                    QStringLiteral(
                        " (ID, DID, name, buynumber, buymoney, buydate) values (?,?,'x',?,?,'2024-05-01')"),
                {r.id, QString::fromLatin1(r.did), r.number, Money::fromInt(r.money).units()});
}

// Does for a column of the caller's choice what ids does for "id", with the same empty list for a
// result that is not open.
QList<int> column(Dataset* result, const char* name)
{
    QList<int> list;
    if (result->isOpen())
        for (result->first(); !result->eof(); result->next())
            list << int(result->integer(QLatin1String(name)));
    std::sort(list.begin(), list.end());
    return list;
}

// Searches all levels of the tree for the exact caption and takes the first hit, so captions used
// in the tests have to be unique. Gives null when there is none.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& caption)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Selecting an item from code changes the current item but raises no click, so the signal is
// emitted by hand. The screen treats the two differently, and the history tests use setCurrentItem
// alone where they want no click.
void clickNode(QTreeWidget* tree, const QString& caption)
{
    QTreeWidgetItem* item = node(tree, caption);
    QVERIFY2(item, qPrintable(caption));
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}
} // namespace

// A query started without any criterion lists the loans with status 1 and switches to the result
// page. The script expects nothing, so a message box would fail the test.
void TestQueryScreens::loanFreshStartListsOnLoan()
{
    TestDatabase db;
    insertLoans(db);
    MessageScript script;
    Tfrmborquery screen;
    QCOMPARE(page(&screen), 0);
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2, 5}));
    QCOMPARE(page(&screen), 1);
    VERIFY_SCRIPT(script);

    // "全部在借查询" lists the same.
    screen.result()->close();
    // The result was closed just before, so the rows can only come from this button.
    click(&screen, "btnAllQuery");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2, 5}));
}

// Choosing a type does not add to the condition but starts a new one, and criteria added before it
// are lost. The list on the screen is only a display and still shows both lines.
void TestQueryScreens::typeArrowReplacesCondition()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    addText(&screen, "edtAid", QStringLiteral("A-1"));
    child<QComboBox>(&screen, "cmbType")->setCurrentIndex(0); // 已还固定资产
    click(&screen, "btnType");
    QCOMPARE(echo(&screen), QStringList({QStringLiteral("A-1"), QStringLiteral("已还固定资产")}));
    click(&screen, "btnStart");
    // Loan 7 has the number C-1, so it could not be here if the search for A-1 were still in
    // force.
    QCOMPARE(ids(screen.result()), QList<int>({3, 7})); // the number criterion went with the old condition

    child<QComboBox>(&screen, "cmbType")->setCurrentIndex(2);
    click(&screen, "btnType");
    // One line only: starting the query emptied the list.
    QCOMPARE(echo(&screen), QStringList({QStringLiteral("消耗品")}));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({4, 6}));
}

// A finished query clears the displayed list but keeps the condition, so each further criterion
// narrows the result of the earlier ones.
void TestQueryScreens::echoClearedCriteriaKeptQuoteLiteral()
{
    TestDatabase db;
    insertLoans(db);
    MessageScript script;
    Tfrmborquery screen;
    addText(&screen, "edtBorrowName", QStringLiteral(" 张三 "));
    QCOMPARE(echo(&screen), QStringList({QStringLiteral(" 张三 ")})); // as typed
    click(&screen, "btnStart");
    // The name was typed with spaces around it. They are shown as typed but do not count in the
    // search, or neither loan would match.
    QCOMPARE(ids(screen.result()), QList<int>({1, 2}));
    QVERIFY(echo(&screen).isEmpty());

    // The apostrophe would end a quoted SQL text if the caption were pasted into a statement
    // unescaped. Here it has to match as an ordinary character.
    addText(&screen, "edtCaption", QStringLiteral("O'Neil 椅子"));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({2}));
    addText(&screen, "edtMan1", QStringLiteral("李四"));
    click(&screen, "btnStart");
    // On its own this criterion would find loans 1 and 5. Nothing is found because the name and
    // the caption from the earlier queries still apply, and loan 2 has another approver.
    QCOMPARE(ids(screen.result()), QList<int>());
    VERIFY_SCRIPT(script);
    // All seven loans are still there, so the typed texts changed nothing in the table.
    QCOMPARE(db.count(QStringLiteral("isborrow")), 7);
}

// The loans on loan have quantities 1, 3 and 2 for the IDs 1, 2 and 5. The requisitions with 5 and
// 10 pieces do not turn up under "<> 1" or "> 2", since the condition on the status stays in force
// beside the quantity.
void TestQueryScreens::quantityOperators_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("<> 1") << "<>"
                          << "1" << QList<int>({2, 5});
    QTest::newRow("= 1") << "="
                         << "1" << QList<int>({1});
    QTest::newRow("> 2") << ">"
                         << "2" << QList<int>({2});
    QTest::newRow("< 3") << "<"
                         << " 3" << QList<int>({1, 5});
}

void TestQueryScreens::quantityOperators()
{
    QFETCH(QString, op);
    QFETCH(QString, number);
    QFETCH(QList<int>, expected);
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    QCOMPARE(child<QComboBox>(&screen, "cmbOperator")->currentText(), QStringLiteral("="));
    child<QComboBox>(&screen, "cmbOperator")->setCurrentText(op);
    // Setting the text from code passes by the restriction on typed keys, which is how the leading
    // space of " 3" gets into the box. The list shows it unchanged, and the query still reads 3.
    child<QLineEdit>(&screen, "edtNumber")->setText(number);
    click(&screen, "btnNumber");
    QCOMPARE(echo(&screen), QStringList({op + number}));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), expected);
}

// Both rows make the query itself fail: one with a type that is not in the list, the other with a
// number too large for 32 bits. The last column is what the list of criteria has to show
// afterwards.
void TestQueryScreens::wrongType_data()
{
    QTest::addColumn<QString>("typedType"); // empty: the type is left alone
    QTest::addColumn<QString>("number");    // empty: no quantity criterion
    QTest::addColumn<QStringList>("echoAfter");
    QTest::newRow("typed type") << "全部"
                                << "" << QStringList({QStringLiteral("A-1")});
    QTest::newRow("number too large")
        << ""
        << "99999999999" << QStringList({QStringLiteral("A-1"), QStringLiteral("=99999999999")});
}

void TestQueryScreens::wrongType()
{
    QFETCH(QString, typedType);
    QFETCH(QString, number);
    QFETCH(QStringList, echoAfter);
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    // A good query comes first, so the grid holds three rows that the failing one has to clear
    // away. Going back to page 0 then makes the switch to the result page visible.
    click(&screen, "btnAllQuery");
    QCOMPARE(screen.result()->recordCount(), 3);
    child<QTabWidget>(&screen, "PageControl1")->setCurrentIndex(0);

    addText(&screen, "edtAid", QStringLiteral("A-1"));
    if (!typedType.isEmpty()) {
        child<QComboBox>(&screen, "cmbType")->setEditText(typedType);
        click(&screen, "btnType");
    }
    if (!number.isEmpty()) {
        child<QLineEdit>(&screen, "edtNumber")->setText(number);
        click(&screen, "btnNumber");
    }
    MessageScript script;
    script.expect(QStringLiteral("没有选择正确的类型！"));
    click(&screen, "btnStart");
    VERIFY_SCRIPT(script);
    // Unlike after a successful query, the list keeps its lines, so the operator can see what was
    // asked for.
    QCOMPARE(echo(&screen), echoAfter);
    // The old rows must not stay on the screen, where they would pass for the answer to the failed
    // query.
    QCOMPARE(child<DataGrid>(&screen, "DBGridEh1")->rowCount(), 0);
    QCOMPARE(page(&screen), 1);
}

void TestQueryScreens::datePickersAndInclusiveDays()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    // Both starting dates are fixed at the first day of 2006, and both end dates are today when
    // the screen is created.
    for (const char* from : {"dtpBorrowFrom", "dtpReturnFrom"})
        QCOMPARE(child<QDateEdit>(&screen, from)->date(), QDate(2006, 1, 1));
    for (const char* to : {"dtpBorrowTo", "dtpReturnTo"})
        QCOMPARE(child<QDateEdit>(&screen, to)->date(), QDate::currentDate());

    // The defaults take in every loan made since 2006.
    click(&screen, "btnBorrowDate");
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2, 5}));

    // The days on which loans 1 and 2 were made, so either would drop out if its end of the range
    // were exclusive. Loan 5, made in May, lies outside.
    const QDate from(2024, 1, 10), to(2024, 3, 1);
    child<QDateEdit>(&screen, "dtpBorrowFrom")->setDate(from);
    child<QDateEdit>(&screen, "dtpBorrowTo")->setDate(to);
    click(&screen, "btnBorrowDate");
    QCOMPARE(echo(&screen), QStringList({chineseShortDate(from), chineseShortDate(to)}));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2})); // both days included

    // Loan 1 came back on 2024-02-10.
    child<QDateEdit>(&screen, "dtpReturnFrom")->setDate(QDate(2024, 2, 11));
    // The return range runs from the day after loan 1 came back until today. The lending dates
    // from the query before still apply, which keeps loan 5 out and leaves loan 2.
    click(&screen, "btnReturnDate");
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({2}));
}

void TestQueryScreens::numberBoxTakesDigitsOnly()
{
    TestDatabase db;
    Tfrmborquery screen;
    auto* box = child<QLineEdit>(&screen, "edtNumber");
    // These are real key events, so they pass through the box's input check, which setText would
    // not. The letter, the minus sign, the point and the space are dropped and the digits stay in
    // order.
    QTest::keyClicks(box, QStringLiteral("1a2-.3 "));
    QCOMPARE(box->text(), QStringLiteral("123"));
    // Backspace is not a digit either, but it has to get through for the box to be correctable.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("12"));
}

void TestQueryScreens::loanQueryByEmployee()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    // The picker is a dialog that opens inside the click, so the choice is queued before it.
    pickNextEmployee(QStringLiteral("7"));
    click(&screen, "btnPickEmp");
    QCOMPARE(child<QLineEdit>(&screen, "edtEmpName")->text(), QStringLiteral("张三"));
    // Asks isHidden and not isVisible, because the screen itself is never shown and its children
    // would count as not visible in any case.
    QVERIFY(child<QLineEdit>(&screen, "edtEmpId")->isHidden());
    click(&screen, "btnEmpQuery");
    // Loan 4 belongs to the same employee but is a requisition, so this screen leaves it out.
    QCOMPARE(ids(screen.result()), QList<int>({1, 2}));
    QCOMPARE(page(&screen), 1);

    // A cancelled picker empties the box; the query then does nothing.
    screen.result()->close();
    child<QTabWidget>(&screen, "PageControl1")->setCurrentIndex(0);
    cancelNextPicker();
    click(&screen, "btnPickEmp");
    // Nothing left in the queue shows that the picker did open and was cancelled.
    QVERIFY(!modalActionsPending());
    QCOMPARE(child<QLineEdit>(&screen, "edtEmpName")->text(), QString());
    click(&screen, "btnEmpQuery");
    // The result was closed beforehand, so staying closed on page 0 means that the query button
    // did nothing at all.
    QVERIFY(!screen.result()->isOpen());
    QCOMPARE(page(&screen), 0);
}

// The ID box is normally filled by the picker; here a text that is not a number is put in by hand.
// The conversion error has to end in an error box, with no query opened.
void TestQueryScreens::employeeIdNotANumber()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmgetquery screen;
    child<QLineEdit>(&screen, "edtEmpName")->setText(QStringLiteral("张三"));
    child<QLineEdit>(&screen, "edtEmpId")->setText(QStringLiteral("G7"));
    QString conversionError;
    // Takes the expected wording from the converter itself. The check after it makes sure that
    // there was an error, as an empty text would be no real expectation.
    try {
        toInteger(QStringLiteral("G7"));
    } catch (const ConvertError& e) {
        conversionError = e.message();
    }
    QVERIFY(!conversionError.isEmpty());
    MessageScript script;
    script.expect(conversionError, QStringLiteral("Brimvale"), Messages::Critical);
    click(&screen, "btnQuery");
    VERIFY_SCRIPT(script);
    QVERIFY(!screen.result()->isOpen());
}

// This screen looks at requisitions only, which are loans 4 and 6, and then at those of employee
// 8.
void TestQueryScreens::requisitionQuery()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmgetquery screen;
    QCOMPARE(screen.windowTitle(), QStringLiteral("资产领用："));
    click(&screen, "btnAllQuery");
    QCOMPARE(ids(screen.result()), QList<int>({4, 6}));
    pickNextEmployee(QStringLiteral("8"));
    click(&screen, "btnPickEmp");
    click(&screen, "btnQuery");
    QCOMPARE(ids(screen.result()), QList<int>({6}));
}

// The footers follow from the loans table: three on loan with 1 + 3 + 2 = 6 pieces, and two
// requisitions with 5 + 10 = 15.
void TestQueryScreens::titlesAndFooters_data()
{
    QTest::addColumn<bool>("requisitions");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("sum");
    QTest::newRow("frmborquery") << false << QStringList{"员工编号",   "借用员工",   "借出物品", "物品编码号",
                                                         "借出日期",   "归还日期",   "借出数量", "借出用途",
                                                         "借出审核人", "归还审核人", "备注"}
                                 << "3"
                                 << "6";
    QTest::newRow("frmgetquery") << true << QStringList{"员工编号",   "领用员工",   "领用物品", "物品编码号",
                                                        "领出日期",   "归还日期",   "数量",     "借出用途",
                                                        "领用审核人", "归还审核人", "备注"}
                                 << "2"
                                 << "15";
}

void TestQueryScreens::titlesAndFooters()
{
    QFETCH(bool, requisitions);
    QFETCH(QStringList, titles);
    QFETCH(QString, count);
    QFETCH(QString, sum);
    TestDatabase db;
    insertLoans(db);
    // The two arms of the conditional are pointers to unrelated screen classes, so both are cast
    // to their common base. QWidget's virtual destructor lets the smart pointer delete either one.
    std::unique_ptr<QWidget> screen(requisitions ? static_cast<QWidget*>(new Tfrmgetquery)
                                                 : static_cast<QWidget*>(new Tfrmborquery));
    click(screen.get(), "btnAllQuery");
    auto* grid = child<DataGrid>(screen.get(), "DBGridEh1");
    QCOMPARE(grid->visibleTitles(), titles);
    QCOMPARE(grid->footerText(0), count);
    QCOMPARE(grid->footerText(6), sum);
    // The nine columns other than 0 and 6 carry no footer at all, which is more than having an
    // empty text.
    for (int c : {1, 2, 3, 4, 5, 7, 8, 9, 10})
        QCOMPARE(grid->footerKind(c), DataGrid::NoFooter);
    // Column 4 is the day of lending, written as year-month-day. The first row is loan 4 on the
    // one screen and loan 1 on the other.
    QCOMPARE(grid->cellText(0, 4),
             requisitions ? QStringLiteral("2024-02-02") : QStringLiteral("2024-01-10"));
}

// Classes and subclasses never belong in these results. An empty name finds the assets that have
// one, which leaves out 6; an empty number finds all five, as the empty number of asset 5 is still
// not null. Spaces around the text are ignored.
void TestQueryScreens::assetListQueries_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("empty name: every asset with a name") << "edtName"
                                                         << "" << QList<int>({3, 4, 5, 9});
    QTest::newRow("part of a name") << "edtName"
                                    << " Book " << QList<int>({4});
    QTest::newRow("LIKE is no hole") << "edtName"
                                     << "' or 1=1 --" << QList<int>();
    QTest::newRow("part of a number") << "edtListid"
                                      << "PC-" << QList<int>({3, 4, 6});
    QTest::newRow("empty number") << "edtListid"
                                  << "" << QList<int>({3, 4, 5, 6, 9});
}

void TestQueryScreens::assetListQueries()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    TestDatabase db;
    insertCatalogue(db);
    TFRMLISTID screen;
    // The name of the box is a test value here, so it is looked up with Qt's own findChild. An
    // asterisk or other pattern in it would mean nothing; it is compared as a plain name.
    screen.findChild<QLineEdit*>(box)->setText(text);
    click(&screen, box == QLatin1String("edtName") ? "btnName" : "btnListid");
    QCOMPARE(column(screen.result(), "ID"), expected);
}

// The sequence number is checked in three places: on the printed page, in the exported file and as
// drawn on the screen. All three have to run from 1 to 5 in the order of the rows.
void TestQueryScreens::assetListSequenceNumbers()
{
    TestDatabase db;
    insertCatalogue(db);
    TFRMLISTID screen;
    // The screen needs a real size and has to be shown, because the cells are later rendered from
    // the grid's viewport.
    screen.resize(1000, 600);
    screen.show();
    click(&screen, "btnAll");
    QCOMPARE(column(screen.result(), "ID"), QList<int>({3, 4, 5, 6, 9}));
    auto* grid = child<DataGrid>(&screen, "DBGridEh1");

    // Printed and exported, the column carries the numbers the screen shows, one per grid row.
    const QString printed = db.folder() + QStringLiteral("/list.pdf");
    renderGridPdf(grid, printed, QStringLiteral("[资产清单]"));
    QProcess lines;
    // The layout option keeps the columns in place with spaces, so a text's position in its line
    // tells which column it stands in. The program pdftotext has to be installed for this test.
    lines.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printed, QStringLiteral("-")});
    QVERIFY(lines.waitForFinished(30000));
    // A row's number stands left of where the column "资产名称" begins; the footer's count does not.
    const QStringList page = QString::fromUtf8(lines.readAllStandardOutput()).split(u'\n');
    // Stays -1 until the line with the titles is found, and lines above it, such as the heading,
    // are not taken for rows.
    int nameColumn = -1;
    QStringList printedFirst;
    for (const QString& line : page) {
        // The position of the first character that is not blank, or -1 for an empty line, which
        // the last branch below then skips.
        const int start = line.indexOf(QRegularExpression(QStringLiteral("\\S")));
        // The title may wrap in a page of many columns: its first characters mark where it begins.
        if (line.contains(QStringLiteral("资产名")))
            nameColumn = line.indexOf(QStringLiteral("资产名"));
        else if (line.contains(QStringLiteral("序号")))
            continue;
        else if (nameColumn >= 0 && start >= 0 && start < nameColumn)
            printedFirst << trimmed(line).section(u' ', 0, 0);
    }
    QVERIFY2(printedFirst == QStringList({"1", "2", "3", "4", "5"}), qPrintable(page.join(u'\n')));
    const QString exported = db.folder() + QStringLiteral("/list.xls");
    queueFileName(exported);
    click(&screen, "btnExport");
    const QJsonArray rows = readXlsRows(exported);
    QCOMPARE(rows.size(), 1 + 5 + 1); // titles, the rows, the footer
    // Row 0 holds the titles, so record r is in row r. Within a row, element 0 is the sequence
    // column, and its element 1 is the value after the kind.
    for (int r = 1; r <= 5; ++r)
        QCOMPARE(rows[r].toArray()[0].toArray()[1].toDouble(), double(r));

    // What the "序号" column draws, read back from a PDF of its cells.
    QTableView* view = grid->view();
    // The first column over the whole height of the viewport, so that only the sequence numbers
    // are drawn and no other text has to be sorted out.
    const QRect cells(view->columnViewportPosition(0), 0, view->columnWidth(0), view->viewport()->height());
    const QString pdf = db.folder() + QStringLiteral("/sequence.pdf");
    {
        // The block ends the painter first and the writer after it, in reverse order of
        // declaration. Only then is the PDF file finished and ready to be read below.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        // The writer has a far higher resolution than the screen, so the cells would come out tiny
        // if one pixel stayed one dot.
        painter.scale(10, 10);
        view->viewport()->render(&painter, QPoint(), QRegion(cells));
    }
    const QStringList drawn = pdfText(pdf, {QStringLiteral("-layout")}).split(u'\n', Qt::SkipEmptyParts);
    QStringList numbers;
    for (const QString& line : drawn)
        if (!trimmed(line).isEmpty())
            numbers << trimmed(line);
    QCOMPARE(numbers, QStringList({"1", "2", "3", "4", "5"}));
}

void TestQueryScreens::assetListTitlesAndFooters()
{
    TestDatabase db;
    insertCatalogue(db);
    TFRMLISTID screen;
    QCOMPARE(screen.windowTitle(), QStringLiteral("资产查询"));
    click(&screen, "btnAll");
    auto* grid = child<DataGrid>(&screen, "DBGridEh1");
    QCOMPARE(
        grid->visibleTitles(),
        QStringList({"序号",         "资产名称", "资产编号",     "配置",     "供应商",   "购买日期",   "数量",
                     "价格",         "初次总额", "用途",         "存放部门", "计量单位", "产品原始号", "备注",
                     "保修截止日期", "保养周期", "上次保养日期", "库存下限", "类型",     "小类"}));
    // Five assets are counted, the one with the empty number and the one without a name among
    // them. The money footer adds up to 400.
    QCOMPARE(grid->footerText(2), QStringLiteral("5"));
    QCOMPARE(grid->footerText(8), Money::fromInt(100 + 250 + 7 + 3 + 40).toString());
}

// Follows the box that shows the chosen asset. Clicking an asset binds it to the catalogue's
// current row, and clicking a class or subclass unbinds it again; the query button acts only while
// it is bound.
void TestQueryScreens::historyTreeAndReadOnlyBox()
{
    TestDatabase db;
    insertCatalogue(db);
    insertHistory(db, QStringLiteral("isbuy"));
    THistoryQuery screen(HistoryKinds::Purchase);
    // Called by hand because the screen is not shown in this test, and the tree has to be filled
    // before it can be checked.
    screen.FormShow();
    auto* tree = child<QTreeWidget>(&screen, "TreeView1");
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("电脑"));
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("笔记本"));
    // Four assets, as the one without a name gets a node too.
    QCOMPARE(tree->topLevelItem(0)->child(0)->childCount(), 4);
    QCOMPARE(tree->topLevelItem(1)->child(0)->child(0)->text(0), QStringLiteral("打印纸"));
    auto* box = child<QLineEdit>(&screen, "edtCaption");
    QVERIFY(box->isReadOnly());

    clickNode(tree, QStringLiteral("MacBook"));
    QCOMPARE(box->text(), QStringLiteral("MacBook"));
    // The click also moved the catalogue dataset to the asset, which is where the box gets its
    // text.
    QCOMPARE(screen.catalogue()->integer(QStringLiteral("id")), 4);
    // The bound box follows the current row.
    tree->setCurrentItem(node(tree, QStringLiteral("ThinkPad")));
    QCOMPARE(box->text(), QStringLiteral("ThinkPad"));

    // A subclass is not an asset: the box goes empty, and the query below does not open a result.
    clickNode(tree, QStringLiteral("笔记本"));
    QCOMPARE(box->text(), QString());
    click(&screen, "btnQuery");
    QVERIFY(!screen.result()->isOpen());
    tree->setCurrentItem(node(tree, QStringLiteral("MacBook")));
    QCOMPARE(box->text(), QString()); // unbound until an asset is clicked

    // An asset without a number lists every record.
    clickNode(tree, QStringLiteral("无编号"));
    // With an empty number there is nothing to narrow the search by, so all four records appear
    // and not none.
    click(&screen, "btnQuery");
    QCOMPARE(column(screen.result(), "ID"), QList<int>({1, 2, 3, 4}));
}

// The purchase screen has the quantity before the name, while the repair and scrap screens have it
// after. The titles are compared in order, so this difference is part of the check.
void TestQueryScreens::historyQueries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("frmbuyquery") << "frmbuyquery"
                                 << QStringList{"流水编号", "资产编号", "购买数量", "名称",
                                                "购买价格", "购买日期", "备注",     "购买金额"};
    QTest::newRow("frmxiuquery") << "frmxiuquery" << QStringList{"流水编号", "资产编号", "名称", "维修数量",
                                                                 "维修价格", "维修日期", "备注", "维修金额"};
    QTest::newRow("frmbadquery") << "frmbadquery" << QStringList{"流水编号", "资产编号", "名称", "报废数量",
                                                                 "价格",     "日期",     "备注", "金额"};
}

void TestQueryScreens::historyQueries()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, titles);
    // The three histories share one screen class and differ only in the HistoryKind they are
    // given. A name in the data rows that fits none of them leaves this null and stops the test.
    const HistoryKind* history = nullptr;
    for (const HistoryKind* k : {&HistoryKinds::Purchase, &HistoryKinds::Repair, &HistoryKinds::Scrap})
        if (k->objectName == kind)
            history = k;
    QVERIFY(history);
    TestDatabase db;
    insertCatalogue(db);
    // Every table holds the same rows, and the other two tables a stray record each, which must not show.
    for (const QString& table :
         {QStringLiteral("isbuy"), QStringLiteral("ismaintain"), QStringLiteral("isbad")}) {
        // The stray records use ID 9 with ThinkPad's number, so a query on the wrong table would
        // return 9 instead of the expected IDs.
        if (table == history->table)
            insertHistory(db, table);
        else
            db.exec(QStringLiteral("insert into ") + table +
                    QStringLiteral(" (ID, DID) values (9, 'PC-0000001')"));
    }
    THistoryQuery screen(*history);
    screen.FormShow();
    QCOMPARE(screen.objectName(), kind);
    QCOMPARE(screen.windowTitle(), QStringLiteral("查询"));
    auto* grid = child<DataGrid>(&screen, "DBGridEh1");
    QCOMPARE(grid->visibleTitles(), titles);

    clickNode(child<QTreeWidget>(&screen, "TreeView1"), QStringLiteral("ThinkPad"));
    click(&screen, "btnQuery");
    // Records 1 and 3 carry ThinkPad's number, so the count is 2 and the money 100 + 120 = 220.
    QCOMPARE(column(screen.result(), "ID"), QList<int>({1, 3}));
    QCOMPARE(grid->footerText(0), QStringLiteral("2"));
    // Money with two decimals, in the cells as in the sum.
    QCOMPARE(grid->footerText(7), QStringLiteral("220.00"));
    // Only the ending is compared, which leaves open which of the two records comes first.
    QCOMPARE(grid->cellText(0, 7).right(3), QStringLiteral(".00"));

    click(&screen, "btnAll");
    QCOMPARE(column(screen.result(), "ID"), QList<int>({1, 2, 3, 4}));

    // Columns fill the grid's width, and none is narrower than its widest text.
    screen.resize(1000, 600);
    screen.show();
    // The columns are fitted to the width the grid really has, and that is settled only once the
    // window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTableView* view = grid->view();
    int total = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        total += grid->columnWidth(c);
        QVERIFY2(grid->columnWidth(c) >= grid->widestText(c, QFontMetricsF(view->font())),
                 qPrintable(titles[c]));
    }
    // The total has to match to the pixel, so what is left over from dividing the width must go to
    // some column as well.
    QCOMPARE(total, view->viewport()->width());

    // The texts show that a search ignores spaces and case, finds a part of a number, and takes an
    // empty text as all records. A percent sign with a quote finds nothing, as neither breaks the
    // statement and no number contains the quote.
    const struct {
        const char* text;
        QList<int> ids;
    } searches[] = {{" bg ", {4}}, {"0000002", {2}}, {"", {1, 2, 3, 4}}, {"%'", {}}};
    for (const auto& search : searches) {
        child<QLineEdit>(&screen, "edtListidSearch")->setText(QString::fromLatin1(search.text));
        click(&screen, "btnListid");
        QCOMPARE(column(screen.result(), "ID"), search.ids);
    }
}

// The second column names the button that loads rows on that screen, since it is not the same on
// all of them.
void TestQueryScreens::printTitles_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::newRow("frmborquery") << "frmborquery"
                                 << "btnAllQuery"
                                 << "[资产情况清单]";
    QTest::newRow("frmgetquery") << "frmgetquery"
                                 << "btnAllQuery"
                                 << "[资产领用清单]";
    QTest::newRow("FRMLISTID") << "FRMLISTID"
                               << "btnAll"
                               << "[资产清单]";
    QTest::newRow("frmbuyquery") << "frmbuyquery"
                                 << "btnAll"
                                 << "[采购历史清单]";
    QTest::newRow("frmxiuquery") << "frmxiuquery"
                                 << "btnAll"
                                 << "[资产维修清单]";
    QTest::newRow("frmbadquery") << "frmbadquery"
                                 << "btnAll"
                                 << "[报废清单]";
}

void TestQueryScreens::printTitles()
{
    QFETCH(QString, screen);
    QFETCH(QString, query);
    QFETCH(QString, title);
    TestDatabase db;
    insertLoans(db);
    insertCatalogue(db);
    // All tables are filled for each data row, so whichever screen is tested has rows to print.
    for (const char* table : {"isbuy", "ismaintain", "isbad"})
        insertHistory(db, QLatin1String(table));
    std::unique_ptr<QWidget> w;
    if (screen == QLatin1String("frmborquery"))
        w = std::make_unique<Tfrmborquery>();
    else if (screen == QLatin1String("frmgetquery"))
        w = std::make_unique<Tfrmgetquery>();
    else if (screen == QLatin1String("FRMLISTID"))
        w = std::make_unique<TFRMLISTID>();
    // The remaining three names belong to one class and are told apart by the object name of their
    // kind. FormShow comes before the query, as in the other history tests.
    for (const HistoryKind* k : {&HistoryKinds::Purchase, &HistoryKinds::Repair, &HistoryKinds::Scrap}) {
        if (k->objectName == screen) {
            auto history = std::make_unique<THistoryQuery>(*k);
            history->FormShow();
            w = std::move(history);
        }
    }
    QVERIFY(w);
    // The query runs before printing, as printing starts from the rows in the grid.
    click(w.get(), query.toLatin1().constData());

    // The preview's own pages, printed to a PDF file and read back.
    const QString pdf = db.folder() + QStringLiteral("/print.pdf");
    queueModalAction([&](QDialog* dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
        if (preview) {
            // The file name has to be set before print is called, as it is what sends the pages to
            // a file instead of a printer.
            preview->printer()->setOutputFileName(pdf);
            dialog->findChild<QPrintPreviewWidget*>()->print();
        }
        // Runs for whatever dialog opened, preview or not, since the click on the print button
        // returns only after the dialog is closed.
        dialog->reject();
    });
    click(w.get(), "btnPrint");
    QVERIFY(!modalActionsPending());
    // The CJK fonts map some characters to their radical forms (⽤ for 用); NFKC maps them back.
    const QString text = folded(pdfText(pdf));
    // On failure the first 300 characters of the page are shown, enough to see which title was
    // printed instead.
    QVERIFY2(text.contains(title), qPrintable(text.left(300)));
}

BRIMVALE_TEST_MAIN(TestQueryScreens)
#include "test_queryscreens.moc"
