/*
 * Checks the reminder list from its SQL up to the screens and the command line: which loans,
 * warranties, services and low stocks are due, in what order, and what the user can do with them.
 * Test cases start from a fresh TestDatabase. Most fill it with one shared set of assets and loans
 * whose dates are offsets from today, so the expected counts (9 items at 30 days, 11 at 31, 7 at
 * 0) hold together across the query, pane, grid and CSV tests. The window tests then build the
 * main window on that database, queue dialog actions and expected messages before triggering them,
 * and compare both widgets and stored columns. Changing a seeded row therefore shifts expectations
 * in several tests at once.
 */
#include "fixture.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/reminders.h"
#include "movements/overdue.h"
#include "queries/reminders.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

// Qt Test finds the private slots by name. One ending in _data fills a table for the slot with the
// same name without the suffix, which then runs once for each row.
class TestReminders : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each data row, so a dialog action left
    // over is reported against the row that queued it.
    void cleanup() { checkModalActionsUsed(); }
    void eachChoiceListsItsRowsMostUrgentFirst_data();
    void eachChoiceListsItsRowsMostUrgentFirst();
    void nextServiceKeepsTheDayOrTakesTheMonthsLast_data();
    void nextServiceKeepsTheDayOrTakesTheMonthsLast();
    void paneCountsAndTheWindowIsKeptInTheFile();
    void doubleClickOpensTheAssetOrTheLoan();
    void serviceRegistrationSetsTheLastServiceDate();
    void assetPageRefusesBadTermsNamingTheField_data();
    void assetPageRefusesBadTermsNamingTheField();
    void secondProcessWritesTheRemindersAsCsv();
};

