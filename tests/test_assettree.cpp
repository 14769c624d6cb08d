/*
 * Drives the main window's catalogue tree against a small test database and checks the tree, the
 * dataset cursor and the tables together. A test seeds rows, creates the window and shows it,
 * which builds the tree; rows written after that stay out of the tree until it is rebuilt or
 * addCurrent() is called. Nodes are then picked by caption and commands run on them. The cursor
 * db.dm->ADOQuery is the shared state: selecting a catalogue node moves it, and adding or saving
 * reads the row it stands on. Expected message boxes are put into a MessageScript before the step
 * that raises them and checked straight after it.
 */
#include "fixture.h"

#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/assettree.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Tests that need data open their own database and window, so
// none relies on what another left behind.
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
    void modelStaysConsistentThroughChanges();
};

namespace {
// Class 1 > subclass 2 > assets 3 (two loans out, one returned, one requisition) and 4; class 5 empty.
void seedCatalogue(TestDatabase& db)
{
    // PID holds the parent's ID, and 0 makes a row a top-level class. The seeded captions all
    // differ, because the tests find nodes by caption.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    // The autoid is set on this row and on no other seeded one, so reading 'PC' back from the
    // cursor identifies the subclass row.
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    // Loans refer to an asset by listid, not by ID: isborrow.aid 'PC-0000001' is what hangs loans
    // under row 3.
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid) values (3, 2, 'ThinkPad', 'PC-0000001')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid) values (4, 2, 'MacBook', 'PC-0000002')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (5, 0, '家具')"));
    // Loan 13 is back-dated: the nodes still come in record order, not by lending day.
    db.exec(QStringLiteral(
        "insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus, borrowdate) values "
        "(12, 'PC-0000001', 'A', 3, 1, '2024-06-10'), (13, 'PC-0000001', '张三', 1, 1, '2020-01-01'),"
        "(14, 'PC-0000001', '李四', 2, 0, '2019-01-01'), (15, 'PC-0000001', '王五', 1, 2, '2018-01-01')"));
}

// Gives an invalid index when no node has the caption, which the deletion and renaming tests rely
// on. Call it again after a rebuild rather than keeping the result, since a rebuild replaces the
// nodes.
QModelIndex node(Tfrmmain& main, const QString& caption)
{
    return treeNode(main.TreeView1, caption);
}

QString captionOf(const QModelIndex& node)
{
    return node.data().toString();
}

// Appends and posts an asset row through the cursor, as the asset page does.
void appendAsset(Dataset* cursor, int pid, const QString& caption, const QString& listid)
{
    // ID is not set here. After post() the new row is still the current one, and that is the row
    // addCurrent() puts into the tree.
    cursor->append();
    cursor->setValue(QStringLiteral("PID"), pid);
    cursor->setValue(QStringLiteral("caption"), caption);
    cursor->setValue(QStringLiteral("listid"), listid);
    cursor->post();
}
} // namespace

// Walks the built tree from the top, checking order, depth and captions against the seeded rows.
void TestAssetTree::buildsInIdOrderWithLoansStillOut()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    QTreeView* tree = main.TreeView1;
    QAbstractItemModel* model = tree->model();
    // Rows 1 and 5 have PID 0, so they are the two top-level nodes; the other three catalogue rows
    // sit below row 1.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(captionOf(model->index(0, 0)), QStringLiteral("电脑设备"));
    QCOMPARE(captionOf(model->index(1, 0)), QStringLiteral("家具"));
    const QModelIndex sub = childNode(model->index(0, 0), 0);
    QCOMPARE(captionOf(sub), QStringLiteral("笔记本"));
    QCOMPARE(childCount(sub), 2);
    const QModelIndex asset = childNode(sub, 0);
    QCOMPARE(captionOf(asset), QStringLiteral("ThinkPad"));
    // Returned loans and requisitions are not shown.
    QCOMPARE(childCount(asset), 2);
    // A loan's caption is made of id, borrowname and borrownumber: record 12, 'A', 3 gives
    // "12)A[借:3]". Records 12 and 13 have borrowstatus 1; 14 has 0 and 15 has 2, so those two are
    // left out.
    QCOMPARE(captionOf(childNode(asset, 0)), QStringLiteral("12)A[借:3]"));
    QCOMPARE(captionOf(childNode(asset, 1)), QStringLiteral("13)张三[借:1]"));
    // QCOMPARE wants both values of one type, hence the cast of the enumerator.
    QCOMPARE(AssetTree::level(childNode(asset, 0)), int(AssetTree::LoanLevel));
    QCOMPARE(childCount(childNode(sub, 1)), 0);
    // Nothing selected; the cursor stands on the last row.
    QVERIFY(!tree->currentIndex().isValid());
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), QStringLiteral("家具"));
}

