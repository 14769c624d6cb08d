// The program is best used at 1024*768: the main window must fit that screen with any entry page open.
#include "fixture.h"

#include "movements/borallunit.h"
#include "movements/borrowunit.h"
#include "movements/buynew.h"
#include "personnel/addman.h"
#include "personnel/bra.h"
#include "personnel/branch.h"
#include "personnel/bumen.h"
#include "personnel/empmemo.h"
#include "personnel/stausemployee.h"
#include "settings/corpname.h"
#include "settings/mysys1.h"
#include "settings/seradd.h"
#include "settings/server.h"
#include "settings/setup.h"
#include "settings/umysys1.h"
#include "shell/about.h"
#include "shell/frmmain.h"
#include "shell/login1.h"
#include "shell/screens.h"
#include "widgets/controls.h"
#include "widgets/findemp.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QHBoxLayout>
#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

// Most tests build a real main window over their own database, show it and then measure, since
// sizes are settled only once the layouts have run. Sizes are held against 1016x728, the screen
// less the frame.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void entryPagesFit1024x768_data();
    void entryPagesFit1024x768();
    void dialogsFit1024x768_data();
    void dialogsFit1024x768();
    void reusedDialogsReopenCentred_data();
    void reusedDialogsReopenCentred();
    void titleBarsOfferOnlyWhatIsNamed_data();
    void titleBarsOfferOnlyWhatIsNamed();
    void longCaptionsScrollInTheTree();
    void assetValuesShowWhole();
    void buttonRows_data();
    void buttonRows();
};

namespace {
// A window manager's title bar and frame take about this much of the screen's height.
const QSize Screen(1024, 768);
// Leaves 768 - 40 = 728 pixels of height for a window's contents.
const int FrameHeight = 40;
// Leaves 1024 - 8 = 1016 pixels of width.
const int FrameWidth = 8;

// One branch of the tree, linked by PID: class 1, subclass 2 below it, asset 3 below that. Money
// is stored in ten-thousandths, so the price 25000 is 2.50 and three pieces make 75000, or 7.50.
void seed(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, type, buyprice, buymoney, buynumber) "
        "values (3, 2, 'ThinkPad', 'PC-0000001', 0, 25000, 75000, 3)"));
}

QModelIndex node(Tfrmmain& main, const QString& caption)
{
    return treeNode(main.TreeView1, caption);
}
} // namespace

// A row names the node to select first and the command that opens a page. The modify and add
// commands below a class need a selected node to work on, the others run without one.
void TestLayout::entryPagesFit1024x768_data()
{
    QTest::addColumn<QString>("caption"); // node to select, empty for none
    QTest::addColumn<QString>("command"); // action, or the page number to show
    QTest::newRow("add class") << ""
                               << "actAddClass";
    QTest::newRow("modify class") << "电脑设备"
                                  << "actModClass";
    QTest::newRow("add subclass") << "电脑设备"
                                  << "actAddSub";
    QTest::newRow("modify subclass") << "笔记本"
                                     << "actModSub";
    QTest::newRow("add asset") << "笔记本"
                               << "actAddAsset";
    QTest::newRow("modify asset") << "ThinkPad"
                                  << "actModAsset";
    QTest::newRow("return page") << ""
                                 << "3";
}