namespace {
const QString Title = QStringLiteral("信息提示");
// Read once at start-up, so that seeded dates and expected dates in one run count from the same
// day.
const QDate Today = QDate::currentDate();

QString day(int offset)
{
    // ISO text (yyyy-MM-dd) is the form in which the seeded date columns are written and compared
    // here.
    return Today.addDays(offset).toString(Qt::ISODate);
}

// One seeded row of the dictionary table, filled by position in assets(), so the order of the
// fields matters.
struct Asset {
    const char* listid;
    int type; // 0 fixed, 1 consumable
    // Units, not flags. Stock is bought less scrapped less out: PC-C1 has 10 - 0 - 7 = 3. An asset
    // counts as scrapped once all its units are, so 1 of 2 is still in use and 10 of 10 is not.
    int bought, scrapped, out;
    // Variants, so that {} can stand for a term the asset does not have, as distinct from a cycle
    // of 0, which PC-S6 carries.
    QVariant warranty, cycle, lastService, minStock;
    // Only PC-S2 overrides this, because its service falls due from the purchase date. The asset
    // page test also relies on the 400 days: it tries a warranty at -401 and at -400.
    QString buydate = day(-400);
};

// One asset of each kind due yesterday, today, within the window, just past it and scrapped; the default
// window is 30 days.
const QVector<Asset>& assets()
{
    // The numbers sit on both sides of each limit: day 30 is listed and day 31 is not, stock 3 of
    // a minimum of 5 is listed and stock 5 is not. A row added here changes the totals checked in
    // the pane, service and CSV tests.
    static const QVector<Asset> list = {
        // Warranties.
        {"PC-W1", 0, 1, 0, 0, day(-1), {}, {}, {}},
        {"PC-W2", 0, 1, 0, 0, day(0), {}, {}, {}},
        {"PC-W3", 0, 2, 1, 0, day(30), {}, {}, {}}, // one unit of two scrapped: still in use
        {"PC-W4", 0, 1, 0, 0, day(31), {}, {}, {}},
        {"PC-W5", 0, 1, 1, 0, day(-1), {}, {}, {}}, // scrapped
        // Services every 12 months, from the last service or else the purchase.
        {"PC-S1", 0, 1, 0, 0, {}, 12, Today.addMonths(-12).addDays(-1).toString(Qt::ISODate), {}},
        {"PC-S2", 0, 1, 0, 0, {}, 12, {}, {}, Today.addMonths(-12).toString(Qt::ISODate)},
        {"PC-S3", 0, 1, 0, 0, {}, 12, Today.addMonths(-12).addDays(10).toString(Qt::ISODate), {}},
        {"PC-S4", 0, 1, 0, 0, {}, 12, Today.addMonths(-12).addDays(31).toString(Qt::ISODate), {}},
        {"PC-S5", 0, 1, 1, 0, {}, 12, Today.addMonths(-13).toString(Qt::ISODate), {}}, // scrapped
        {"PC-S6", 0, 1, 0, 0, {}, 0, day(-900), {}},                                   // no cycle
        // Consumables below, at and without their minimum.
        {"PC-C1", 1, 10, 0, 7, {}, {}, {}, 5},
        {"PC-C2", 1, 10, 0, 10, {}, {}, {}, 5}, // every unit requisitioned: stock 0
        {"PC-C3", 1, 10, 0, 5, {}, {}, {}, 5},
        {"PC-C4", 0, 10, 0, 10, {}, {}, {}, 5}, // a fixed asset has no minimum
        {"PC-C5", 1, 10, 10, 0, {}, {}, {}, 5}, // scrapped
    };
    return list;
}

// Writes two levels of categories, then the assets under category 2, then three loans. It must run
// before a MainWindow is built in tests that read the pane straight away, since the pane shows
// what was in the database by then.
void seed(TestDatabase& db)
{
    db.exec("insert into dictionary (ID, PID, caption) values (1, 0, '电脑')");
    db.exec("insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '台式机', 'PC', 0)");
    // The caption is 资产 followed by the number, as in 资产PC-S1. Tests use it to pick the asset's
    // node in the tree, so the two must keep the same form.
    for (const Asset& a : assets())
        db.exec("insert into dictionary (PID, caption, listid, type, room, buydate, buynumber, badnumber, "
                "borrow, "
                "warranty, servicecycle, lastservice, minstock, buyprice, buymoney) "
                "values (2, ?, ?, ?, '财务部', ?, ?, ?, ?, ?, ?, ?, ?, 10000, 10000)",
                {QStringLiteral("资产%1").arg(QLatin1String(a.listid)), QLatin1String(a.listid), a.type,
                 a.buydate, a.bought, a.scrapped, a.out, a.warranty, a.cycle, a.lastService, a.minStock});
    // Loans: overdue by 3 days, due today (not overdue), returned.
    db.exec("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, duedate, borrownumber, "
            "borrowstatus) "
            "values (7, 'PC-W2', '资产PC-W2', '张三', ?, ?, 1, 1), (8, 'PC-W3', '资产PC-W3', '李四', ?, ?, "
            "1, 1), "
            "(9, 'PC-W4', '资产PC-W4', '王五', ?, ?, 1, 0)",
            {day(-20), day(-3), day(-20), day(0), day(-20), day(-5)});
}

// The rows of a choice as "kind listid days".
QStringList listed(Reminders::Choice choice, int window = Reminders::DefaultWindow)
{
    const ReportQuery q = Reminders::listQuery(choice, Today, window);
    Dataset rows(&dm->conn);
    rows.open(q.sql, q.params);
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) {
        // text() reads from the current record, so the record has to be moved before the three
        // fields are fetched.
        rows.setRecNo(r);
        out << QStringLiteral("%1 %2 %3")
                   .arg(rows.text(QStringLiteral("kind")), rows.text(QStringLiteral("listid")),
                        rows.text(QStringLiteral("days")));
    }
    return out;
}

// The main window together with its long-lived screens. Tests declare it after TestDatabase and
// MessageScript, so it is torn down first, while both still exist.
struct MainWindow {
    Tfrmmain main;
    MainWindow()
    {
        createLongLivedScreens(&main);
        main.show();
    }
    // The destructor body runs before the member main is destroyed, so the screens go while their
    // main window is still there.
    ~MainWindow() { destroyLongLivedScreens(); }
};

// Sends a press and a release at a point inside the pane. sendEvent delivers directly instead of
// queueing, so whatever the click handler does has been started by the time this returns.
void clickPane(QWidget* pane)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), pane->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), pane->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &press);
    QApplication::sendEvent(pane, &release);
}

// Goes through the menu action rather than building the screen, then looks in the tab that came to
// the front. The result is null if that tab holds no reminders, so callers check it first.
Tfrmreminders* openReminders(MainWindow& w)
{
    w.main.findChild<QAction*>(QStringLiteral("tbReminders"))->trigger();
    return w.main.workspace->currentWidget()->findChild<Tfrmreminders*>(QStringLiteral("frmreminders"));
}