void TestAssetTree::loanNumberReadBackFromCaption_data()
{
    // The number is the text before the first closing bracket, and 0 stands for a caption that is
    // not a loan's.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("number");
    QTest::newRow("loan") << "12)A[借:3]" << 12;
    // Blanks around the number are ignored, so "  7" reads as 7.
    QTest::newRow("blanks") << "  7)张三[借:1] " << 7;
    // A borrower's name may hold a bracket itself. Cutting at the last one would leave "5)A",
    // which is no number; cutting at the first gives 5.
    QTest::newRow("name with bracket") << "5)A)B[借:1]" << 5;
    QTest::newRow("no bracket") << "电脑" << 0;
    // A bracket alone does not make a loan: "x" does not convert, so the result is 0 as well.
    QTest::newRow("not a number") << "x)y" << 0;
}

void TestAssetTree::loanNumberReadBackFromCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, number);
    QCOMPARE(AssetTree::loanNumber(caption), number);
}

// Selecting a catalogue node must bring its row under the cursor, because the commands and pages
// work on the current row.
void TestAssetTree::selectionMovesCatalogueCursor()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    // The build leaves the cursor on row 5, so finding MacBook's listid here shows that the
    // selection moved it.
    main.TreeView1->setCurrentIndex(node(main, QStringLiteral("MacBook")));
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("listid")), QStringLiteral("PC-0000002"));
    main.TreeView1->setCurrentIndex(node(main, QStringLiteral("笔记本")));
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("autoid")), QStringLiteral("PC"));
    // A loan node carries no row: the cursor stays where it was.
    int loansShown = 0;
    // Set after the two catalogue selections, so the counter covers the loan node alone.
    main.onLoanSelected = [&] { ++loansShown; };
    main.TreeView1->setCurrentIndex(node(main, QStringLiteral("12)A[借:3]")));
    // 'PC' belongs to the subclass selected before. The loan's own asset, row 3, has no autoid, so
    // this also shows that the cursor did not go to the loan's parent.
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("autoid")), QStringLiteral("PC"));
    QCOMPARE(loansShown, 1);
}

// In a Qt view the current node and the selected node are separate. The commands must go by
// selectedNode(), otherwise a mere return of focus could aim a delete at the first class.
void TestAssetTree::commandsIgnoreUnselectedCurrentNode()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    QTreeView* tree = main.TreeView1;
    MessageScript script; // any question or refusal fails the test
    // The second round repeats the checks after a node has been chosen and the tree refreshed, so
    // a choice left over from the first round would show up.
    for (int round = 0; round < 2; ++round) {
        // The focus coming back (a closed menu or message box, Tab) makes the first node current, unselected.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        // sendEvent() delivers the event before it returns, so its effect can be checked on the
        // next line.
        QApplication::sendEvent(tree, &focusIn);
        QCOMPARE(tree->currentIndex(), tree->model()->index(0, 0));
        QVERIFY(!tree->selectionModel()->isSelected(tree->currentIndex()));
        QVERIFY(!main.assetTree()->selectedNode().isValid());
        // The cursor did not follow it.
        QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), QStringLiteral("家具"));

        // actAddClass is not in the list: it needs no node and is enabled even when the tree is
        // empty.
        for (QAction* command : {main.actDelClass, main.actModClass, main.actAddSub, main.actDelSub,
                                 main.actModSub, main.actAddAsset, main.actModAsset, main.actDelAsset}) {
            // A disabled QAction ignores trigger(), so each is enabled first to make sure its
            // handler is really reached.
            command->setEnabled(true);
            command->trigger();
        }
        main.TreeView1Click();
        main.TreeView1DblClick();
        QVERIFY(!main.entryPagesVisible());
        VERIFY_SCRIPT(script);
        // The five seeded rows are still there: no command added or deleted one.
        QCOMPARE(db.count(QStringLiteral("dictionary")), 5);

        // Once chosen, a node and its row are what the commands use; a rebuild drops the choice.
        tree->setCurrentIndex(node(main, QStringLiteral("MacBook")));
        QCOMPARE(main.assetTree()->selectedNode(), node(main, QStringLiteral("MacBook")));
        QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("listid")), QStringLiteral("PC-0000002"));
        // A refresh builds the tree anew and, unlike a rebuild after saving, does not select
        // anything again.
        main.tbRefreshClick();
        QVERIFY(!main.assetTree()->selectedNode().isValid());
    }
}

