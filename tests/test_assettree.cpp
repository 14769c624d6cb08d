#include "fixture.h"

#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/assettree.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

class TestAssetTree : public QObject {
    Q_OBJECT
private slots:
    void buildsInIdOrderWithLoansStillOut();
    void loanNumberReadBackFromCaption_data();
    void loanNumberReadBackFromCaption();
    void selectionMovesCatalogueCursor();
    void commandsIgnoreUnselectedCurrentNode();
    void commandStatesFollowClickedLevel();
    void classWithEmptyCaptionIgnoresClicks();
    void deleteRefusedWhileNodeHasChildren_data();
    void deleteRefusedWhileNodeHasChildren();
    void deleteAsksAndRemovesOnlyOnYes();
    void assetWithOnlyReturnedLoansCanBeDeleted();
    void damagedCatalogueReportedNotCrashed();
    void addCurrentAppendsUnderParentAndSelects();
    void emptyCatalogueGivesEmptyTree();
    void saveKeepsOpenNodesAndSelectsSavedRow_data();
    void saveKeepsOpenNodesAndSelectsSavedRow();
    void loansFoundWhateverTheLetterCase();
    void changedCaptionShows();
    void nodesAddedOutOfIdOrderTakeChildren();
};

namespace {
// Class 1 > subclass 2 > assets 3 (two loans out, one returned, one requisition) and 4; class 5 empty.
void seedCatalogue(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid) values (3, 2, 'ThinkPad', 'PC-0000001')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid) values (4, 2, 'MacBook', 'PC-0000002')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (5, 0, '家具')"));
    // Loan 13 is back-dated: the nodes still come in record order, not by lending day.
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus, borrowdate) values "
                           "(12, 'PC-0000001', 'A', 3, 1, '2024-06-10'), (13, 'PC-0000001', '张三', 1, 1, '2020-01-01'),"
                           "(14, 'PC-0000001', '李四', 2, 0, '2019-01-01'), (15, 'PC-0000001', '王五', 1, 2, '2018-01-01')"));
}

QTreeWidgetItem* node(Tfrmmain& main, const QString& caption)
{
    const QList<QTreeWidgetItem*> found = main.TreeView1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
} // namespace

void TestAssetTree::buildsInIdOrderWithLoansStillOut()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    QTreeWidget* tree = main.TreeView1;
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("电脑设备"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("家具"));
    QTreeWidgetItem* sub = tree->topLevelItem(0)->child(0);
    QCOMPARE(sub->text(0), QStringLiteral("笔记本"));
    QCOMPARE(sub->childCount(), 2);
    QTreeWidgetItem* asset = sub->child(0);
    QCOMPARE(asset->text(0), QStringLiteral("ThinkPad"));
    // Returned loans and requisitions are not shown.
    QCOMPARE(asset->childCount(), 2);
    QCOMPARE(asset->child(0)->text(0), QStringLiteral("12)A[借:3]"));
    QCOMPARE(asset->child(1)->text(0), QStringLiteral("13)张三[借:1]"));
    QCOMPARE(AssetTree::level(asset->child(0)), int(AssetTree::LoanLevel));
    QCOMPARE(sub->child(1)->childCount(), 0);
    // Nothing selected; the cursor stands on the last row.
    QVERIFY(!tree->currentItem());
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), QStringLiteral("家具"));
}

void TestAssetTree::loanNumberReadBackFromCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("number");
    QTest::newRow("loan") << "12)A[借:3]" << 12;
    QTest::newRow("blanks") << "  7)张三[借:1] " << 7;
    QTest::newRow("name with bracket") << "5)A)B[借:1]" << 5;
    QTest::newRow("no bracket") << "电脑" << 0;
    QTest::newRow("not a number") << "x)y" << 0;
}

void TestAssetTree::loanNumberReadBackFromCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, number);
    QCOMPARE(AssetTree::loanNumber(caption), number);
}

void TestAssetTree::selectionMovesCatalogueCursor()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentItem(node(main, QStringLiteral("MacBook")));
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("listid")), QStringLiteral("PC-0000002"));
    main.TreeView1->setCurrentItem(node(main, QStringLiteral("笔记本")));
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("autoid")), QStringLiteral("PC"));
    // A loan node carries no row: the cursor stays where it was.
    int loansShown = 0;
    main.onLoanSelected = [&] { ++loansShown; };
    main.TreeView1->setCurrentItem(node(main, QStringLiteral("12)A[借:3]")));
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("autoid")), QStringLiteral("PC"));
    QCOMPARE(loansShown, 1);
}

