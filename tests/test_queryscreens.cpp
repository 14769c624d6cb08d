#include "fixture.h"

#include "data/convert.h"
#include "data/errors.h"
#include "queries/borquery.h"
#include "queries/getquery.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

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
};

namespace {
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

void insertLoans(TestDatabase& db)
{
    for (const Loan& l : Loans)
        db.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                           "borrownumber, AuthorizeMan1, eid, borrowstatus) values (?,?,?,?,?,?,?,?,?,?)"),
            {l.id, QString::fromUtf8(l.aid), QString::fromUtf8(l.caption), QString::fromUtf8(l.name),
             QString::fromUtf8(l.lent), l.back ? QVariant(QString::fromUtf8(l.back)) : QVariant(), l.number,
             QString::fromUtf8(l.man1), l.eid, l.status});
    db.exec(QStringLiteral(
        "insert into employee (id, gid, name, status, branch) values (7, 'G7', '张三', '在职', "
        "'行政部'), (8, 'G8', '赵六', '在职', '行政部')"));
}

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

template <class W = QWidget> W* child(QWidget* screen, const char* name)
{
    auto* w = screen->findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void click(QWidget* screen, const char* name)
{
    child<QPushButton>(screen, name)->click();
}

// Types a value into a criterion's box and presses its arrow.
void addText(QWidget* screen, const char* box, const QString& text)
{
    child<QLineEdit>(screen, box)->setText(text);
    click(screen, (QByteArray("btn") + QByteArray(box).mid(3)).constData());
}

QStringList echo(QWidget* screen)
{
    QStringList lines;
    auto* list = child<QListWidget>(screen, "lstEcho");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

int page(QWidget* screen)
{
    return child<QTabWidget>(screen, "PageControl1")->currentIndex();
}
} // namespace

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
    click(&screen, "btnAllQuery");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2, 5}));
}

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
    QCOMPARE(ids(screen.result()), QList<int>({3, 7})); // the number criterion went with the old condition

    child<QComboBox>(&screen, "cmbType")->setCurrentIndex(2);
    click(&screen, "btnType");
    QCOMPARE(echo(&screen), QStringList({QStringLiteral("消耗品")}));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({4, 6}));
}

void TestQueryScreens::echoClearedCriteriaKeptQuoteLiteral()
{
    TestDatabase db;
    insertLoans(db);
    MessageScript script;
    Tfrmborquery screen;
    addText(&screen, "edtBorrowName", QStringLiteral(" 张三 "));
    QCOMPARE(echo(&screen), QStringList({QStringLiteral(" 张三 ")})); // as typed
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2}));
    QVERIFY(echo(&screen).isEmpty());

    addText(&screen, "edtCaption", QStringLiteral("O'Neil 椅子"));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({2}));
    addText(&screen, "edtMan1", QStringLiteral("李四"));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>());
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("isborrow")), 7);
}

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
    child<QLineEdit>(&screen, "edtNumber")->setText(number);
    click(&screen, "btnNumber");
    QCOMPARE(echo(&screen), QStringList({op + number}));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), expected);
}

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
    QCOMPARE(echo(&screen), echoAfter);
    QCOMPARE(child<DataGrid>(&screen, "DBGridEh1")->rowCount(), 0);
    QCOMPARE(page(&screen), 1);
}

void TestQueryScreens::datePickersAndInclusiveDays()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    for (const char* from : {"dtpBorrowFrom", "dtpReturnFrom"})
        QCOMPARE(child<QDateEdit>(&screen, from)->date(), QDate(2006, 1, 1));
    for (const char* to : {"dtpBorrowTo", "dtpReturnTo"})
        QCOMPARE(child<QDateEdit>(&screen, to)->date(), QDate::currentDate());

    // The defaults take in every loan made since 2006.
    click(&screen, "btnBorrowDate");
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2, 5}));

    const QDate from(2024, 1, 10), to(2024, 3, 1);
    child<QDateEdit>(&screen, "dtpBorrowFrom")->setDate(from);
    child<QDateEdit>(&screen, "dtpBorrowTo")->setDate(to);
    click(&screen, "btnBorrowDate");
    const QLocale locale = QLocale::system();
    QCOMPARE(echo(&screen), QStringList({locale.toString(from, QLocale::ShortFormat),
                                         locale.toString(to, QLocale::ShortFormat)}));
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2})); // both days included

    // Loan 1 came back on 2024-02-10.
    child<QDateEdit>(&screen, "dtpReturnFrom")->setDate(QDate(2024, 2, 11));
    click(&screen, "btnReturnDate");
    click(&screen, "btnStart");
    QCOMPARE(ids(screen.result()), QList<int>({2}));
}

void TestQueryScreens::numberBoxTakesDigitsOnly()
{
    TestDatabase db;
    Tfrmborquery screen;
    auto* box = child<QLineEdit>(&screen, "edtNumber");
    QTest::keyClicks(box, QStringLiteral("1a2-.3 "));
    QCOMPARE(box->text(), QStringLiteral("123"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("12"));
}

void TestQueryScreens::loanQueryByEmployee()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmborquery screen;
    pickNextEmployee(QStringLiteral("7"));
    click(&screen, "btnPickEmp");
    QCOMPARE(child<QLineEdit>(&screen, "edtEmpName")->text(), QStringLiteral("张三"));
    QVERIFY(child<QLineEdit>(&screen, "edtEmpId")->isHidden());
    click(&screen, "btnEmpQuery");
    QCOMPARE(ids(screen.result()), QList<int>({1, 2}));
    QCOMPARE(page(&screen), 1);

    // A cancelled picker empties the box; the query then does nothing.
    screen.result()->close();
    child<QTabWidget>(&screen, "PageControl1")->setCurrentIndex(0);
    cancelNextPicker();
    click(&screen, "btnPickEmp");
    QVERIFY(!modalActionsPending());
    QCOMPARE(child<QLineEdit>(&screen, "edtEmpName")->text(), QString());
    click(&screen, "btnEmpQuery");
    QVERIFY(!screen.result()->isOpen());
    QCOMPARE(page(&screen), 0);
}

void TestQueryScreens::employeeIdNotANumber()
{
    TestDatabase db;
    insertLoans(db);
    Tfrmgetquery screen;
    child<QLineEdit>(&screen, "edtEmpName")->setText(QStringLiteral("张三"));
    child<QLineEdit>(&screen, "edtEmpId")->setText(QStringLiteral("G7"));
    QString conversionError;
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
    std::unique_ptr<QWidget> screen(requisitions ? static_cast<QWidget*>(new Tfrmgetquery)
                                                 : static_cast<QWidget*>(new Tfrmborquery));
    click(screen.get(), "btnAllQuery");
    auto* grid = child<DataGrid>(screen.get(), "DBGridEh1");
    QCOMPARE(grid->visibleTitles(), titles);
    QCOMPARE(grid->footerText(0), count);
    QCOMPARE(grid->footerText(6), sum);
    for (int c : {1, 2, 3, 4, 5, 7, 8, 9, 10})
        QCOMPARE(grid->footerKind(c), DataGrid::NoFooter);
    QCOMPARE(grid->cellText(0, 4),
             requisitions ? QStringLiteral("2024-02-02") : QStringLiteral("2024-01-10"));
}

BRIMVALE_TEST_MAIN(TestQueryScreens)
#include "test_queryscreens.moc"