void TestAssetTree::commandStatesFollowClickedLevel()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    // The order matters: the digits in the expected strings stand for these actions from left to
    // right, three for each level.
    const QList<QAction*> all = {main.actAddClass, main.actModClass, main.actDelClass,
                                 main.actAddSub,   main.actModSub,   main.actDelSub,
                                 main.actAddAsset, main.actModAsset, main.actDelAsset};
    // Writes one digit per action. "111100000" means the three class commands plus actAddSub,
    // because a subclass is added while its class is selected.
    const auto states = [&] {
        QString s;
        for (QAction* a : all)
            s += a->isEnabled() ? u'1' : u'0';
        return s;
    };
    QCOMPARE(states(), QStringLiteral("111100000")); // as the window was shown
    // The context menu must start with the same nine actions in the same order; whatever follows
    // them is not compared.
    QCOMPARE(main.treeMenu->actions().mid(0, all.size()), all);
    // For the subclass, "000011100" enables actModSub, actDelSub and actAddAsset. The class comes
    // last because its states equal those at start-up; after the loan's all-zero string they prove
    // a real change.
    const struct {
        const char* caption;
        const char* expected;
    } cases[] = {{"笔记本", "000011100"},
                 {"ThinkPad", "000000011"},
                 {"12)A[借:3]", "000000000"},
                 {"电脑设备", "111100000"}};
    for (const auto& c : cases) {
        // A page is opened before each click so that the check below can tell that the click
        // closed it.
        main.showEntryPage(Tfrmmain::AssetPage);
        main.TreeView1->setCurrentIndex(node(main, QString::fromUtf8(c.caption)));
        // setCurrentIndex() does not emit clicked(), so the click handler is called directly.
        main.TreeView1Click();
        QCOMPARE(states(), QLatin1String(c.expected));
        QVERIFY(!main.entryPagesVisible());
    }
}

// A click on a class without a caption must change nothing, so the test first sets up a state that
// an ordinary class click would alter.
void TestAssetTree::classWithEmptyCaptionIgnoresClicks()
{
    TestDatabase db;
    seedCatalogue(db);
    // With PID 0 this is a third top-level node, placed after rows 1 and 5 and therefore at index
    // 2.
    db.exec(QStringLiteral("insert into dictionary (PID, caption) values (0, '')"));
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentIndex(node(main, QStringLiteral("ThinkPad")));
    main.TreeView1Click();
    // Opened after the ThinkPad click, since that click would have closed it.
    main.showEntryPage(Tfrmmain::AssetPage);
    // Picked by position, as there is no caption to look for.
    main.TreeView1->setCurrentIndex(main.TreeView1->model()->index(2, 0));
    main.TreeView1Click();
    // The asset command and the open page are left from the steps before. A class click that took
    // effect would have disabled the one and hidden the other.
    QVERIFY(main.actModAsset->isEnabled());
    QVERIFY(main.entryPagesVisible());
}