void TestAssetTree::commandsIgnoreUnselectedCurrentNode()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    QTreeWidget* tree = main.TreeView1;
    MessageScript script; // any question or refusal fails the test
    for (int round = 0; round < 2; ++round) {
        // The focus coming back (a closed menu or message box, Tab) makes the first node current, unselected.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(tree, &focusIn);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QVERIFY(!tree->currentItem()->isSelected());
        QVERIFY(!main.assetTree()->selectedNode());
        // The cursor did not follow it.
        QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), QStringLiteral("家具"));

        for (QAction* command : {main.actDelClass, main.actModClass, main.actAddSub, main.actDelSub, main.actModSub,
                                 main.actAddAsset, main.actModAsset, main.actDelAsset}) {
            command->setEnabled(true);
            command->trigger();
        }
        main.TreeView1Click();
        main.TreeView1DblClick();
        QVERIFY(!main.entryPagesVisible());
        VERIFY_SCRIPT(script);
        QCOMPARE(db.count(QStringLiteral("dictionary")), 5);

        // Once chosen, a node and its row are what the commands use; a rebuild drops the choice.
        tree->setCurrentItem(node(main, QStringLiteral("MacBook")));
        QCOMPARE(main.assetTree()->selectedNode(), node(main, QStringLiteral("MacBook")));
        QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("listid")), QStringLiteral("PC-0000002"));
        main.tbRefreshClick();
        QVERIFY(!main.assetTree()->selectedNode());
    }
}

void TestAssetTree::commandStatesFollowClickedLevel()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    const QList<QAction*> all = {main.actAddClass, main.actModClass, main.actDelClass, main.actAddSub, main.actModSub,
                                 main.actDelSub,   main.actAddAsset, main.actModAsset, main.actDelAsset};
    const auto states = [&] {
        QString s;
        for (QAction* a : all)
            s += a->isEnabled() ? u'1' : u'0';
        return s;
    };
    QCOMPARE(states(), QStringLiteral("111100000")); // as the window was shown
    QCOMPARE(main.treeMenu->actions().mid(0, all.size()), all);
    const struct {
        const char* caption;
        const char* expected;
    } cases[] = {{"笔记本", "000011100"}, {"ThinkPad", "000000011"}, {"12)A[借:3]", "000000000"},
                 {"电脑设备", "111100000"}};
    for (const auto& c : cases) {
        main.showEntryPage(Tfrmmain::AssetPage);
        main.TreeView1->setCurrentItem(node(main, QString::fromUtf8(c.caption)));
        main.TreeView1Click();
        QCOMPARE(states(), QLatin1String(c.expected));
        QVERIFY(!main.entryPagesVisible());
    }
}

void TestAssetTree::classWithEmptyCaptionIgnoresClicks()
{
    TestDatabase db;
    seedCatalogue(db);
    db.exec(QStringLiteral("insert into dictionary (PID, caption) values (0, '')"));
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentItem(node(main, QStringLiteral("ThinkPad")));
    main.TreeView1Click();
    main.showEntryPage(Tfrmmain::AssetPage);
    main.TreeView1->setCurrentItem(main.TreeView1->topLevelItem(2));
    main.TreeView1Click();
    QVERIFY(main.actModAsset->isEnabled());
    QVERIFY(main.entryPagesVisible());
}

void TestAssetTree::deleteRefusedWhileNodeHasChildren_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("class") << "电脑设备" << "有资产子项目，不能删除！";
    QTest::newRow("subclass") << "笔记本" << "有具体资产存有，不能删除！";
    QTest::newRow("asset on loan") << "ThinkPad" << "有相关资产借出事宜，不能删除！";
}

