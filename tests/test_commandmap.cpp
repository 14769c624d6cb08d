#include "fixture.h"

#include "data/errors.h"
#include "data/passwordrule.h"
#include "data/signedin.h"
#include "shell/commandmap.h"
#include "shell/frmmain.h"
#include "widgets/modal.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

using CommandMap::Command;

// Qt Test runs the private slots as tests in declaration order. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class TestCommandMap : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this by name before each test function and again before each data row, so it
    // is not a test itself.
    void init();
    void everyItemAndButtonHasItsRow();
    void buttonAndItemShareTheRow_data();
    void buttonAndItemShareTheRow();
    void dialogsOpenModallyAndAreDestroyed_data();
    void dialogsOpenModallyAndAreDestroyed();
    void adminGate_data();
    void adminGate();
    void oneTabPerKindSharedByItemAndButton();
    void screenTabsFromItemAndButton_data();
    void screenTabsFromItemAndButton();
    void tabCloseRules();
    void tabScreensUseTheApplicationStyleUnderRedCurrentTabs();
    void failingScreenIsDestroyedAndReported();
};

namespace {
// What the last modal dialog was, recorded from inside its loop.
struct SeenDialog {
    // The strings are copies because the dialog is gone by the time the test compares them.
    QString name;
    QString title;
    // Only compared with the main window's address, which outlives the dialog.
    QWidget* parent = nullptr;
    bool showsEarlierTyping = false;
};
// Marker text left in a dialog's boxes by one opening and looked for in the next.
const QString Typed = QStringLiteral("typed last time");

// Triggers an action and records the dialog it shows (closing it); empty name when none was shown.
SeenDialog triggerAndCloseDialog(QAction* action)
{
    // The queued lambda holds a reference to this local, so no queued action may outlive the
    // function; the discard before the return ensures that.
    SeenDialog seen;
    queueModalAction([&seen](QDialog* d) {
        // Only three members are listed, so showsEarlierTyping starts again at false before the
        // boxes are read.
        seen = {d->objectName(), d->windowTitle(), d->parentWidget()};
        // Types into every box, so that the next opening shows whether anything survived.
        for (QLineEdit* box : d->findChildren<QLineEdit*>()) {
            // The old text has to be read before the box is overwritten; otherwise the marker just
            // typed would be taken for a survivor.
            seen.showsEarlierTyping = seen.showsEarlierTyping || box->text() == Typed;
            if (!box->isReadOnly())
                box->setText(Typed);
        }
        // Ends the dialog's modal loop; without it the trigger below would not return.
        d->reject();
    });
    // For a command that opens a dialog, this returns only after the lambda has run and rejected
    // it. For a gated or tab command, the lambda stays queued and seen keeps its empty name.
    action->trigger();
    discardModalActions(); // nothing opened
    return seen;
}

// Tells a reused screen from a new one: opening a kind that already has a tab must leave the count
// alone.
int tabScreensMade = 0;
QWidget* makeStandIn(QWidget* owner)
{
    // Counted before the cursor check, so a call that ends in the exception is still counted.
    ++tabScreensMade;
    // Created under the busy cursor.
    if (!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::WaitCursor)
        throw AppError(QStringLiteral("no busy cursor"));
    auto* screen = new QWidget(owner);
    // The caption is the text the tests expect on the tab. No object name is set here; the opener
    // has to supply the kind as the name.
    screen->setWindowTitle(QStringLiteral("替身："));
    return screen;
}
// A second kind for tests that need two tabs. It leaves tabScreensMade alone, so that count covers
// makeStandIn only.
QWidget* makeOtherStandIn(QWidget* owner)
{
    auto* screen = new QWidget(owner);
    screen->setWindowTitle(QStringLiteral("另一个："));
    return screen;
}
// A QPointer turns null when its widget is destroyed, which lets a test see that the half-built
// screen was cleaned up.
QPointer<QWidget> halfMade;
QWidget* makeFailing(QWidget* owner)
{
    // Stored before the throw, since the caller never receives a return value from this factory.
    halfMade = new QWidget(owner);
    throw DbError(QStringLiteral("no such table: nothing"));
}

// Stand-in menu item and toolbar button on the main window, bound through the map's own routine.
void addStandInCommands(Tfrmmain& main, const QVector<Command>& rows)
{
    for (const Command& row : rows) {
        for (const char* name : {row.item, row.button}) {
            // A row may lack an item or a button, as the failing screen's row does with its null
            // button. The actions exist and carry their names before the rows are bound.
            if (name)
                (new QAction(&main))->setObjectName(QLatin1String(name));
        }
    }
    CommandMap::bind(&main, main, rows);
}

QAction* action(const Tfrmmain& main, const char* name)
{
    auto* a = main.findChild<QAction*>(QLatin1String(name));
    // Stops the run with the missing name instead of handing a null pointer to a caller that
    // triggers it at once.
    if (!a)
        qFatal("no action %s", name);
    return a;
}
} // namespace