void TestAssetTree::deleteRefusedWhileNodeHasChildren_data()
{
    // The refusal text depends on the level of the node: a class has subclasses, a subclass has
    // assets, an asset has loans.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("refusal");
    // Written by another desk after this one's tree was built: the tree does not show it, the delete sees it.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("class") << "电脑设备"
                           << "有资产子项目，不能删除！" << QString();
    QTest::newRow("subclass") << "笔记本"
                              << "有具体资产存有，不能删除！" << QString();
    QTest::newRow("asset on loan") << "ThinkPad"
                                   << "有相关资产借出事宜，不能删除！" << QString();
    // 家具 is row 5 and has no child in the tree, but the new row 6 names it as parent, so the check
    // at deletion has to look in the table.
    QTest::newRow("subclass added meanwhile")
        << "家具"
        << "有资产子项目，不能删除！"
        << "insert into dictionary (ID, PID, caption, autoid) values (6, 5, '椅子', 'JJ')";
    // The new loan's aid is the listid of MacBook, which had no loans when the tree was built.
    QTest::newRow("asset lent meanwhile")
        << "MacBook"
        << "有相关资产借出事宜，不能删除！"
        << "insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) values (16, 'PC-0000002', "
           "'A', 1, 1)";
}

void TestAssetTree::deleteRefusedWhileNodeHasChildren()
{
    QFETCH(QString, caption);
    QFETCH(QString, refusal);
    QFETCH(QString, meanwhile);
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentIndex(node(main, caption));
    // Counted before the other desk's statement runs, so a row it adds to dictionary is included
    // by hand: 5 becomes 6. The statement for isborrow leaves it at 5.
    const int rows =
        db.count(QStringLiteral("dictionary")) + (meanwhile.contains(QLatin1String("dictionary")) ? 1 : 0);
    // Must come after the tree is built and the node selected, otherwise the tree would already
    // show the new child.
    if (!meanwhile.isEmpty())
        db.exec(meanwhile);
    MessageScript script;
    // The question comes first and is answered Yes; the check for children follows, so the refusal
    // is the second message.
    script.expectConfirm(QStringLiteral("             确定删除   '\r\n") + caption +
                             QStringLiteral("'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                         QStringLiteral("重要提示"), Messages::Information, Messages::AnswerYes);
    script.expect(refusal, QStringLiteral("信息提示"), Messages::Warning);
    // No click has set the command states here, so the action is enabled by hand. It serves for
    // all three levels, because the deletion goes by the selected node.
    main.actDelAsset->setEnabled(true);
    main.actDelAsset->trigger();
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary")), rows);
}

// Covers both answers and then the deletion of a class, checking the table as well as the tree.
void TestAssetTree::deleteAsksAndRemovesOnlyOnYes()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    main.TreeView1->setCurrentIndex(node(main, QStringLiteral("MacBook")));
    {
        // A script of its own for the No answer, gone before the one for the later questions is
        // made.
        MessageScript script;
        script.expectConfirm(QStringLiteral("             确定删除   '\r\nMacBook'     "
                                            "吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                             Messages::AnswerNo);
        main.delselect();
        VERIFY_SCRIPT(script);
        QCOMPARE(db.count(QStringLiteral("dictionary")), 5);
    }
    MessageScript script;
    script.expectConfirm(
        QStringLiteral(
            "             确定删除   '\r\nMacBook'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
        Messages::AnswerYes);
    // Run again without selecting anew: answering No left MacBook selected.
    main.delselect();
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("caption='MacBook'")), 0);
    QVERIFY(!node(main, QStringLiteral("MacBook")).isValid());
    // An empty class goes as well; the tree is rebuilt each time.
    main.TreeView1->setCurrentIndex(node(main, QStringLiteral("家具")));
    // The script was verified above and is filled again, so it now waits for this one question.
    script.expectConfirm(
        QStringLiteral(
            "             确定删除   '\r\n家具'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
        Messages::AnswerYes);
    main.delselect();
    VERIFY_SCRIPT(script);
    // Of the two top-level classes, 电脑设备 remains.
    QCOMPARE(main.TreeView1->model()->rowCount(), 1);
}

void TestAssetTree::assetWithOnlyReturnedLoansCanBeDeleted()
{
    TestDatabase db;
    seedCatalogue(db);
    // Turns loans 12 and 13 into returned ones before the tree is built. Record 15, with status 2,
    // is left alone and does not block the deletion either.
    db.exec(QStringLiteral("update isborrow set borrowstatus=0 where borrowstatus=1"));
    Tfrmmain main;
    main.FormShow();
    const QModelIndex asset = node(main, QStringLiteral("ThinkPad"));
    QCOMPARE(childCount(asset), 0);
    main.TreeView1->setCurrentIndex(asset);
    MessageScript script;
    script.expectConfirm(
        QStringLiteral(
            "             确定删除   '\r\nThinkPad'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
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
    // No row has ID 77. As ID 9 is the highest, the build reaches this row after the good ones,
    // which is why both classes are already in place.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (9, 77, '孤儿')"));
    Tfrmmain main;
    MessageScript script;
    // Filled in before show(), because the message appears while the window is being shown.
    script.expect(QStringLiteral("'77' is not a valid parent: catalogue row 9 has no parent row"),
                  QStringLiteral("Brimvale"), Messages::Critical);
    main.show();
    VERIFY_SCRIPT(script);
    // The rows before the damaged one are shown.
    QCOMPARE(main.TreeView1->model()->rowCount(), 2);
}

void TestAssetTree::addCurrentAppendsUnderParentAndSelects()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    Dataset* cursor = db.dm->ADOQuery;
    // The row is in the dataset now but not yet in the tree; addCurrent() makes the node from it.
    appendAsset(cursor, 2, QStringLiteral("Dell"), QStringLiteral("PC-0000003"));
    // True asks for the new node to be selected; with false, as in later tests, it is merely
    // added.
    const QModelIndex added = main.assetTree()->addCurrent(true);
    QCOMPARE(captionOf(added.parent()), QStringLiteral("笔记本"));
    QCOMPARE(main.TreeView1->currentIndex(), added);
    QVERIFY(main.assetTree()->selectedNode().isValid());
    QCOMPARE(node(main, QStringLiteral("Dell")), added);
    // Selecting the node must leave the cursor on the row just added.
    QCOMPARE(cursor->text(QStringLiteral("caption")), QStringLiteral("Dell"));
}

// The database is not seeded, so the tree has no nodes and the window must still open and offer
// actAddClass.
void TestAssetTree::emptyCatalogueGivesEmptyTree()
{
    TestDatabase db;
    Tfrmmain main;
    main.FormShow();
    QCOMPARE(main.TreeView1->model()->rowCount(), 0);
    QVERIFY(main.actAddClass->isEnabled());
    main.delselect(); // nothing selected: nothing asked
}

void TestAssetTree::saveKeepsOpenNodesAndSelectsSavedRow_data()
{
    // The command, box and button columns hold object names, which the test passes to findChild().
    QTest::addColumn<QString>("clicked"); // the node the command is given on
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("box"); // typed into, then the button pressed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("saved"); // the node selected afterwards
    // In all four rows the caption typed is also the caption expected on the selected node,
    // whether a row was changed or added.
    QTest::newRow("modify asset") << "MacBook"
                                  << "actModAsset"
                                  << "modCaption"
                                  << "MacBook Pro"
                                  << "btnModOk"
                                  << "MacBook Pro";
    QTest::newRow("add asset") << "笔记本"
                               << "actAddAsset"
                               << "addCaption"
                               << "Dell"
                               << "btnAddOk"
                               << "Dell";
    QTest::newRow("modify class") << "家具"
                                  << "actModClass"
                                  << "edtClassCaption"
                                  << "办公家具"
                                  << "btnClassMod"
                                  << "办公家具";
    QTest::newRow("add class") << "家具"
                               << "actAddClass"
                               << "edtClassName"
                               << "车辆"
                               << "btnClassAdd"
                               << "车辆";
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
    // Of the four data rows, the class change alone asks for confirmation; modifying an asset and
    // both additions save without a question.
    if (command.startsWith(QLatin1String("actMod")) && command != QLatin1String("actModAsset"))
        script.expect(QStringLiteral("确定更改吗?"), Messages::AnswerYes);
    Tfrmmain main;
    // Takes the window, so it comes after it, and is paired with destroyLongLivedScreens() at the
    // end.
    createLongLivedScreens(&main);
    main.show();
    QTreeView* tree = main.TreeView1;
    tree->setExpanded(node(main, QStringLiteral("电脑设备")), true);
    tree->setExpanded(node(main, QStringLiteral("笔记本")), true);
    // ThinkPad has loans but is left closed. It is checked again after saving, so a rebuild that
    // simply opened everything would fail.
    QVERIFY(!tree->isExpanded(node(main, QStringLiteral("ThinkPad"))));
    const QModelIndex item = node(main, clicked);
    tree->setCurrentIndex(item);
    // Emitted by hand because setCurrentIndex() does not do it. The click enables the commands of
    // that level, and without it trigger() could meet a disabled action.
    emit tree->clicked(item);
    main.findChild<QAction*>(command)->trigger();
    if (command == QLatin1String("actAddAsset"))
        main.findChild<QPushButton*>(QStringLiteral("btnNewId"))->click();
    auto* edit = main.findChild<QLineEdit*>(box);
    // findChild() returns null for an unknown name, so this stops the test before the pointer is
    // used.
    QVERIFY(edit);
    edit->setText(typed);
    main.findChild<QPushButton*>(button)->click();
    VERIFY_SCRIPT(script);

    // Asked for afresh, because saving rebuilds the tree and the index taken before it no longer
    // counts.
    const QModelIndex selected = main.assetTree()->selectedNode();
    QVERIFY(selected.isValid());
    QCOMPARE(captionOf(selected), saved);
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), saved);
    QVERIFY(tree->isExpanded(node(main, QStringLiteral("电脑设备"))));
    QVERIFY(tree->isExpanded(node(main, QStringLiteral("笔记本"))));
    QVERIFY(!tree->isExpanded(node(main, QStringLiteral("ThinkPad"))));
    // The commands are those of the selected level, as after a click on it.
    QCOMPARE(main.actModAsset->isEnabled(), AssetTree::level(selected) == AssetTree::AssetLevel);
    // Together with the check above: a saved asset enables actModAsset, a saved class enables
    // actAddSub, and neither enables the other.
    QCOMPARE(main.actAddSub->isEnabled(), AssetTree::level(selected) == AssetTree::ClassLevel);

    main.findChild<QAction*>(QStringLiteral("tbRefresh"))->trigger();
    QVERIFY(!main.assetTree()->selectedNode().isValid());
    destroyLongLivedScreens();
}

// The loan's 'pc-0000002' must be matched with the catalogue's 'PC-0000002'.
void TestAssetTree::loansFoundWhateverTheLetterCase()
{
    TestDatabase db;
    seedCatalogue(db);
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) values "
                           "(16, 'pc-0000002', '赵六', 1, 1)"));
    Tfrmmain main;
    main.FormShow();
    const QModelIndex macBook = node(main, QStringLiteral("MacBook"));
    QVERIFY(macBook.isValid());
    QCOMPARE(childCount(macBook), 1);
    QCOMPARE(captionOf(childNode(macBook, 0)), QStringLiteral("16)赵六[借:1]"));
    // ThinkPad keeps its two loans, so the extra one went to MacBook alone.
    QCOMPARE(childCount(node(main, QStringLiteral("ThinkPad"))), 2);
}

