/*
 * Checks the main window (toolbar, menus, status bar, tabs, exit question), the errors reported
 * when the database cannot be opened, and the Chinese texts of Qt's own dialogs. Most tests create
 * a TestDatabase before the window, because building the window already reads the asset tree and
 * would otherwise report a closed connection. Message boxes are answered by a MessageScript,
 * except in the one test that looks at the real boxes. The exit tests run the application's event
 * loop and tell from its exit code what ended it.
 */
#include "fixture.h"

#include "data/errors.h"
#include "data/settings.h"
#include "shell/frmmain.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridprinter.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

// Tests that need a window create one of their own, so neither the open tabs nor the tree state
// passes from one test to the next.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void toolbarButtonsInOrder();
    void menuGroupsItemsAndSeparators();
    void statusBarAndPanes();
    void realMessageBoxesHaveChineseButtons();
    void exitQuestionNoKeepsRunning();
    void exitQuestionYesEndsMainLoop();
    void closeBoxAsksOnce();
    void missingDatabaseReportedAndProgramGoesOn();
    void wrongPasswordReported();
    void personnelTabHidesEntryPages();
    void refreshOnPersonnelTabStillCollapsesAssetTree();
    void workspaceTabsReuseAndClose();
    void qtOwnWindowsAndDatesAreChinese();
};