void TestAssetTree::deleteRefusedWhileNodeHasChildren()
{
    QFETCH(QString, caption);
    QFETCH(QString, refusal);
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentItem(node(main, caption));
    MessageScript script;
    script.expectConfirm(QStringLiteral("             确定删除   '\r\n") + caption +
                      QStringLiteral("'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                  QStringLiteral("重要提示"), Messages::Information, Messages::AnswerYes);
    script.expect(refusal, QStringLiteral("信息提示"), Messages::Warning);
    main.actDelAsset->setEnabled(true);
    main.actDelAsset->trigger();
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary")), 5);
}

void TestAssetTree::deleteAsksAndRemovesOnlyOnYes()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentItem(node(main, QStringLiteral("MacBook")));
    {
        MessageScript script;
        script.expectConfirm(QStringLiteral("             确定删除   '\r\nMacBook'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                      Messages::AnswerNo);
        main.delselect();
        VERIFY_SCRIPT(script);
        QCOMPARE(db.count(QStringLiteral("dictionary")), 5);
    }
    MessageScript script;
    script.expectConfirm(QStringLiteral("             确定删除   '\r\nMacBook'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                  Messages::AnswerYes);
    main.delselect();
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("caption='MacBook'")), 0);
    QVERIFY(!node(main, QStringLiteral("MacBook")));
    // An empty class goes as well; the tree is rebuilt each time.
    main.TreeView1->setCurrentItem(node(main, QStringLiteral("家具")));
    script.expectConfirm(QStringLiteral("             确定删除   '\r\n家具'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                  Messages::AnswerYes);
    main.delselect();
    VERIFY_SCRIPT(script);
    QCOMPARE(main.TreeView1->topLevelItemCount(), 1);
}

void TestAssetTree::assetWithOnlyReturnedLoansCanBeDeleted()
{
    TestDatabase db;
    seedCatalogue(db);
    db.exec(QStringLiteral("update isborrow set borrowstatus=0 where borrowstatus=1"));
    Tfrmmain main;
    main.FormShow();
    QTreeWidgetItem* asset = node(main, QStringLiteral("ThinkPad"));
    QCOMPARE(asset->childCount(), 0);
    main.TreeView1->setCurrentItem(asset);
    MessageScript script;
    script.expectConfirm(QStringLiteral("             确定删除   '\r\nThinkPad'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                  Messages::AnswerYes);
    main.delselect();
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("listid='PC-0000001'")), 0);
    // Its movement records stay.
    QCOMPARE(db.count(QStringLiteral("isborrow")), 4);
}

void TestAssetTree::damagedCatalogueReportedNotCrashed()
{
    TestDatabase db;
    seedCatalogue(db);
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (9, 77, '孤儿')"));
    Tfrmmain main;
    MessageScript script;
    script.expect(QStringLiteral("'77' is not a valid parent: catalogue row 9 has no parent row"), QStringLiteral("Brimvale"),
                  Messages::Critical);
    main.show();
    VERIFY_SCRIPT(script);
    // The rows before the damaged one are shown.
    QCOMPARE(main.TreeView1->topLevelItemCount(), 2);
}

void TestAssetTree::addCurrentAppendsUnderParentAndSelects()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    Dataset* cursor = db.dm->ADOQuery;
    cursor->append();
    cursor->setValue(QStringLiteral("PID"), 2);
    cursor->setValue(QStringLiteral("caption"), QStringLiteral("Dell"));
    cursor->setValue(QStringLiteral("listid"), QStringLiteral("PC-0000003"));
    cursor->post();
    QTreeWidgetItem* added = main.assetTree()->addCurrent(true);
    QCOMPARE(added->parent()->text(0), QStringLiteral("笔记本"));
    QCOMPARE(main.TreeView1->currentItem(), added);
    QCOMPARE(cursor->text(QStringLiteral("caption")), QStringLiteral("Dell"));
}

void TestAssetTree::emptyCatalogueGivesEmptyTree()
{
    TestDatabase db;
    Tfrmmain main;
    main.FormShow();
    QCOMPARE(main.TreeView1->topLevelItemCount(), 0);
    QVERIFY(main.actAddClass->isEnabled());
    main.delselect(); // nothing selected: nothing asked
}

void TestAssetTree::saveKeepsOpenNodesAndSelectsSavedRow_data()
{
    QTest::addColumn<QString>("clicked"); // the node the command is given on
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("box"); // typed into, then the button pressed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("saved"); // the node selected afterwards
    QTest::newRow("modify asset") << "MacBook" << "actModAsset" << "modCaption" << "MacBook Pro" << "btnModOk"
                                  << "MacBook Pro";
    QTest::newRow("add asset") << "笔记本" << "actAddAsset" << "addCaption" << "Dell" << "btnAddOk" << "Dell";
    QTest::newRow("modify class") << "家具" << "actModClass" << "edtClassCaption" << "办公家具" << "btnClassMod"
                                  << "办公家具";
    QTest::newRow("add class") << "家具" << "actAddClass" << "edtClassName" << "车辆" << "btnClassAdd" << "车辆";
}

// Entering one asset after another: the subclass stays open, the saved row's node is selected and its row
// current. "数据刷新" still leaves nothing selected.
void TestAssetTree::saveKeepsOpenNodesAndSelectsSavedRow()
{
    QFETCH(QString, clicked);
    QFETCH(QString, command);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, saved);
    TestDatabase db;
    seedCatalogue(db);
    MessageScript script;
    if (command.startsWith(QLatin1String("actMod")) && command != QLatin1String("actModAsset"))
        script.expect(QStringLiteral("确定更改吗?"), Messages::AnswerYes);
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.show();
    node(main, QStringLiteral("电脑设备"))->setExpanded(true);
    node(main, QStringLiteral("笔记本"))->setExpanded(true);
    QVERIFY(!node(main, QStringLiteral("ThinkPad"))->isExpanded());
    QTreeWidgetItem* item = node(main, clicked);
    main.TreeView1->setCurrentItem(item);
    emit main.TreeView1->itemClicked(item, 0);
    main.findChild<QAction*>(command)->trigger();
    if (command == QLatin1String("actAddAsset"))
        main.findChild<QPushButton*>(QStringLiteral("btnNewId"))->click();
    auto* edit = main.findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setText(typed);
    main.findChild<QPushButton*>(button)->click();
    VERIFY_SCRIPT(script);

    QTreeWidgetItem* selected = main.assetTree()->selectedNode();
    QVERIFY(selected);
    QCOMPARE(selected->text(0), saved);
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), saved);
    QVERIFY(node(main, QStringLiteral("电脑设备"))->isExpanded());
    QVERIFY(node(main, QStringLiteral("笔记本"))->isExpanded());
    QVERIFY(!node(main, QStringLiteral("ThinkPad"))->isExpanded());
    // The commands are those of the selected level, as after a click on it.
    QCOMPARE(main.actModAsset->isEnabled(), AssetTree::level(selected) == AssetTree::AssetLevel);
    QCOMPARE(main.actAddSub->isEnabled(), AssetTree::level(selected) == AssetTree::ClassLevel);

    main.findChild<QAction*>(QStringLiteral("tbRefresh"))->trigger();
    QVERIFY(!main.assetTree()->selectedNode());
    destroyLongLivedScreens();
}

void TestAssetTree::loansFoundWhateverTheLetterCase()
{
    TestDatabase db;
    seedCatalogue(db);
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) values "
                           "(16, 'pc-0000002', '赵六', 1, 1)"));
    Tfrmmain main;
    main.FormShow();
    QTreeWidgetItem* macBook = node(main, QStringLiteral("MacBook"));
    QVERIFY(macBook);
    QCOMPARE(macBook->childCount(), 1);
    QCOMPARE(macBook->child(0)->text(0), QStringLiteral("16)赵六[借:1]"));
    QCOMPARE(node(main, QStringLiteral("ThinkPad"))->childCount(), 2);
}