// Gives the first row whose second column is the number, or -1. PC-W2 has both a loan and a
// warranty row; the loan, at -3 days, sorts above the warranty at 0, so the loan is what this
// finds.
int rowOf(DataGrid* grid, const QString& listid)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cellText(r, 1) == listid)
            return r;
    return -1;
}
} // namespace

void TestReminders::eachChoiceListsItsRowsMostUrgentFirst_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("rows");
    // Overdue: only loans due before today. Warranty and service: past or within 30 days, not scrapped.
    // Low stock: consumables in use below their minimum, counted as due today.
    QTest::newRow("逾期未还") << int(Reminders::Choice::Overdue) << QStringList{"逾期未还 PC-W2 -3"};
    // PC-W3 is on the last day of the 30 and still belongs. PC-W4 at 31 days and the fully
    // scrapped PC-W5 do not.
    QTest::newRow("保修到期") << int(Reminders::Choice::Warranty)
                              << QStringList{"保修到期 PC-W1 -1", "保修到期 PC-W2 0", "保修到期 PC-W3 30"};
    // PC-S2 has no last service, so its 12 months run from a purchase exactly 12 months ago and
    // end today.
    QTest::newRow("保养到期") << int(Reminders::Choice::Service)
                              << QStringList{"保养到期 PC-S1 -1", "保养到期 PC-S2 0", "保养到期 PC-S3 10"};
    // The trailing space is the empty days field: low stock has no date to count from.
    QTest::newRow("库存不足") << int(Reminders::Choice::LowStock)
                              << QStringList{"库存不足 PC-C1 ", "库存不足 PC-C2 "};
    // All of them: by days left, then in the choices' order, then by number.
    QTest::newRow("全部") << int(Reminders::Choice::All)
                          << QStringList{"逾期未还 PC-W2 -3", "保修到期 PC-W1 -1", "保养到期 PC-S1 -1",
                                         "保修到期 PC-W2 0",  "保养到期 PC-S2 0",  "库存不足 PC-C1 ",
                                         "库存不足 PC-C2 ",   "保养到期 PC-S3 10", "保修到期 PC-W3 30"};
}

void TestReminders::eachChoiceListsItsRowsMostUrgentFirst()
{
    QFETCH(int, choice);
    QFETCH(QStringList, rows);
    TestDatabase db;
    seed(db);
    // Comparing whole lists checks the order as well as the membership.
    QCOMPARE(listed(Reminders::Choice(choice)), rows);
    // A wider window takes the ones just past 30 days as well.
    if (Reminders::Choice(choice) == Reminders::Choice::All) {
        // count() and the list must agree, since the pane shows one and the grid the other. At 31
        // days PC-W4 and PC-S4 join, which makes 11.
        QCOMPARE(Reminders::count(dm->conn, Today, 30), rows.size());
        QCOMPARE(Reminders::count(dm->conn, Today, 31), rows.size() + 2);
    }
}

void TestReminders::nextServiceKeepsTheDayOrTakesTheMonthsLast_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("cycle");
    QTest::addColumn<QString>("next");
    QTest::newRow("same day") << "2023-05-15" << 13 << "2024-06-15";
    QTest::newRow("31st into February") << "2023-01-31" << 1 << "2023-02-28";
    QTest::newRow("31st into a leap February") << "2024-01-31" << 1 << "2024-02-29";
    QTest::newRow("31st into a 30-day month") << "2023-03-31" << 1 << "2023-04-30";
    // The day is cut to the month's last whenever the target month is shorter, also for a whole
    // year: 29 February 2024 plus 12 months is 28 February 2025.
    QTest::newRow("29 February a year on") << "2024-02-29" << 12 << "2025-02-28";
    QTest::newRow("end of the year") << "2023-11-30" << 3 << "2024-02-29";
}