namespace {
// Gives a separator as "-", so that groups and order can be checked in one comparison. With
// visibleOnly, hidden actions are left out.
QStringList actionTexts(const QList<QAction*>& actions, bool visibleOnly = false)
{
    QStringList texts;
    for (QAction* a : actions) {
        if (visibleOnly && !a->isVisible())
            continue;
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return texts;
}
} // namespace

void TestShell::toolbarButtonsInOrder()
{
    TestDatabase db;
    Tfrmmain main;
    QCOMPARE(main.windowTitle(), QStringLiteral("Brimvale"));
    auto* bar = main.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    QVERIFY(bar);
    // Includes hidden actions: 数据备份 is on the bar here but missing from the visible list below,
    // while the separators around it remain.
    QCOMPARE(actionTexts(bar->actions()),
             QStringList({"数据刷新", "-", "借用查询", "资产查询", "领用查询", "员工查询", "采购查询", "逾期",
                          "提醒", "-", "员工状态", "供应商", "数据备份", "-", "退出"}));
    QCOMPARE(actionTexts(bar->actions(), true),
             QStringList({"数据刷新", "-", "借用查询", "资产查询", "领用查询", "员工查询", "采购查询", "逾期",
                          "提醒", "-", "员工状态", "供应商", "-", "退出"}));
    // Every button draws its picture at the bar's size, so the captions line up.
    for (QAction* action : bar->actions()) {
        // actualSize() gives less than the requested size when the picture is smaller, so equality
        // means that the button fills its space.
        if (!action->isSeparator())
            QVERIFY2(action->icon().actualSize(bar->iconSize()) == bar->iconSize(),
                     qPrintable(action->text()));
    }
}

void TestShell::menuGroupsItemsAndSeparators()
{
    TestDatabase db;
    Tfrmmain main;
    // The top-level entries are actions too, and the menu() of each holds the items compared
    // below.
    const QList<QAction*> groups = main.menuBar()->actions();
    QCOMPARE(actionTexts(groups), QStringList({"[系统]", "[查询统计]", "[折旧]", "[参数设置]", "[帮助]"}));
    const QList<QStringList> expected = {
        {"系统初始化", "数据备份", "数据恢复", "用户权限", "密码设置", "数据库密码", "数据库连接", "在线用户",
         "提醒设置", "操作日志", "-", "系统退出"},
        {"资产借用查询", "资产领用查询", "资产资料查询", "资产采购查询", "资产维修查询", "资产报废查询",
         "资产盘点", "调拨查询", "逾期未还资产", "提醒", "-", "员工档案查询"},
        {"计提折旧", "折旧明细表", "折旧汇总表"},
        {"员工状态管理", "导入员工", "供应商管理", "计量单位设置", "存放位置设置", "资产用途设置", "职务设置",
         "-", "公司信息设置", "-"},
        {"使用说明", "关于"},
    };
    // The comparison of the group names has already ended the test unless there are five groups,
    // so expected[i] stays in range.
    for (int i = 0; i < groups.size(); ++i)
        QCOMPARE(actionTexts(groups[i]->menu()->actions()), expected[i]);
}

void TestShell::statusBarAndPanes()
{
    TestDatabase db;
    Tfrmmain main;
    // No operator has been set in this test, so the pane must be empty and not show a placeholder.
    QCOMPARE(main.operatorPane->text(), QString());
    QVERIFY(main.statusBar()->isAncestorOf(main.operatorPane));
    QVERIFY(main.findChild<QLabel*>(QStringLiteral("emptyPane")));
    // The clock shows the current date.
    QVERIFY(main.clockPane->text().contains(QString::number(QDate::currentDate().day())));
    QCOMPARE(main.navTabs->tabText(0), QStringLiteral("资产管理"));
    QCOMPARE(main.navTabs->tabText(1), QStringLiteral("员工管理"));
    QCOMPARE(main.navTabs->width(), 224);
    QCOMPARE(main.workspace->count(), 1);
    QCOMPARE(main.workspace->tabText(0), QStringLiteral("首页"));
    QCOMPARE(main.PageControl1->count(), 4);
    QStringList pages;
    for (int i = 0; i < 4; ++i)
        pages << main.PageControl1->tabText(i);
    QCOMPARE(pages, QStringList({"资产大类", "资产小类", "资产明细:", "归还资产"}));
    // The entry pages stay hidden until one of them is asked for.
    QVERIFY(!main.entryPagesVisible());
    // One page header at a time.
    main.showEntryPage(Tfrmmain::AssetPage);
    QVERIFY(main.entryPagesVisible());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(main.PageControl1->isTabVisible(i), i == Tfrmmain::AssetPage);
}

// The real boxes, without a script: their buttons and which answer each one gives.
void TestShell::realMessageBoxesHaveChineseButtons()
{
    RealMessageBoxes real;
    QStringList seen;
    // Queues the answer for the next box, so it has to be called before the Messages call, which
    // does not return until the box is closed.
    const auto pressWhenShown = [&seen](const QString& caption) {
        // The caption is captured by value because the handler runs after this function has
        // returned; "seen" lives in the test and can be a reference.
        inDialog([&seen, caption](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box)
                return;
            QStringList texts;
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                texts << b->text();
                if (b->text() == caption)
                    chosen = b;
            }
            seen << texts.join(u',');
            // If no button has the wanted caption, the box is rejected so that the waiting call
            // can return and the checks can report the captions found.
            if (chosen)
                chosen->click();
            else
                box->reject();
        });
    };
    pressWhenShown(QStringLiteral("是(&Y)"));
    QVERIFY(Messages::ask(QStringLiteral("问"), QStringLiteral("提示"), Messages::Information));
    pressWhenShown(QStringLiteral("否(&N)"));
    QVERIFY(!Messages::ask(QStringLiteral("问"), QStringLiteral("提示"), Messages::Information));
    pressWhenShown(QStringLiteral("确定"));
    Messages::warn(QStringLiteral("告"));
    QCOMPARE(seen.size(), 3);
    // Looks for the two captions separately, so the order of the buttons does not matter.
    QVERIFY2(seen[0].contains(QStringLiteral("是(&Y)")) && seen[0].contains(QStringLiteral("否(&N)")),
             qPrintable(seen[0]));
    QCOMPARE(seen[2], QStringLiteral("确定"));

    // A box with a short text is as wide as its title needs in a title bar (bold, beside icon and buttons).
    int width = 0;
    // The width has to be read while the box is on screen, so the handler stores it for the check
    // below.
    inDialog([&width](QDialog* dialog) { width = dialog->width(); });
    Messages::show(QStringLiteral("好"), QStringLiteral("保存完毕!!"), Messages::Information, Messages::Ok);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Width of the title in the bold application font plus 90 pixels for what shares the title bar
    // with it.
    const int needed = QFontMetrics(bold).horizontalAdvance(QStringLiteral("保存完毕!!")) + 90;
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));

    // Before an irreversible step Enter answers No; an ordinary question keeps Yes as its default.
    for (const bool irreversible : {true, false}) {
        QString defaultButton;
        inDialog([&defaultButton](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box)
                return;
            // A box without a default button gives an empty text here instead of reading through a
            // null pointer.
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The two kinds of question go through different functions: confirm() for an irreversible
        // step and ask() for an ordinary one.
        const bool yes =
            irreversible
                ? Messages::confirm(QStringLiteral("删吗"), QStringLiteral("重要提示"), Messages::Information)
                : Messages::ask(QStringLiteral("问"), QStringLiteral("提示"), Messages::Information);
        if (irreversible)
            QCOMPARE(defaultButton, QStringLiteral("否(&N)"));
        // Enter must give No for the irreversible question and Yes for the other, so the answer is
        // the opposite of the flag.
        QCOMPARE(yes, !irreversible);
    }
}