void TestCommandMap::init()
{
    // Without this, the rights set by one data row would carry over to the next, and the gate's
    // "nobody" row would run with someone signed in.
    SignedIn::clear();
    tabScreensMade = 0;
}

void TestCommandMap::everyItemAndButtonHasItsRow()
{
    TestDatabase db;
    Tfrmmain main;
    QStringList names;
    // The search is recursive, so entries of submenus are collected too. Separators are skipped
    // because they carry no command.
    for (QMenu* menu : main.menuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
    for (QAction* a : main.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions())
        if (!a->isSeparator())
            names << a->objectName();
    // 35 menu entries and 12 toolbar buttons, 47 in all. Adding or removing one means changing
    // this figure along with the map.
    QCOMPARE(names.size(), 35 + 12);
    // This loop goes from window to map; the last loop goes from map to window. Together they
    // catch an action without a row and a row without an action.
    for (const QString& name : names)
        QVERIFY2(CommandMap::find(name), qPrintable(name));
    // No row names an action twice, and every row's actions exist.
    QStringList inMap;
    for (const Command& c : CommandMap::commands())
        for (const char* name : {c.item, c.button})
            if (name)
                inMap << QLatin1String(name);
    // removeDuplicates returns how many entries it dropped, so a name used in two rows gives 1
    // here and fails.
    QCOMPARE(inMap.removeDuplicates(), 0);
    for (const QString& name : inMap)
        QVERIFY2(names.contains(name), qPrintable(name));
}

// clang-format off
void TestCommandMap::buttonAndItemShareTheRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("kind"); // empty: not a screen
    QTest::newRow("借用查询") << "tbBorrowQuery" << "mnuBorrowQuery" << "frmborquery";
    QTest::newRow("资产查询") << "tbAssetQuery" << "mnuListQuery" << "FRMLISTID";
    QTest::newRow("领用查询") << "tbGetQuery" << "mnuGetQuery" << "frmgetquery";
    QTest::newRow("员工查询") << "tbEmpQuery" << "mnuEmpQuery" << "frmequery";
    QTest::newRow("采购查询") << "tbBuyQuery" << "mnuBuyQuery" << "frmbuyquery";
    QTest::newRow("逾期") << "tbOverdue" << "mnuOverdue" << "frmoverdue";
    QTest::newRow("员工状态") << "tbEmpStatus" << "mnuEmpStatus" << "FRMstausEMPLOYEE";
    QTest::newRow("供应商") << "tbSupplier" << "mnuSupplier" << "frmserver";
    QTest::newRow("数据备份") << "tbBackup" << "mnuBackup" << "";
    QTest::newRow("退出") << "tbExit" << "mnuExit" << "";
}
// clang-format on