void TestAssetTree::changedCaptionShows()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    QTreeWidgetItem* furniture = node(main, QStringLiteral("家具"));
    QVERIFY(furniture);
    QSignalSpy changed(main.TreeView1->model(), &QAbstractItemModel::dataChanged);
    furniture->setText(0, QStringLiteral("办公家具"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(furniture->text(0), QStringLiteral("办公家具"));
    QCOMPARE(main.TreeView1->model()->index(1, 0).data().toString(), QStringLiteral("办公家具"));
    QCOMPARE(node(main, QStringLiteral("办公家具")), furniture);
    QVERIFY(!node(main, QStringLiteral("家具")));
}

void TestAssetTree::nodesAddedOutOfIdOrderTakeChildren()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    Dataset* cursor = db.dm->ADOQuery;
    const auto add = [&](int id, int pid, const QString& caption) {
        cursor->append();
        cursor->setValue(QStringLiteral("ID"), id);
        cursor->setValue(QStringLiteral("PID"), pid);
        cursor->setValue(QStringLiteral("caption"), caption);
        cursor->post();
        return main.assetTree()->addCurrent(false);
    };
    QTreeWidgetItem* later = add(50, 0, QStringLiteral("五十"));
    QTreeWidgetItem* earlier = add(40, 0, QStringLiteral("四十"));
    QTreeWidgetItem* between = add(45, 0, QStringLiteral("四十五"));
    QCOMPARE(add(51, 40, QStringLiteral("四十之下"))->parent(), earlier);
    QCOMPARE(add(52, 50, QStringLiteral("五十之下"))->parent(), later);
    QCOMPARE(add(53, 45, QStringLiteral("四十五之下"))->parent(), between);
    QCOMPARE(add(54, 2, QStringLiteral("Dell"))->parent(), node(main, QStringLiteral("笔记本")));
}

BRIMVALE_TEST_MAIN(TestAssetTree)
#include "test_assettree.moc"