void TestShell::exitQuestionNoKeepsRunning()
{
    TestDatabase db;
    Tfrmmain main;
    main.show();
    MessageScript script;
    script.expect(QStringLiteral("请确认是否退出本系统"), QStringLiteral("提示信息"), Messages::Information,
                  Messages::AnswerNo);
    bool quit = false;
    // Fires once exec() is running, since a quit request made before the loop starts would have no
    // effect on it.
    QTimer::singleShot(0, &main, [&] {
        main.findChild<QAction*>(QStringLiteral("tbExit"))->trigger();
        // Give a quit request the chance to end the loop before the check below does.
        QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    });
    const QMetaObject::Connection c = connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    // Code 7 comes from the timer above, which shows that the loop was still alive after the No. A
    // normal quit would have returned 0.
    QCOMPARE(QCoreApplication::exec(), 7);
    disconnect(c);
    VERIFY_SCRIPT(script);
    QVERIFY(main.isVisible());
}

void TestShell::exitQuestionYesEndsMainLoop()
{
    TestDatabase db;
    Tfrmmain main;
    main.show();
    MessageScript script;
    script.expect(QStringLiteral("请确认是否退出本系统"), Messages::AnswerYes);
    QTimer::singleShot(0, &main, [&] { main.findChild<QAction*>(QStringLiteral("mnuExit"))->trigger(); });
    // Ends the loop with 99 if the Yes does not, so the test fails after three seconds instead of
    // hanging.
    QTimer::singleShot(3000, [] { QCoreApplication::exit(99); });
    // 0 is the code of a normal quit, as opposed to the 99 of the timer.
    QCOMPARE(QCoreApplication::exec(), 0);
    VERIFY_SCRIPT(script); // asked once, not again on the way out
}

void TestShell::closeBoxAsksOnce()
{
    TestDatabase db;
    Tfrmmain main;
    main.show();
    {
        // The inner block ends the first script before the second one is created.
        MessageScript script;
        script.expect(QStringLiteral("请确认是否退出本系统"), Messages::AnswerNo);
        // close() returns false when the window refuses the close event, which is what the No has
        // to cause.
        QVERIFY(!main.close());
        VERIFY_SCRIPT(script);
        QVERIFY(main.isVisible());
    }
    MessageScript script;
    script.expect(QStringLiteral("请确认是否退出本系统"), Messages::AnswerYes);
    QVERIFY(main.close());
    VERIFY_SCRIPT(script);
}

void TestShell::missingDatabaseReportedAndProgramGoesOn()
{
    QTemporaryDir dir;
    // The folder is new and empty, so no file of this name exists.
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    Tdm data;
    MessageScript script;
    script.expect(
        QStringLiteral("无法打开数据库文件 '%1'：无法打开数据库文件：文件不存在，或者没有访问权限。（unable "
                       "to open database file）")
            .arg(path),
        QStringLiteral("Brimvale"), Messages::Critical);
    // runGuarded() returns false when the action failed and its error has been shown in a box.
    QVERIFY(!runGuarded([&] { data.open(path, defaultDatabasePassword()); }));
    // A failed open must not leave a new, empty database file behind.
    QVERIFY(!QFile::exists(path));
    // The main window still comes up; its tree build reports the closed connection in the same box.
    script.expect(
        QStringLiteral("数据库连接已关闭。（Operation not allowed when the database connection is closed）"));
    Tfrmmain main;
    main.show();
    VERIFY_SCRIPT(script);
    // The window is usable but its tree is empty, since nothing could be read.
    QCOMPARE(main.TreeView1->model()->rowCount(), 0);
}