void TestCommandMap::buttonAndItemShareTheRow()
{
    QFETCH(QString, button);
    QFETCH(QString, item);
    QFETCH(QString, kind);
    const Command* row = CommandMap::find(button);
    QVERIFY(row);
    // Compares addresses, not contents: both names must lead to the very same row, so two equal
    // rows would fail.
    QCOMPARE(CommandMap::find(item), row);
    // A null kind becomes a null QString, which compares equal to the table's empty string.
    QCOMPARE(QString::fromLatin1(row->kind), kind);
}

// clang-format off
void TestCommandMap::dialogsOpenModallyAndAreDestroyed_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("用户权限") << "mnuUserRights" << "mysys1" << "用户管理";
    QTest::newRow("密码设置") << "mnuPassword" << "Umysys1" << "超级用户管理";
    QTest::newRow("数据库密码") << "mnuDbPassword" << "dbpassword" << "数据库密码";
    QTest::newRow("数据库连接") << "mnuDbConnection" << "dbconnection" << "数据库连接";
    QTest::newRow("在线用户") << "mnuOnline" << "frmonline" << "在线用户";
    QTest::newRow("关于") << "mnuAbout" << "Form2" << "版本说明：";
    QTest::newRow("资产采购查询") << "mnuBuyQuery" << "frmbuyquery" << "查询";
    QTest::newRow("采购查询") << "tbBuyQuery" << "frmbuyquery" << "查询";
    QTest::newRow("资产维修查询") << "mnuXiuQuery" << "frmxiuquery" << "查询";
    QTest::newRow("资产报废查询") << "mnuBadQuery" << "frmbadquery" << "查询";
    QTest::newRow("员工状态管理") << "mnuEmpStatus" << "FRMstausEMPLOYEE" << "员工状态:";
    QTest::newRow("员工状态") << "tbEmpStatus" << "FRMstausEMPLOYEE" << "员工状态:";
    QTest::newRow("供应商管理") << "mnuSupplier" << "frmserver" << "供应商：";
    QTest::newRow("供应商") << "tbSupplier" << "frmserver" << "供应商：";
    QTest::newRow("计量单位设置") << "mnuUnit" << "frmsetup" << "参数设置：";
    QTest::newRow("存放位置设置") << "mnuRoom" << "frmsetup2" << "参数设置：";
    QTest::newRow("资产用途设置") << "mnuPurpose" << "frmsetup3" << "参数设置：";
    QTest::newRow("职务设置") << "mnuDuty" << "frmsetup4" << "参数设置：";
    QTest::newRow("公司信息设置") << "mnuCorp" << "frmcorpname" << "公司：";
}
// clang-format on

void TestCommandMap::dialogsOpenModallyAndAreDestroyed()
{
    QFETCH(QString, item);
    QFETCH(QString, name);
    QFETCH(QString, title);
    TestDatabase db;
    // With an account in the table the gate asks for admin rights, so the gated dialogs in this
    // list open only because Ann is signed in as admin.
    db.exec(QStringLiteral("insert into system (user, password, allow) values ('Ann', ?, 'admin')"),
            {PasswordRule::makeStoredForm(QStringLiteral("pw"))});
    SignedIn::set(QStringLiteral("Ann"), QStringLiteral("admin"),
                  db.scalar(QStringLiteral("select max(id) from system")).toInt());
    Tfrmmain main;
    // The first round types the marker into the dialog's editable boxes; the second fails if a
    // reopened dialog still shows it.
    for (int round = 0; round < 2; ++round) {
        const SeenDialog seen = triggerAndCloseDialog(main.findChild<QAction*>(item));
        QCOMPARE(seen.name, name);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.parent, &main);
        QVERIFY(!main.findChild<QDialog*>(name)); // destroyed on close
        QVERIFY(!seen.showsEarlierTyping);
    }
    // Just the home tab remains: none of these commands may open a tab as a side effect.
    QCOMPARE(main.workspace->count(), 1);
}