void TestAssetTree::changedCaptionShows()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    const QModelIndex furniture = node(main, QStringLiteral("家具"));
    QVERIFY(furniture.isValid());
    // Connected after the build, so the signals counted come from setCaption() alone.
    QSignalSpy changed(main.TreeView1->model(), &QAbstractItemModel::dataChanged);
    main.assetTree()->setCaption(furniture, QStringLiteral("办公家具"));
    QCOMPARE(changed.size(), 1);
    // The index taken before the change still works, so the node was altered in place and not
    // replaced.
    QCOMPARE(captionOf(furniture), QStringLiteral("办公家具"));
    QCOMPARE(main.TreeView1->model()->index(1, 0).data().toString(), QStringLiteral("办公家具"));
    QCOMPARE(node(main, QStringLiteral("办公家具")), furniture);
    QVERIFY(!node(main, QStringLiteral("家具")).isValid());
}

// A new row's parent is looked up by ID, and that must also work when nodes did not arrive in ID
// order.
void TestAssetTree::nodesAddedOutOfIdOrderTakeChildren()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.FormShow();
    Dataset* cursor = db.dm->ADOQuery;
    // Posts a row with a given ID and returns its node, leaving the selection alone.
    const auto add = [&](int id, int pid, const QString& caption) {
        cursor->append();
        cursor->setValue(QStringLiteral("ID"), id);
        cursor->setValue(QStringLiteral("PID"), pid);
        cursor->setValue(QStringLiteral("caption"), caption);
        cursor->post();
        return main.assetTree()->addCurrent(false);
    };
    // The top-level IDs now run 1, 5, 50, 40, 45. A search that relied on rising IDs could miss 40
    // or 45. The three indexes are compared further down, so later additions must not shift these
    // nodes.
    const QModelIndex later = add(50, 0, QStringLiteral("五十"));
    const QModelIndex earlier = add(40, 0, QStringLiteral("四十"));
    const QModelIndex between = add(45, 0, QStringLiteral("四十五"));
    QCOMPARE(add(51, 40, QStringLiteral("四十之下")).parent(), earlier);
    QCOMPARE(add(52, 50, QStringLiteral("五十之下")).parent(), later);
    QCOMPARE(add(53, 45, QStringLiteral("四十五之下")).parent(), between);
    // A parent from the seeded rows must still be found after the additions.
    QCOMPARE(add(54, 2, QStringLiteral("Dell")).parent(), node(main, QStringLiteral("笔记本")));
}