void TestReminders::nextServiceKeepsTheDayOrTakesTheMonthsLast()
{
    QFETCH(QString, last);
    QFETCH(int, cycle);
    QFETCH(QString, next);
    TestDatabase db;
    // The only asset in this database, so the single row found below must be its own. The last
    // service is given, and the purchase date of 2020 must not be used in its place.
    db.exec(
        "insert into dictionary (PID, caption, listid, type, buydate, buynumber, servicecycle, lastservice) "
        "values (2, '电梯', 'EL-1', 0, '2020-01-01', 1, ?, ?)",
        {cycle, last});
    // A window of 0 is enough because the expected dates are all in the past, and overdue services
    // are listed whatever the window.
    const ReportQuery q = Reminders::listQuery(Reminders::Choice::Service, Today, 0);
    Dataset rows(&dm->conn);
    rows.open(q.sql, q.params);
    QCOMPARE(rows.recordCount(), 1);
    QCOMPARE(rows.text(QStringLiteral("date")), next);
    // The same day as the calendar's own month arithmetic gives.
    QCOMPARE(QDate::fromString(last, Qt::ISODate).addMonths(cycle).toString(Qt::ISODate), next);
}

void TestReminders::paneCountsAndTheWindowIsKeptInTheFile()
{
    TestDatabase db;
    seed(db);
    MessageScript script;
    MainWindow w;
    QLabel* pane = w.main.reminderPane;
    QVERIFY(pane->isVisible());
    // 1 overdue loan, 3 warranties, 3 services and 2 low stocks.
    QCOMPARE(pane->text(), QStringLiteral("提醒：9 项"));
    QCOMPARE(pane->palette().color(QPalette::WindowText), QColor(Qt::red));

    // 40 days ahead: the warranty and the service just past 30 days remind too, for every operator.
    inDialog([](QDialog* d) {
        auto* days = child<QSpinBox>(d, QStringLiteral("spnDays"));
        QCOMPARE(days->value(), 30);
        days->setValue(40);
        click(d, QStringLiteral("btnOk"));
    });
    w.main.findChild<QAction*>(QStringLiteral("mnuReminderSet"))->trigger();
    // Read straight from the options table, to show the window is kept in the database and not
    // just in the screen.
    QCOMPARE(db.scalar("select value from options where name = 'reminderdays'").toString(),
             QStringLiteral("40"));
    QCOMPARE(pane->text(), QStringLiteral("提醒：11 项"));
    // Cancelled: nothing changes.
    inDialog([](QDialog* d) {
        // 0 differs from the stored 40, so a cancel that saved anyway would show up in the check
        // below.
        child<QSpinBox>(d, QStringLiteral("spnDays"))->setValue(0);
        click(d, QStringLiteral("btnCancel"));
    });
    w.main.findChild<QAction*>(QStringLiteral("mnuReminderSet"))->trigger();
    QCOMPARE(Reminders::window(dm->conn), 40);

    // The pane opens the reminders, which show the same window.
    clickPane(pane);
    auto* list = w.main.workspace->currentWidget()->findChild<Tfrmreminders*>(QStringLiteral("frmreminders"));
    QVERIFY(list);
    QCOMPARE(list->grid()->rowCount(), 11);
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblWindow"))->text(), QStringLiteral("提前 40 天提醒"));
    QCOMPARE(list->grid()->visibleTitles(),
             QStringList({"类别", "资产编号", "资产名称", "存放部门", "日期", "剩余天数", "说明"}));
    // The loan's row names its borrower where an asset's names its place.
    const int loan = rowOf(list->grid(), QStringLiteral("PC-W2"));
    QCOMPARE(list->grid()->cellText(loan, 3), QStringLiteral("张三"));
    // 10 bought less 7 out leaves 3.
    QCOMPARE(list->grid()->cellText(rowOf(list->grid(), QStringLiteral("PC-C1")), 6),
             QStringLiteral("库存 3，下限 5"));

    // Nothing due: no pane.
    db.exec("update dictionary set warranty = null, servicecycle = null, minstock = null");
    db.exec("update isborrow set borrowstatus = 0");
    w.main.loansChanged();
    QVERIFY(!pane->isVisible());
    // The tab reads the list afresh when it comes to the front again.
    QCOMPARE(list->grid()->rowCount(), 11);
    const int tab = w.main.workspace->currentIndex();
    // Leaves for another tab first, since the reminders are already in front and choosing their
    // own index would not bring them there again.
    w.main.workspace->setCurrentIndex(0);
    w.main.workspace->setCurrentIndex(tab);
    QCOMPARE(list->grid()->rowCount(), 0);
    VERIFY_SCRIPT(script);
}