void TestLayout::entryPagesFit1024x768()
{
    QFETCH(QString, caption);
    QFETCH(QString, command);
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    // The long-lived screens are made before the window is shown and taken down at the end of the
    // test, while the window and the database still exist.
    createLongLivedScreens(&main);
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (!caption.isEmpty()) {
        const QModelIndex item = node(main, caption);
        QVERIFY(item.isValid());
        main.TreeView1->setCurrentIndex(item);
        // No mouse event is sent here, so the click handler is called directly after the node was
        // made current.
        main.TreeView1Click();
    }
    bool isPage = false;
    // toInt tells the two kinds of command apart: "3" converts and is shown as a page number,
    // "actAddClass" does not and is looked up as an action.
    const int page = command.toInt(&isPage);
    if (isPage) {
        main.showEntryPage(Tfrmmain::EntryPage(page));
    } else {
        QAction* action = main.findChild<QAction*>(command);
        QVERIFY(action);
        // Triggering a disabled action does nothing, so this check names the cause before the page
        // is found missing.
        QVERIFY(action->isEnabled());
        action->trigger();
    }
    QVERIFY(main.entryPagesVisible());
    // Lets the pending layout work run, so that the measurements below are of the opened page.
    QTest::qWait(0);

    // The larger of the layout's own minimum and a minimum set by hand, taken for width and height
    // separately; the window cannot be made smaller than this.
    const QSize least = main.minimumSizeHint().expandedTo(main.minimumSize());
    QVERIFY2(least.width() <= Screen.width() - FrameWidth && least.height() <= Screen.height() - FrameHeight,
             qPrintable(QStringLiteral("needs %1x%2").arg(least.width()).arg(least.height())));
    // The window kept its size, and every button of the open page lies inside it, whole.
    QCOMPARE(main.size(), QSize(Screen.width() - FrameWidth, Screen.height() - FrameHeight));
    QWidget* open = main.PageControl1->currentWidget();
    for (QPushButton* button : open->findChildren<QPushButton*>()) {
        // Buttons hidden within the page have no settled place and are passed over. Visibility is
        // asked relative to the page.
        if (!button->isVisibleTo(open))
            continue;
        // The button's rectangle in the main window's coordinates, whatever the depth of group
        // boxes between them.
        const QRect inMain(button->mapTo(&main, QPoint(0, 0)), button->size());
        QVERIFY2(main.rect().contains(inMain), qPrintable(button->text()));
        // The width must reach the preferred size so that the text shows, whereas for the height
        // the smaller minimum is enough.
        QVERIFY2(button->width() >= button->sizeHint().width() &&
                     button->height() >= button->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 squeezed").arg(button->text())));
    }
    destroyLongLivedScreens();
}

using DialogMaker = std::function<QDialog*(Tfrmmain*)>;
// Lets the function type travel in a QVariant, which is how test rows are stored and fetched. Rows
// hold makers and not dialogs because the parent window exists only inside the test.
Q_DECLARE_METATYPE(DialogMaker)

void TestLayout::dialogsFit1024x768_data()
{
    QTest::addColumn<DialogMaker>("make");
    // The parameter type turns each lambda into a DialogMaker; streamed bare, it would not have
    // the type of the column.
    const auto row = [](const char* name, DialogMaker make) { QTest::newRow(name) << make; };
    row("login", [](Tfrmmain* main) { return new Tlogin1(main); });
    row("about", [](Tfrmmain* main) { return new TForm2(main); });
    row("purchase", [](Tfrmmain* main) { return new TFrmbuynew(main); });
    row("repair", [](Tfrmmain* main) { return new Tfrmxiu(main); });
    row("lending", [](Tfrmmain* main) { return new Tfrmborrow(main); });
    row("requisition", [](Tfrmmain* main) { return new Tfrmgetuse(main); });
    row("asset overview", [](Tfrmmain* main) { return new Tfrmborall(main); });
    row("department add", [](Tfrmmain* main) { return new Tfrmbra(main); });
    row("department list", [](Tfrmmain* main) { return new Tfrmbranch(main); });
    row("employee list", [](Tfrmmain* main) { return new Tfrmbumen(main); });
    row("employee add", [](Tfrmmain* main) { return new Tfrmaddman(main); });
    row("dossier", [](Tfrmmain* main) { return new Tfrmempmemo(main); });
    row("employee status", [](Tfrmmain* main) { return new TFRMstausEMPLOYEE(main); });
    row("employee picker", [](Tfrmmain* main) { return new Tfrmfindemp(main); });
    row("lookup", [](Tfrmmain* main) { return new Tfrmsetup(Lookups::Purposes, main); });
    row("suppliers", [](Tfrmmain* main) { return new Tfrmserver(main); });
    row("supplier add", [](Tfrmmain* main) { return new TFrmseradd(main); });
    row("company", [](Tfrmmain* main) { return new Tfrmcorpname(main); });
    row("accounts", [](Tfrmmain* main) { return new TUmysys1(main); });
    row("own password", [](Tfrmmain* main) { return new Tmysys1(main); });
}

// Each dialog opens whole on the screen, every button of it inside and unsqueezed.
void TestLayout::dialogsFit1024x768()
{
    QFETCH(DialogMaker, make);
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Declared after the main window, the pointer deletes the dialog first. The dialog then leaves
    // its parent's children, so the window does not delete it again.
    std::unique_ptr<QDialog> dialog(make(&main));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    const QSize shown = dialog->size();
    // Both sizes count: a dialog can open small enough while its minimum is too large, or open
    // larger than it needs to be.
    for (const QSize& size : {least, shown})
        QVERIFY2(size.width() <= Screen.width() - FrameWidth &&
                     size.height() <= Screen.height() - FrameHeight,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    QVERIFY2(shown.height() >= least.height() && shown.width() >= least.width(),
             qPrintable(QStringLiteral("shown %1x%2, needs %3x%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(least.width())
                            .arg(least.height())));
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(dialog.get()))
            continue;
        // A dialog larger than the test's screen (800 pixels) scrolls its fields.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
            // The walk goes through all parents, so nested scroll areas are each moved until the
            // button shows.
            if (auto* scroll = qobject_cast<QScrollArea*>(w))
                scroll->ensureWidgetVisible(button);
        }
        // Taken after the scrolling, which changes where the button lies in the dialog.
        const QRect inDialog(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
        QVERIFY2(dialog->rect().contains(inDialog), qPrintable(button->text()));
        // Compares the drawn length of the text with the button's width; equal widths fail too,
        // because the text would touch the edges.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                 qPrintable(QStringLiteral("%1 squeezed").arg(button->text())));
    }
}

void TestLayout::reusedDialogsReopenCentred_data()
{
    QTest::addColumn<DialogMaker>("make");
    const auto row = [](const char* name, DialogMaker make) { QTest::newRow(name) << make; };
    row("department add", [](Tfrmmain* main) { return new Tfrmbra(main); });
    row("department rename", [](Tfrmmain* main) { return new Tfrmbracg(main); });
    row("department list", [](Tfrmmain* main) { return new Tfrmbranch(main); });
    row("supplier add", [](Tfrmmain* main) { return new TFrmseradd(main); });
    row("lending", [](Tfrmmain* main) { return new Tfrmborrow(main); });
    row("requisition", [](Tfrmmain* main) { return new Tfrmgetuse(main); });
    row("lookup", [](Tfrmmain* main) { return new Tfrmsetup(Lookups::Purposes, main); });
    row("company", [](Tfrmmain* main) { return new Tfrmcorpname(main); });
}

// Each opening centres the dialog on the main window, wherever that is now and wherever the dialog was.
void TestLayout::reusedDialogsReopenCentred()
{
    QFETCH(DialogMaker, make);
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    // About the test screen's centre (800x800), so that no dialog has to be pushed back onto the screen.
    main.setGeometry(100, 150, 600, 500);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    std::unique_ptr<QDialog> dialog(make(&main));
    // The second position moves the window, the third repeats it. In the third round the window
    // has stayed and only the dialog was moved, so a dialog that remembered its own place would be
    // found out.
    for (const QPoint& mainAt : {QPoint(100, 150), QPoint(120, 130), QPoint(120, 130)}) {
        main.move(mainAt);
        QTest::qWait(0);
        QRect shown;
        // Queued before execModal, which does not return until the dialog has closed. The geometry
        // is taken while the dialog is open.
        queueModalAction([&](QDialog* d) {
            shown = d->geometry();
            d->reject();
        });
        execModal(dialog.get());
        // Centres are compared, not corners, so the size of the dialog does not matter. The two
        // pixels allowed below cover the halving of odd widths and heights.
        const QPoint off = shown.center() - main.geometry().center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("main at %1,%2: dialog off by %3,%4")
                                                            .arg(mainAt.x())
                                                            .arg(mainAt.y())
                                                            .arg(off.x())
                                                            .arg(off.y())));
        // A move by the operator while it is open is not kept for the next opening.
        dialog->move(dialog->pos() + QPoint(0, 30));
    }
}

