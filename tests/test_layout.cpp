// The program is best used at 1024*768: the main window must fit that screen with any entry page open.
#include "fixture.h"

#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/controls.h"

#include <QDialog>
#include <QHBoxLayout>

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QScrollBar>
#include <QTreeWidget>

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void entryPagesFit1024x768_data();
    void entryPagesFit1024x768();
    void longCaptionsScrollInTheTree();
    void assetValuesShowWhole();
    void buttonRows_data();
    void buttonRows();
};

namespace {
// A window manager's title bar and frame take about this much of the screen's height.
const QSize Screen(1024, 768);
const int FrameHeight = 40;
const int FrameWidth = 8;

void seed(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, buyprice, buymoney, buynumber) "
                           "values (3, 2, 'ThinkPad', 'PC-0000001', 0, 25000, 75000, 3)"));
}

QTreeWidgetItem* node(Tfrmmain& main, const QString& caption)
{
    const QList<QTreeWidgetItem*> found = main.TreeView1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
} // namespace

void TestLayout::entryPagesFit1024x768_data()
{
    QTest::addColumn<QString>("caption"); // node to select, empty for none
    QTest::addColumn<QString>("command"); // action, or the page number to show
    QTest::newRow("add class") << "" << "actAddClass";
    QTest::newRow("modify class") << "电脑设备" << "actModClass";
    QTest::newRow("add subclass") << "电脑设备" << "actAddSub";
    QTest::newRow("modify subclass") << "笔记本" << "actModSub";
    QTest::newRow("add asset") << "笔记本" << "actAddAsset";
    QTest::newRow("modify asset") << "ThinkPad" << "actModAsset";
    QTest::newRow("return page") << "" << "3";
}

void TestLayout::entryPagesFit1024x768()
{
    QFETCH(QString, caption);
    QFETCH(QString, command);
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (!caption.isEmpty()) {
        QTreeWidgetItem* item = node(main, caption);
        QVERIFY(item);
        main.TreeView1->setCurrentItem(item);
        main.TreeView1Click();
    }
    bool isPage = false;
    const int page = command.toInt(&isPage);
    if (isPage) {
        main.showEntryPage(Tfrmmain::EntryPage(page));
    } else {
        QAction* action = main.findChild<QAction*>(command);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
    }
    QVERIFY(main.entryPagesVisible());
    QTest::qWait(0);

    const QSize least = main.minimumSizeHint().expandedTo(main.minimumSize());
    QVERIFY2(least.width() <= Screen.width() - FrameWidth && least.height() <= Screen.height() - FrameHeight,
             qPrintable(QStringLiteral("needs %1x%2").arg(least.width()).arg(least.height())));
    // The window kept its size, and every button of the open page lies inside it, whole.
    QCOMPARE(main.size(), QSize(Screen.width() - FrameWidth, Screen.height() - FrameHeight));
    QWidget* open = main.PageControl1->currentWidget();
    for (QPushButton* button : open->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(open))
            continue;
        const QRect inMain(button->mapTo(&main, QPoint(0, 0)), button->size());
        QVERIFY2(main.rect().contains(inMain), qPrintable(button->text()));
        QVERIFY2(button->width() >= button->sizeHint().width() && button->height() >= button->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 squeezed").arg(button->text())));
    }
    destroyLongLivedScreens();
}

void TestLayout::longCaptionsScrollInTheTree()
{
    TestDatabase db;
    seed(db);
    const QString longCaption = QStringLiteral("联想 ThinkPad X1 Carbon 第十二代 14 英寸 商务笔记本电脑（含扩展坞与备用电池）");
    db.exec(QStringLiteral("update dictionary set caption=? where ID=3"), {longCaption});
    Tfrmmain main;
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTreeWidget* tree = main.TreeView1;
    tree->expandAll();
    QTest::qWait(0);
    QTreeWidgetItem* item = node(main, longCaption);
    QVERIFY(item);
    // The caption is laid out whole and the tree scrolls sideways to it, rather than cutting it off.
    const QRect shown = tree->visualItemRect(item);
    const int needed = tree->fontMetrics().horizontalAdvance(longCaption);
    QVERIFY2(shown.width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(shown.width()).arg(needed)));
    QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// The modify group's boxes show the stored values whole at this size, the amounts as currency.
void TestLayout::assetValuesShowWhole()
{
    TestDatabase db;
    seed(db);
    db.exec(QStringLiteral("update dictionary set buyprice=499995000, buymoney=1499985000, buynumber=3, "
                           "badnumber=1, borrow=2 where ID=3"));
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.resize(Screen.width() - FrameWidth, Screen.height() - FrameHeight);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTreeWidgetItem* item = node(main, QStringLiteral("ThinkPad"));
    QVERIFY(item);
    main.TreeView1->setCurrentItem(item);
    main.TreeView1Click();
    main.findChild<QAction*>(QStringLiteral("actModAsset"))->trigger();
    QTest::qWait(0);
    QWidget* group = main.findChild<QWidget*>(QStringLiteral("grpAssetMod"));
    QVERIFY(group && group->isVisible());
    QCOMPARE(group->findChild<QLineEdit*>(QStringLiteral("modMoney"))->text(), QStringLiteral("¥149,998.50"));
    for (const char* name : {"modListid", "modPrice", "modNumber", "modMoney", "modBad", "modBorrow"}) {
        auto* box = group->findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY2(box, name);
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 2 * frame + 4;
        QVERIFY2(box->width() >= needed,
                 qPrintable(QStringLiteral("%1 '%2': %3 < %4").arg(name, box->text()).arg(box->width()).arg(needed)));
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
    QCOMPARE(row->indexOf(ok) + 1, row->indexOf(cancel));
    QVERIFY(ok->x() + ok->width() <= cancel->x());
    const int left = ok->x() - row->geometry().left();
    const int right = row->geometry().right() - (cancel->x() + cancel->width() - 1);
    if (align == Qt::AlignRight) {
        QVERIFY2(right <= 1 && left > 100, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    } else {
        QVERIFY2(qAbs(left - right) <= 1 && left > 50, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    }
    // Enter in a box presses the button the screen marked as default; a focused button answers it itself.
    ok->setDefault(true);
    int okPressed = 0, cancelPressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okPressed; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelPressed; });
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(okPressed, 1);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    QCOMPARE(cancelPressed, 1);
    QCOMPARE(okPressed, 1);
}

BRIMVALE_TEST_MAIN(TestLayout)

#include "test_layout.moc"