void TestReminders::doubleClickOpensTheAssetOrTheLoan()
{
    TestDatabase db;
    seed(db);
    MessageScript script;
    MainWindow w;
    Tfrmreminders* list = openReminders(w);
    QVERIFY(list);
    // Raises the view's signal directly instead of using the mouse. No press takes place to select
    // the row, so the record is moved to it beforehand.
    const auto doubleClick = [list](int row) {
        list->result()->setRecNo(row);
        emit list->grid()->view()->doubleClicked(list->grid()->view()->model()->index(row, 0));
    };
    // An asset: its page in modify mode, on that asset.
    doubleClick(rowOf(list->grid(), QStringLiteral("PC-S1")));
    // The asset page lives in the first tab, so opening an asset leaves the reminders tab behind.
    QCOMPARE(w.main.workspace->currentIndex(), 0);
    QCOMPARE(w.main.findChild<QStackedWidget*>(QStringLiteral("stkAsset"))->currentWidget()->objectName(),
             QStringLiteral("grpAssetMod"));
    QCOMPARE(w.main.findChild<QLineEdit*>(QStringLiteral("modListid"))->text(), QStringLiteral("PC-S1"));
    QCOMPARE(w.main.findChild<QLineEdit*>(QStringLiteral("modCycle"))->text(), QStringLiteral("12"));

    // A loan: the overdue list with that loan current.
    list = openReminders(w);
    int loanRow = -1;
    for (int r = 0; r < list->grid()->rowCount(); ++r)
        if (list->grid()->cellText(r, 0) == QStringLiteral("逾期未还"))
            loanRow = r;
    doubleClick(loanRow);
    auto* overdue = w.main.workspace->currentWidget()->findChild<Tfrmoverdue*>(QStringLiteral("frmoverdue"));
    QVERIFY(overdue);
    // Loan 7 is the one three days late. Loan 8 is due today and loan 9 has been returned.
    QCOMPARE(overdue->result()->integer(QStringLiteral("id")), 7);
    VERIFY_SCRIPT(script);
}

void TestReminders::serviceRegistrationSetsTheLastServiceDate()
{
    TestDatabase db;
    seed(db);
    MessageScript script;
    // One confirmation for each of the three registrations below. Adding a registration means
    // adding an expectation.
    script.expect(QStringLiteral("确定要维修该资产吗！"), Title, Messages::Warning, Messages::AnswerYes)
        .expect(QStringLiteral("确定要维修该资产吗！"), Title, Messages::Warning, Messages::AnswerYes)
        .expect(QStringLiteral("确定要维修该资产吗！"), Title, Messages::Warning, Messages::AnswerYes);
    MainWindow w;
    clickAssetNode(QStringLiteral("资产PC-S1"), true);
    // Queues the dialog's input and then presses the button that opens it. kind is the position in
    // the box: 0 registers a repair and 1 a service, the same numbers maintaintype is checked for
    // afterwards.
    const auto registerRepair = [&w](int kind, const QDate& date) {
        inDialog([kind, date](QDialog* d) {
            auto* choice = child<QComboBox>(d, QStringLiteral("cbKind"));
            QCOMPARE(choice->currentText(), QStringLiteral("维修"));
            QCOMPARE(choice->count(), 2);
            choice->setCurrentIndex(kind);
            child<QDateEdit>(d, QStringLiteral("dtpDate"))->setDate(date);
            child<QLineEdit>(d, QStringLiteral("edtNumber"))->setText(QStringLiteral("1"));
            click(d, QStringLiteral("bitbtnok"));
            // The next opening starts at 维修 again.
            if (kind == 1)
                choice->setCurrentIndex(0);
        });
        click(&w.main, QStringLiteral("btnXiu"));
    };
    const QString before = db.scalar("select lastservice from dictionary where listid = 'PC-S1'").toString();
    // A repair leaves the service date alone.
    registerRepair(0, Today);
    // Highest ID first, and scalar() takes one value, so this looks at the record just written.
    QCOMPARE(db.scalar("select maintaintype from ismaintain order by ID desc").toInt(), 0);
    QCOMPARE(db.scalar("select lastservice from dictionary where listid = 'PC-S1'").toString(), before);
    // A service sets it, and the asset no longer reminds.
    registerRepair(1, Today);
    QCOMPARE(db.scalar("select maintaintype from ismaintain order by ID desc").toInt(), 1);
    QCOMPARE(db.scalar("select lastservice from dictionary where listid = 'PC-S1'").toString(), day(0));
    // With today as the last service, the next one is 12 months off, far outside the window.
    QVERIFY(!listed(Reminders::Choice::Service).join(u',').contains(QStringLiteral("PC-S1")));
    // The seed's 9 items less PC-S1's service.
    QCOMPARE(w.main.reminderPane->text(), QStringLiteral("提醒：8 项"));
    // A service registered late for an earlier day keeps the later one.
    registerRepair(1, Today.addDays(-50));
    QCOMPARE(db.count("ismaintain", "maintaintype = 1"), 2);
    QCOMPARE(db.scalar("select lastservice from dictionary where listid = 'PC-S1'").toString(), day(0));
    VERIFY_SCRIPT(script);
}