// Qt's model checker watches every build, added node, caption change and rebuild. The subclass has an
// asset number with a loan out too: its loan comes before its assets.
void TestAssetTree::modelStaysConsistentThroughChanges()
{
    TestDatabase db;
    seedCatalogue(db);
    // Gives the subclass a number that loan 21 below refers to, so it has a loan and assets as
    // children. Loan 20 is for an asset that does not exist yet.
    db.exec(QStringLiteral("update dictionary set listid='PC-SUB' where ID=2"));
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) values "
                           "(20, 'PC-0000009', '赵六', 1, 1), (21, 'PC-SUB', '钱七', 1, 1)"));
    Tfrmmain main;
    // Attached before show() so that it sees the first build too. In QtTest mode, a breach of the
    // model rules fails the test.
    QAbstractItemModelTester tester(main.TreeView1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    main.show();
    QTreeView* tree = main.TreeView1;
    tree->expandAll();
    Dataset* cursor = db.dm->ADOQuery;
    appendAsset(cursor, 2, QStringLiteral("Dell"), QStringLiteral("PC-0000009"));
    const QModelIndex added = main.assetTree()->addCurrent(false);
    // The subclass holds loan 21 at 0, ThinkPad at 1 and MacBook at 2, so Dell lands at 3.
    QCOMPARE(added.row(), 3);
    QCOMPARE(captionOf(childNode(added.parent(), 0)), QStringLiteral("21)钱七[借:1]"));
    QCOMPARE(childNode(added.parent(), 1), node(main, QStringLiteral("ThinkPad")));
    // Adding a node also brings in its loans: number 20 was waiting for PC-0000009.
    QCOMPARE(childCount(added), 1);
    QCOMPARE(captionOf(childNode(added, 0)), QStringLiteral("20)赵六[借:1]"));
    QCOMPARE(childNode(added, 0).parent(), added);
    QCOMPARE(AssetTree::level(childNode(added, 0)), int(AssetTree::LoanLevel));
    // Changes the node and not the table, so the rebuild below brings the stored caption back.
    main.assetTree()->setCaption(node(main, QStringLiteral("家具")), QStringLiteral("办公家具"));
    // rebuildAfterSave() selects the node of the current row, so the cursor is put on the last
    // record, Dell: index 5 of six.
    QVERIFY(cursor->gotoBookmark(cursor->markAt(cursor->recordCount() - 1)));
    main.assetTree()->rebuildAfterSave();
    // Built again from the file: the stored caption, the added asset in its place, its subclass open.
    QVERIFY(node(main, QStringLiteral("家具")).isValid());
    QCOMPARE(main.assetTree()->selectedNode(), node(main, QStringLiteral("Dell")));
    QVERIFY(tree->isExpanded(node(main, QStringLiteral("笔记本"))));
    // One loan and three assets.
    QCOMPARE(childCount(node(main, QStringLiteral("笔记本"))), 4);
    QCOMPARE(main.assetTree()->nodeOfId(2), node(main, QStringLiteral("笔记本")));
    // An ID without a node gives an invalid index.
    QVERIFY(!main.assetTree()->nodeOfId(99).isValid());
}

// The .moc file is included below because a class with Q_OBJECT is defined in this source file, so
// the code moc generates for it has to be compiled here.
BRIMVALE_TEST_MAIN(TestAssetTree)
#include "test_assettree.moc"