void TestLayout::titleBarsOfferOnlyWhatIsNamed_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<bool>("closeBox");
    // Carries the expected close box along with the maker, so a dialog that is to have one needs
    // no test of its own.
    const auto row = [](const char* name, DialogMaker make, bool closeBox) {
        QTest::newRow(name) << make << closeBox;
    };
    row(
        "login", [](Tfrmmain* main) { return new Tlogin1(main); }, false);
    row(
        "lookup", [](Tfrmmain* main) { return new Tfrmsetup(Lookups::Rooms, main); }, false);
    row(
        "department add", [](Tfrmmain* main) { return new Tfrmbra(main); }, false);
    row(
        "department rename", [](Tfrmmain* main) { return new Tfrmbracg(main); }, false);
    row(
        "department list", [](Tfrmmain* main) { return new Tfrmbranch(main); }, false);
    row(
        "lending", [](Tfrmmain* main) { return new Tfrmborrow(main); }, false);
    row(
        "requisition", [](Tfrmmain* main) { return new Tfrmgetuse(main); }, false);
}

// No minimise or maximise button, a close box only where named; and a fixed size, without which window
// managers that ignore those hints keep offering to maximise.
void TestLayout::titleBarsOfferOnlyWhatIsNamed()
{
    QFETCH(DialogMaker, make);
    QFETCH(bool, closeBox);
    TestDatabase db;
    Tfrmmain main;
    std::unique_ptr<QDialog> dialog(make(&main));
    const Qt::WindowFlags flags = dialog->windowFlags();
    // With CustomizeWindowHint the title bar has just the parts named in the flags; without it Qt
    // would add its default buttons, and the missing hints below would prove little.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QCOMPARE(flags.testFlag(Qt::WindowCloseButtonHint), closeBox);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Equal minimum and maximum are what makes a size fixed. The next line checks that the dialog
    // really has that size.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->size(), dialog->minimumSize());
}