// Each row types one text into one field, named by its object name, of an asset for which that
// term makes sense. The message names the field, so a check that catches the error under another
// field's name fails too.
void TestReminders::assetPageRefusesBadTermsNamingTheField_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: saved
    // One day before the seeded purchase at -400, the nearest date that must be refused. The saved
    // row further down uses -400 itself.
    const QString beforePurchase = day(-401);
    QTest::newRow("warranty before purchase")
        << "PC-W1"
        << "modWarranty" << beforePurchase << "保修截止日期不能早于购买日期！";
    QTest::newRow("warranty not a date") << "PC-W1"
                                         << "modWarranty"
                                         << "2027-13-01"
                                         << "保修截止日期“2027-13-01”不是有效的日期（年-月-日）！";
    // The nearest value above the limit. 240 appears below as a row that is saved, so the two
    // together fix the limit.
    QTest::newRow("cycle over 240") << "PC-S1"
                                    << "modCycle"
                                    << "241"
                                    << "保养周期不能大于 240！";
    QTest::newRow("cycle below 0") << "PC-S1"
                                   << "modCycle"
                                   << "-1"
                                   << "保养周期不能小于 0！";
    QTest::newRow("cycle not a number") << "PC-S1"
                                        << "modCycle"
                                        << "1.5"
                                        << "保养周期应为整数！";
    QTest::newRow("last service not a date") << "PC-S1"
                                             << "modLastService"
                                             << "2027-02-30"
                                             << "上次保养日期“2027-02-30”不是有效的日期（年-月-日）！";
    QTest::newRow("negative minimum") << "PC-C1"
                                      << "modMinStock"
                                      << "-1"
                                      << "库存下限不能小于 0！";
    QTest::newRow("cycle of 240 is saved") << "PC-S1"
                                           << "modCycle"
                                           << "240"
                                           << "";
    QTest::newRow("warranty on the purchase day is saved") << "PC-W1"
                                                           << "modWarranty" << day(-400) << "";
    // Clearing the box is a valid edit: it removes the minimum of 5 that PC-C1 was seeded with.
    QTest::newRow("empty minimum is saved") << "PC-C1"
                                            << "modMinStock"
                                            << ""
                                            << "";
}

void TestReminders::assetPageRefusesBadTermsNamingTheField()
{
    QFETCH(QString, asset);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestDatabase db;
    seed(db);
    MessageScript script;
    // Without an expectation the script stands for a save that raises no message.
    if (!message.isEmpty())
        script.expect(message, Title, Messages::Warning);
    MainWindow w;
    // Joins the caption and the four terms into one string, so one comparison covers them all. The
    // coalesce calls are needed because in SQL joining anything with null gives null, which would
    // make before and after look alike.
    const auto stored = [&] {
        return db
            .scalar(
                QStringLiteral("select %1 from dictionary where listid = ?")
                    .arg(QStringLiteral("caption || '|' || coalesce(warranty, '') || '|' || "
                                        "coalesce(servicecycle, '') || '|' || coalesce(lastservice, '') || "
                                        "'|' || coalesce(minstock, '')")),
                {asset})
            .toString();
    };
    const QString before = stored();
    clickAssetNode(QStringLiteral("资产") + asset, true);
    // A valid change made beside the tested one. When the term is refused the caption must stay as
    // it was too, which shows that nothing is half written.
    w.main.findChild<QLineEdit*>(QStringLiteral("modCaption"))->setText(QStringLiteral("改过的名称"));
    w.main.findChild<QLineEdit*>(box)->setText(text);
    click(&w.main, QStringLiteral("btnModOk"));
    if (!message.isEmpty()) {
        // Nothing written, the page still open with what was typed.
        QCOMPARE(stored(), before);
        QCOMPARE(w.main.findChild<QLineEdit*>(box)->text(), text);
    } else {
        QVERIFY(stored() != before);
        QVERIFY(stored().startsWith(QStringLiteral("改过的名称|")));
        // The last branch takes whatever is left as minstock. That fits the three saved rows there
        // are now; a saved row for modLastService would need its own branch.
        const QString column = box == u"modCycle"      ? QStringLiteral("servicecycle")
                               : box == u"modWarranty" ? QStringLiteral("warranty")
                                                       : QStringLiteral("minstock");
        // The stored value must read back as it was typed, and a cleared box reads back as the
        // empty string.
        QCOMPARE(
            db.scalar(QStringLiteral("select coalesce(%1, '') from dictionary where listid = ?").arg(column),
                      {asset})
                .toString(),
            text);
    }
    VERIFY_SCRIPT(script);
}