void TestShell::wrongPasswordReported()
{
    // The test concerns the key of an encrypted database file, so it is skipped when the tests run
    // on a server.
    if (testsOnServer())
        QSKIP("the encrypted file's key and the file's text for a wrong one");
    // Provides an existing database file, which a second connection then tries to open with the
    // wrong password.
    TestDatabase db;
    Tdm data;
    MessageScript script;
    script.expect(QStringLiteral("无法打开数据库文件 '%1'：数据库密码不对，或者文件不是 Brimvale "
                                 "的数据库（file is encrypted or is not a database）")
                      .arg(db.path()),
                  QStringLiteral("Brimvale"), Messages::Critical);
    QVERIFY(!runGuarded([&] { data.open(db.path(), QStringLiteral("not the password")); }));
    VERIFY_SCRIPT(script);
    // The refused password must leave the connection closed, not half open.
    QVERIFY(!data.conn.isOpen());
}

void TestShell::personnelTabHidesEntryPages()
{
    TestDatabase db;
    Tfrmmain main;
    main.show();
    main.showEntryPage(Tfrmmain::ClassPage);
    main.navTabs->setCurrentIndex(1);
    QVERIFY(!main.entryPagesVisible());
    // Asks for the page while the personnel tab is in front; it has to be showing once the asset
    // tab returns.
    main.showEntryPage(Tfrmmain::ClassPage);
    main.navTabs->setCurrentIndex(0);
    QVERIFY(main.entryPagesVisible());
}

void TestShell::refreshOnPersonnelTabStillCollapsesAssetTree()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into dictionary (PID, caption) values (0, '电脑')"));
    // PID 1 puts 笔记本 below 电脑, the first row of a new table, so the tree has one top node with one
    // child.
    db.exec(QStringLiteral("insert into dictionary (PID, caption, autoid) values (1, '笔记本', 'PC')"));
    Tfrmmain main;
    main.show();
    int personnelBuilds = 0;
    // Replaces the builder of the personnel tree with a counter, so the test sees how often a
    // refresh calls it.
    main.buildPersonnelTree = [&] { ++personnelBuilds; };
    main.TreeView1->expandAll();
    QVERIFY(main.TreeView1->isExpanded(main.TreeView1->model()->index(0, 0)));
    main.navTabs->setCurrentIndex(1);
    main.findChild<QAction*>(QStringLiteral("tbRefresh"))->trigger();
    QCOMPARE(personnelBuilds, 1);
    // The asset tree is not in front at this moment, yet the refresh has to collapse it as well.
    // Its single top node shows that nothing was added twice.
    QVERIFY(!main.TreeView1->isExpanded(main.TreeView1->model()->index(0, 0)));
    QCOMPARE(main.TreeView1->model()->rowCount(), 1);
}

void TestShell::workspaceTabsReuseAndClose()
{
    TestDatabase db;
    Tfrmmain main;
    int created = 0;
    // The factory counts its calls, which shows whether a tab was created or reused. The page
    // belongs to the owner passed in, and its window title becomes the caption of the tab.
    const auto make = [&](QWidget* owner) {
        ++created;
        auto* w = new QWidget(owner);
        w->setWindowTitle(QStringLiteral("借用查询"));
        return w;
    };
    QWidget* first = main.openAsTab(QStringLiteral("frmborquery"), make);
    // Goes back to the home tab first, so that the second call has to bring the existing tab to
    // the front.
    main.workspace->setCurrentIndex(0);
    QCOMPARE(main.openAsTab(QStringLiteral("frmborquery"), make), first);
    QCOMPARE(created, 1);
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 1);
    QCOMPARE(main.workspace->tabText(1), QStringLiteral("借用查询"));
    // A close request for the home tab is ignored; the one for tab 1 removes it and leaves the
    // home tab current.
    emit main.workspace->tabCloseRequested(0);
    QCOMPARE(main.workspace->count(), 2);
    emit main.workspace->tabCloseRequested(1);
    QCOMPARE(main.workspace->count(), 1);
    QCOMPARE(main.workspace->currentIndex(), 0);
}