void TestLayout::longCaptionsScrollInTheTree()
{
    TestDatabase db;
    seed(db);
    const QString longCaption =
        QStringLiteral("联想 ThinkPad X1 Carbon 第十二代 14 英寸 商务笔记本电脑（含扩展坞与备用电池）");
    // Stored before the window is built, so the tree reads the long caption when it is first
    // filled.
    db.exec(QStringLiteral("update dictionary set caption=? where ID=3"), {longCaption});
    Tfrmmain main;
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTreeView* tree = main.TreeView1;
    // A row below a closed parent has an empty rectangle, so everything is opened before
    // measuring.
    tree->expandAll();
    QTest::qWait(0);
    const QModelIndex item = node(main, longCaption);
    QVERIFY(item.isValid());
    // The caption is laid out whole and the tree scrolls sideways to it, rather than cutting it off.
    const QRect shown = tree->visualRect(item);
    // The width the text needs in the tree's own font, without the indentation, which visualRect
    // leaves out as well.
    const int needed = tree->fontMetrics().horizontalAdvance(longCaption);
    QVERIFY2(shown.width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(shown.width()).arg(needed)));
    // A maximum above zero means that the contents are wider than the view, which shows that the
    // caption was long enough for this test.
    QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// The modify group's boxes show the stored values whole at this size, the amounts as currency.