void TestReminders::secondProcessWritesTheRemindersAsCsv()
{
    TestDatabase db;
    seed(db);
    // A comma and double quotes inside the caption: the row keeps its seven fields only if the
    // writer quotes the field and doubles the quotes inside it.
    db.exec("update dictionary set caption = '=HYPERLINK(\"x\"), \"打印机\"' where listid = 'PC-W1'");
    const QString path = db.folder() + QStringLiteral("/reminders.csv");
    // Runs the application on this database, with its output sent to a file, then lets Python's
    // csv module parse that file, so the format is judged by an independent reader. Returns one
    // string per record with the fields joined by a bar. The file is truncated at each start, so
    // no earlier run's rows are left in it.
    const auto report = [&](const QStringList& args, int status) {
        QProcess p;
        p.setStandardOutputFile(path);
        p.start(QStringLiteral(BRIMVALE_APP), db.commandOptions() + args);
        p.waitForFinished(60000);
        // On failure QCOMPARE does a plain return, which would not compile in a lambda that
        // returns a list. The inner lambda has no result and takes that return; the failure is
        // still recorded, and the report goes on to read the file.
        [&] { QCOMPARE(p.exitCode(), status); }();
        QProcess reader;
        reader.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', "
                            "newline='')): print('|'.join(r))"),
             path});
        reader.waitForFinished(60000);
        return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList all = report({QStringLiteral("--reminders")}, 0);
    // The header and the same 9 items the pane counts, here without any options row and so with
    // the default window.
    QCOMPARE(all.size(), 1 + 9);
    QCOMPARE(all.at(0), QStringLiteral("类别|资产编号|资产名称|存放部门|日期|剩余天数|说明"));
    QCOMPARE(all.at(1),
             QStringLiteral("逾期未还|PC-W2|资产PC-W2|张三|%1|-3|单号 7，借用数量 1").arg(day(-3)));
    QVERIFY2(all.at(2).startsWith(QStringLiteral("保修到期|PC-W1|")), qPrintable(all.at(2)));
    QVERIFY2(all.at(2).contains(QStringLiteral("\"打印机\"")), qPrintable(all.at(2)));
    // From the fourth field to the end. Counting fields this way works because the caption
    // contains no bar.
    QCOMPARE(all.at(2).section(u'|', 3), QStringLiteral("财务部|%1|-1|保修已过期").arg(day(-1)));
    // The file's window is what the window set; --within replaces it for one run.
    db.exec("insert into options (name, value) values ('reminderdays', '31')");
    QCOMPARE(report({QStringLiteral("--reminders")}, 0).size(), 1 + 11);
    // 0 overrides the stored 31 and leaves what is due by today: 1 loan, 2 warranties, 2 services
    // and the 2 low stocks, which do not depend on the window.
    QCOMPARE(
        report({QStringLiteral("--reminders"), QStringLiteral("--within"), QStringLiteral("0")}, 0).size(),
        1 + 7);
    // Usage errors write nothing.
    QVERIFY(report({QStringLiteral("--reminders"), QStringLiteral("--within"), QStringLiteral("x")}, 2)
                .isEmpty());
    QVERIFY(report({QStringLiteral("--reminders"), QStringLiteral("7")}, 2).isEmpty());
}

// The .moc file is included after this because the Q_OBJECT class is declared in a source file and
// not in a header; without it the class's meta-object code would be missing.
BRIMVALE_TEST_MAIN(TestReminders)
#include "test_reminders.moc"