// clang-format off
void TestCommandMap::adminGate_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<bool>("opens");
    QTest::newRow("admin") << "admin" << true << true;
    QTest::newRow("read") << "read" << true << false;
    // Empty rights mean that nobody is signed in: the test then skips SignedIn::set and keeps the
    // cleared state from init.
    QTest::newRow("nobody, accounts exist") << "" << true << false;
    // With no account in the table the gate is open whatever the rights; otherwise nobody could
    // get in to create the first one.
    QTest::newRow("read, no account") << "read" << false << true;
}
// clang-format on

void TestCommandMap::adminGate()
{
    QFETCH(QString, rights);
    QFETCH(bool, accounts);
    QFETCH(bool, opens);
    TestDatabase db;
    // Starts from an empty table, so that the accounts column alone decides whether an account
    // exists.
    db.exec(QStringLiteral("delete from system"));
    if (accounts)
        db.exec(QStringLiteral("insert into system (user, password, allow) values ('Bob', ?, 'read')"),
                {PasswordRule::makeStoredForm(QStringLiteral("pw"))});
    if (!rights.isEmpty())
        SignedIn::set(QStringLiteral("Bob"), rights, 1);
    Tfrmmain main;
    // Checks the gate's own answer first, then that the commands behind it obey that answer.
    QCOMPARE(SignedIn::adminGateOpen(), opens);
    for (const auto& [item, name] :
         {std::pair{"mnuPassword", "Umysys1"}, std::pair{"mnuDbPassword", "dbpassword"},
          std::pair{"mnuDbConnection", "dbconnection"}, std::pair{"mnuOnline", "frmonline"}}) {
        const SeenDialog seen = triggerAndCloseDialog(action(main, item));
        // A closed gate shows no dialog, so the recorded name stays empty.
        QCOMPARE(seen.name, opens ? QLatin1String(name) : QString());
    }
    // This command opens a tab rather than a dialog, so its screen is looked for in the workspace.
    action(main, "mnuOpLog")->trigger();
    QCOMPARE(main.workspace->findChild<QWidget*>(QStringLiteral("frmoplog")) != nullptr, opens);
}

void TestCommandMap::oneTabPerKindSharedByItemAndButton()
{
    TestDatabase db;
    Tfrmmain main;
    addStandInCommands(main, {{"mnuStandIn", "tbStandIn", CommandMap::Opens::Tab, CommandMap::Gate::None,
                               "frmstandin", makeStandIn}});
    action(main, "mnuStandIn")->trigger();
    QCOMPARE(tabScreensMade, 1);
    // The home tab at index 0 plus the new one at index 1.
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 1);
    QCOMPARE(main.workspace->tabText(1), QStringLiteral("替身："));
    // The factory insisted on the busy cursor; by now it must have been taken off again.
    QVERIFY(!QApplication::overrideCursor());
    // Finding the screen by its kind also proves that the opener named it, as makeStandIn does
    // not.
    QWidget* screen = main.workspace->widget(1)->findChild<QWidget*>(QStringLiteral("frmstandin"));
    QVERIFY(screen);

    // The button reuses the tab and brings it forward, with the screen's current caption.
    main.workspace->setCurrentIndex(0);
    screen->setWindowTitle(QStringLiteral("替身：新"));
    // Hidden on purpose, so that the reuse path has to show the screen again and not merely select
    // its tab.
    screen->hide();
    action(main, "tbStandIn")->trigger();
    // Still 1: the factory did not run a second time.
    QCOMPARE(tabScreensMade, 1);
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 1);
    QCOMPARE(main.workspace->tabText(1), QStringLiteral("替身：新"));
    QVERIFY(!screen->isHidden());
    QVERIFY(!QApplication::overrideCursor());
}

// clang-format off
void TestCommandMap::screenTabsFromItemAndButton_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("资产借用查询") << "mnuBorrowQuery" << "tbBorrowQuery" << "frmborquery" << "借用查询";
    QTest::newRow("资产领用查询") << "mnuGetQuery" << "tbGetQuery" << "frmgetquery" << "资产领用：";
    QTest::newRow("资产资料查询") << "mnuListQuery" << "tbAssetQuery" << "FRMLISTID" << "资产查询";
    QTest::newRow("员工档案查询") << "mnuEmpQuery" << "tbEmpQuery" << "frmequery" << "员工档案：";
    QTest::newRow("逾期未还资产") << "mnuOverdue" << "tbOverdue" << "frmoverdue" << "逾期未还资产";
}
// clang-format on