void TestLayout::assetValuesShowWhole()
{
    TestDatabase db;
    seed(db);
    // Large amounts that agree with each other: 499995000 is 49,999.50, and three times that is
    // 149,998.50, stored as 1499985000. With one piece scrapped and two lent, nothing is in stock.
    db.exec(QStringLiteral("update dictionary set buyprice=499995000, buymoney=1499985000, buynumber=3, "
                           "badnumber=1, borrow=2 where ID=3"));
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QModelIndex item = node(main, QStringLiteral("ThinkPad"));
    QVERIFY(item.isValid());
    main.TreeView1->setCurrentIndex(item);
    main.TreeView1Click();
    main.findChild<QAction*>(QStringLiteral("actModAsset"))->trigger();
    // Lets the page lay itself out before its boxes are measured.
    QTest::qWait(0);
    QWidget* group = main.findChild<QWidget*>(QStringLiteral("grpAssetMod"));
    QVERIFY(group && group->isVisible());
    // Checks the conversion from ten-thousandths together with the currency sign, the thousands
    // mark and the two decimals.
    QCOMPARE(group->findChild<QLineEdit*>(QStringLiteral("modMoney"))->text(), QStringLiteral("¥149,998.50"));
    for (const char* name : {"modListid", "modPrice", "modNumber", "modMoney", "modBad", "modBorrow"}) {
        auto* box = group->findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY2(box, name);
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        // Text width plus the frame on both sides and four pixels of room. A box narrower than
        // this would cut off a digit, leaving an amount that still looks complete.
        const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 2 * frame + 4;
        QVERIFY2(
            box->width() >= needed,
            qPrintable(
                QStringLiteral("%1 '%2': %3 < %4").arg(name, box->text()).arg(box->width()).arg(needed)));
    }
    destroyLongLivedScreens();
}

void TestLayout::buttonRows_data()
{
    QTest::addColumn<int>("align");
    QTest::newRow("centred") << int(Qt::AlignHCenter);
    QTest::newRow("right") << int(Qt::AlignRight);
}

// The bottom row of the dialogs: where it puts the buttons, and Enter in a box presses none of them.
void TestLayout::buttonRows()
{
    // The alignment travels as an int, because the test row stores it in an int column, and is
    // turned back when the row is built.
    QFETCH(int, align);
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("确定"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    auto* row = buttonRow({ok, cancel}, Qt::Alignment(align));
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QLineEdit;
    layout->addWidget(box);
    layout->addLayout(row);
    dialog.resize(400, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Neighbouring places in the layout: no stretch lies between the two buttons, so any free
    // space is outside them.
    QCOMPARE(row->indexOf(ok) + 1, row->indexOf(cancel));
    QVERIFY(ok->x() + ok->width() <= cancel->x());
    // Free space before the first button and after the last one. QRect::right() is the last pixel
    // inside, hence the - 1 for the button too: one at x 300 with width 90 ends at 389, and a row
    // ending at 389 leaves 0.
    const int left = ok->x() - row->geometry().left();
    const int right = row->geometry().right() - (cancel->x() + cancel->width() - 1);
    // On the right, nearly all free space must be before the buttons. Centred, both sides may
    // differ by one pixel, the remainder of an odd width. The lower bounds on the left make sure
    // that there was space to share out.
    if (align == Qt::AlignRight) {
        QVERIFY2(right <= 1 && left > 100, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    } else {
        QVERIFY2(qAbs(left - right) <= 1 && left > 50,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    }
    // Enter in a box presses the button the screen marked as default; a focused button answers it itself.
    ok->setDefault(true);
    // Clicks are counted and not just noted, so a key that presses a button twice, or presses
    // both, is seen.
    int okPressed = 0, cancelPressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okPressed; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelPressed; });
    // The key goes to the box, which has no use of its own for Enter and leaves it to the dialog's
    // default button.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(okPressed, 1);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    QCOMPARE(cancelPressed, 1);
    // Still one: Enter on the focused button did not also reach the default button.
    QCOMPARE(okPressed, 1);
}

BRIMVALE_TEST_MAIN(TestLayout)

#include "test_layout.moc"