// The macro needs the declaration of the class only, so the last test can be defined below it.
BRIMVALE_TEST_MAIN(TestShell)
// Whatever the system's language (the program's set-up ran in the fixture, as at start): Qt's own
// dialogs, menus and calendar speak Chinese, and the clock shows the Chinese short form.
void TestShell::qtOwnWindowsAndDatesAreChinese()
{
    QFileDialog files(nullptr, QString(), QDir::tempPath());
    // The labels looked up below exist only in Qt's own dialog; the system's dialog would have
    // neither these child widgets nor Qt's translations.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QVERIFY(child<QLabel>(&files, "fileNameLabel")->text().startsWith(QStringLiteral("文件名")));
    QVERIFY(child<QLabel>(&files, "fileTypeLabel")->text().startsWith(QStringLiteral("文件类型")));
    QCOMPARE(child<QDialogButtonBox>(&files, "buttonBox")->button(QDialogButtonBox::Cancel)->text(),
             QStringLiteral("取消"));
    // The list names a folder's type in Chinese too.
    QTemporaryDir listed;
    QVERIFY(QDir(listed.path()).mkdir(QStringLiteral("sub")));
    files.setDirectory(listed.path());
    auto* model = files.findChild<QFileSystemModel*>();
    QVERIFY(model);
    // The file system model reads the folder in the background, so the check is repeated until the
    // text arrives. Column 2 of the model is the type.
    QTRY_COMPARE(model->index(listed.path() + QStringLiteral("/sub"), 2).data().toString(),
                 QStringLiteral("文件夹"));

    QLineEdit edit;
    // createStandardContextMenu() hands the menu over to the caller, so it is held in a
    // unique_ptr.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList menuTexts;
    // A menu text can carry its shortcut after a tab, so only the part before the tab is kept:
    // "复制(&C)" followed by a tab and "Ctrl+C" becomes "复制(&C)".
    for (QAction* a : menu->actions())
        menuTexts << a->text().section(u'\t', 0, 0);
    QVERIFY2(menuTexts.contains(QStringLiteral("复制(&C)")) && menuTexts.contains(QStringLiteral("粘贴(&P)")),
             qPrintable(menuTexts.join(u',')));

    QDateEdit* date = datePicker(QStringLiteral("date"), QDate(2026, 12, 25));
    // The picker is created without a parent here, so this pointer deletes it together with its
    // calendar.
    std::unique_ptr<QDateEdit> owner(date);
    QCalendarWidget* calendar = date->calendarWidget();
    // Fixes the page to December 2026, so the month caption does not depend on the current date.
    calendar->setCurrentPage(2026, 12);
    QCOMPARE(child<QToolButton>(calendar, "qt_calendar_monthbutton")->text(), QStringLiteral("十二月"));
    // The days are headed in Chinese: "周一" over the second column.
    const QAbstractItemModel* days = child<QTableView>(calendar, "qt_calendar_calendarview")->model();
    // Row 0 of the calendar's model holds the weekday headings, not days.
    QCOMPARE(days->index(0, 1).data().toString(), QStringLiteral("周一"));

    // A grid's preview is captioned in Chinese and its orientation tool is readable.
    DataGrid grid;
    GridPageSetup setup;
    setup.title = QStringLiteral("供应商相关清单");
    QString title;
    QStringList tools;
    // Runs while the preview is open: copies the title and the tool texts, then rejects the dialog
    // so that previewGrid() can return.
    queueModalAction([&](QDialog* d) {
        title = d->windowTitle();
        for (QAction* a : d->findChildren<QAction*>())
            tools << a->text();
        d->reject();
    });
    previewGrid(&grid, setup);
    QCOMPARE(title, QStringLiteral("打印预览：供应商相关清单"));
    QVERIFY2(tools.contains(QStringLiteral("横向")) && tools.contains(QStringLiteral("打印")),
             qPrintable(tools.join(u',')));

    TestDatabase db;
    Tfrmmain main;
    const QDateTime now = QDateTime::currentDateTime();
    // Compares the date and the blank after it, but not the time, which may have moved on since
    // the window was built.
    QVERIFY2(main.clockPane->text().startsWith(chineseShortDate(now.date()) + u' '),
             qPrintable(main.clockPane->text()));
}

#include "test_shell.moc"