void TestCommandMap::screenTabsFromItemAndButton()
{
    QFETCH(QString, item);
    QFETCH(QString, button);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    TestDatabase db;
    Tfrmmain main;
    main.findChild<QAction*>(item)->trigger();
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->tabText(1), caption);
    QWidget* screen = main.workspace->widget(1)->findChild<QWidget*>(kind);
    QVERIFY(screen);
    // The window is not shown in this test, so isVisible would be false. isVisibleTo asks whether
    // the screen would appear once the workspace does.
    QVERIFY(screen->isVisibleTo(main.workspace));
    main.workspace->setCurrentIndex(0);
    main.findChild<QAction*>(button)->trigger();
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 1);
    // The same address as before: the button found the open screen and did not build another.
    QCOMPARE(main.workspace->widget(1)->findChild<QWidget*>(kind), screen);
}

void TestCommandMap::tabCloseRules()
{
    TestDatabase db;
    Tfrmmain main;
    // The close buttons are tested with isVisible, which is true only inside a window that is
    // shown.
    main.show();
    // Calls the opener directly, without a command row. makeStandIn throws unless the busy cursor
    // is set, so openAsTab has to set it itself.
    QPointer<QWidget> first = main.openAsTab(QStringLiteral("frmstandin"), makeStandIn);
    QPointer<QWidget> second = main.openAsTab(QStringLiteral("frmother"), makeOtherStandIn);
    QCOMPARE(main.workspace->count(), 3);
    QTabBar* bar = main.workspace->tabBar();
    // The home tab has no close button at all. Of the other two, only the current tab, index 2,
    // shows its button.
    QVERIFY(!bar->tabButton(0, QTabBar::RightSide));
    QVERIFY(bar->tabButton(2, QTabBar::RightSide)->isVisible());
    QVERIFY(!bar->tabButton(1, QTabBar::RightSide)->isVisible());

    // Emitting the signal stands in for a click and reaches the handler even for a tab without a
    // button, so the handler itself must refuse index 0.
    emit main.workspace->tabCloseRequested(0); // "首页" stays
    QCOMPARE(main.workspace->count(), 3);

    emit main.workspace->tabCloseRequested(2);
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 1); // the tab to its left
    QVERIFY(!second);                            // the screen went with its tab
    QVERIFY(bar->tabButton(1, QTabBar::RightSide)->isVisible());

    emit main.workspace->tabCloseRequested(1);
    QCOMPARE(main.workspace->count(), 1);
    QCOMPARE(main.workspace->currentIndex(), 0);
    QVERIFY(!first);

    // A closed kind opens afresh.
    main.openAsTab(QStringLiteral("frmstandin"), makeStandIn);
    QCOMPARE(tabScreensMade, 2);

    // Closing a tab in the middle also makes the one to its left current, not the one Qt would pick.
    QPointer<QWidget> right = main.openAsTab(QStringLiteral("frmother"), makeOtherStandIn);
    main.workspace->setCurrentIndex(1);
    emit main.workspace->tabCloseRequested(1);
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 0);
    QVERIFY(main.workspace->widget(1)->isAncestorOf(right));
}

void TestCommandMap::failingScreenIsDestroyedAndReported()
{
    TestDatabase db;
    Tfrmmain main;
    addStandInCommands(main, {{"mnuFailing", nullptr, CommandMap::Opens::Tab, CommandMap::Gate::None,
                               "frmstandin", makeFailing}});
    MessageScript script;
    // The text of the exception must reach the user unchanged, in a critical message.
    script.expect(QStringLiteral("no such table: nothing"), QStringLiteral("Brimvale"), Messages::Critical);
    action(main, "mnuFailing")->trigger();
    VERIFY_SCRIPT(script);
    QVERIFY(!halfMade);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(main.workspace->count(), 2); // the empty tab stays
    // Checks the page as well as halfMade: nothing the factory created may be left on it.
    QVERIFY(main.tabPage(1)->findChildren<QWidget*>().isEmpty());

    // The failed kind is not taken for open: the next choice creates the screen.
    QWidget* screen = main.openAsTab(QStringLiteral("frmstandin"), makeStandIn);
    QVERIFY(screen);
    // makeFailing does not count, so 1 means that makeStandIn really ran and no leftover entry for
    // the kind was reused.
    QCOMPARE(tabScreensMade, 1);
    QCOMPARE(main.tabPage(main.workspace->currentIndex()), screen->parentWidget());
}

BRIMVALE_TEST_MAIN(TestCommandMap)
namespace {
// Pixels of the tab drawn in red, its close button left out (the rest of a tab is greys, the text black).
int redPixels(QTabBar* bar, int index)
{
    // Widget coordinates index the image directly, which relies on a device pixel ratio of 1.
    const QImage image = bar->grab().toImage();
    const QWidget* close = bar->tabButton(index, QTabBar::RightSide);
    const QRect tab = bar->tabRect(index);
    int red = 0;
    // QRect's bottom and right are the last pixels inside, hence <=: a tab with top 0 and height
    // 30 ends at 29.
    for (int y = tab.top(); y <= tab.bottom(); ++y)
        for (int x = tab.left(); x <= tab.right(); ++x) {
            // The button is a child of the bar, so its geometry is in the same coordinates as x
            // and y.
            if (close && close->isVisible() && close->geometry().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a match. (200, 0, 0) counts; grey (160, 160, 160) fails on green, and
            // black fails on red.
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    return red;
}
} // namespace

// The red caption comes from a style sheet on each tab bar alone: the controls of a screen in a tab (and the
// dialogs they open) are drawn by the application's own style, not by the style sheet machinery, whose
// caches took memory with every screen opened.
void TestCommandMap::tabScreensUseTheApplicationStyleUnderRedCurrentTabs()
{
    TestDatabase db;
    Tfrmmain main;
    main.resize(1024, 768);
    // The bars are measured and grabbed below, so the window gets a size and is shown to have them
    // laid out.
    main.show();
    main.findChild<QAction*>(QStringLiteral("tbBorrowQuery"))->trigger();
    QWidget* screen = main.workspace->widget(1)->findChild<QWidget*>(QStringLiteral("frmborquery"));
    QVERIFY(screen);
    const QList<QWidget*> controls = screen->findChildren<QWidget*>();
    // Guards the loop below, which would pass without checking anything if the screen had no
    // controls.
    QVERIFY(controls.size() > 20);
    for (QWidget* w : controls) {
        if (qobject_cast<QTabBar*>(w) || qobject_cast<QTabBar*>(w->parentWidget()))
            continue; // the tab bars and their buttons
        // A widget under a style sheet reports a different style object from the application's, so
        // comparing addresses shows whether a sheet reaches it.
        QVERIFY2(w->style() == QApplication::style(),
                 qPrintable(w->metaObject()->className() + (u' ' + w->objectName())));
    }
    // Two levels of tabs: the workspace itself and the page control inside the borrow query
    // screen.
    for (QTabWidget* pages :
         {main.workspace, screen->findChild<QTabWidget*>(QStringLiteral("PageControl1"))}) {
        QTabBar* bar = pages->tabBar();
        QVERIFY2(redPixels(bar, bar->currentIndex()) > 10, qPrintable(pages->objectName()));
        // Picks a tab that is not current: with current index 1 it checks tab 0, with 0 it checks
        // tab 1. Both bars therefore need at least two tabs.
        QCOMPARE(redPixels(bar, bar->currentIndex() == 0 ? 1 : 0), 0);
    }
}

#include "test_commandmap.moc"
