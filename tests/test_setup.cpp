/*
 * Drives the settings screens (lookup lists, supplier list with its add and edit dialogs, company
 * form) through their widgets and then compares the database with what was typed. A test builds a
 * TestDatabase, lists the message boxes it expects in a MessageScript, queues a handler with
 * inDialog() and then opens the screen. The handler has to be queued first, because it does its
 * work while the open call is still running. A dialog opened from another dialog gets its handler
 * inside the outer one, just before the click that opens it. The supplier tests also need a
 * SupplierDialogs object alive for as long as the list is open.
 */
#include "fixture.h"

#include "settings/corpname.h"
#include "settings/seradd.h"
#include "settings/server.h"
#include "settings/setup.h"
#include "shell/frmmain.h"
#include "widgets/assettree.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeWidget>

namespace {
const QString Hint = QStringLiteral("提示");
const QString DeleteLookup = QStringLiteral("请确定您已经准备删除了，否则取消!!");
const QString DeleteSupplier = QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
const QString NeedCompany = QStringLiteral("公司与类型不能为空!!");
const QString Saved = QStringLiteral("保存完毕!!");

// Looks the button up by object name, so the tests depend on the names set in the dialogs and not
// on captions or positions.
bool enabled(QWidget* d, const char* name)
{
    return child<QPushButton>(d, QLatin1String(name))->isEnabled();
}

QLineEdit* box(QWidget* d, const char* name)
{
    return child<QLineEdit>(d, QLatin1String(name));
}

QComboBox* list(QWidget* d, const char* name)
{
    return child<QComboBox>(d, QLatin1String(name));
}

DataGrid* grid(QWidget* d)
{
    // The lookup screens and the supplier list both name their grid "DBGridEh1", so one helper
    // serves them all.
    return child<DataGrid>(d, QStringLiteral("DBGridEh1"));
}

// A mouse click on a grid row, as the operator selects it.
void clickRow(QWidget* d, int row)
{
    // The row must exist: index() gives an invalid index for a row past the end, and the click
    // would then miss the cells.
    QTableView* view = grid(d)->view();
    // The click is sent to the viewport because an item view takes its mouse events there, and
    // visualRect() answers in viewport coordinates. It lands in column 0.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// Keeps the order of the box, so a comparison checks the sorting as well as the contents.
QStringList items(QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

// Reads the texts as the grid shows them, top to bottom, so one comparison covers filter, order
// and number of rows.
QStringList column(DataGrid* g, int col)
{
    QStringList values;
    for (int row = 0; row < g->rowCount(); ++row)
        values << g->cellText(row, col);
    return values;
}

// name|memo|type of every combounit row in id order.
QStringList lookupRows(TestDatabase& db)
{
    Dataset q(&db.dm->conn);
    q.open(QStringLiteral("select * from combounit order by id"));
    QStringList rows;
    // A memo that was left out of the insert reads back as an empty part: ('仓库', 3) becomes
    // "仓库||3".
    for (q.first(); !q.eof(); q.next())
        rows << q.text("name") + u'|' + q.text("memo") + u'|' + q.text("type");
    return rows;
}

// Every purvey row, each column joined by "|", in insertion order.
QStringList supplierRows(TestDatabase& db)
{
    Dataset q(&db.dm->conn);
    q.open(QStringLiteral("select * from purvey order by rowid"));
    QStringList rows;
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        // The cells follow the column order of the table, and the strings expected by the tests
        // are written in that same order: inc, type, name, sex, duty, tel, handset, fax, email,
        // qq, msn, post, address, memo.
        for (const QString& c : q.columnNames())
            cells << q.text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

// Turns the "kind" number of a test row into the screen's definition. The index must be 0 to 3 and
// is not checked. It is not the type code stored in combounit: index 1 is Rooms with code 3, index
// 3 is JobTitles with code 2.
const LookupKind& lookupKind(int index)
{
    static const LookupKind* kinds[] = {&Lookups::Units, &Lookups::Rooms, &Lookups::Purposes,
                                        &Lookups::JobTitles};
    return *kinds[index];
}

// The long-lived supplier dialogs, as start-up creates them.
struct SupplierDialogs {
    SupplierDialogs()
    {
        // The registry is given the addresses of the two members, so this object has to outlive
        // the supplier list that opens them. The tests compare the dialog they get with these very
        // objects.
        Registry::add(&add);
        Registry::add(&edit);
    }
    TFrmseradd add;
    Tfrmseredit edit;
};

// 乙公司 goes in first but has category b, so insertion order and the order of the list differ: the
// grid shows 甲公司 in row 0 and 乙公司 in row 1.
void seedSuppliers(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into purvey (inc, type, name, tel) values "
                           "('乙公司', 'b', '李四', '222'), ('甲公司', 'a', '张三', '111')"));
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data supplies the
// rows for the slot of the same name without it. The tests build their own database, so none
// relies on what an earlier one stored.
class TestSetup : public QObject {
    Q_OBJECT
private slots:
    void lookupAddAndSave_data();
    void lookupAddAndSave();
    void lookupChangesCurrentRow();
    void lookupDeleteAsksFirst();
    void lookupOtherRowWhileEntering();
    void lookupNewRowCanBeGivenUp_data();
    void lookupNewRowCanBeGivenUp();
    void settingsFeedTheAssetEntry();
    void supplierAddWithNewCategory();
    void supplierTreeFiltersByCategory();
    void supplierEditCancelAndSave();
    void supplierEditOfEmptyListAddsRow();
    void supplierListFitsAddedAndChangedValues();
    void supplierDeleteAsksFirst();
    void supplierEmptyListPrintsAndExports();
    void companyCreatesFirstRowAndCancelKeepsIt();
};

// One row per lookup screen. "kind" is the index for lookupKind(), "code" the number the screen
// must write into combounit.type, and the two differ: storage is kind 1 with code 3. The remaining
// columns are texts compared exactly, inner blanks of the titles included.
void TestSetup::lookupAddAndSave_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("emptyName");
    QTest::newRow("units") << 0 << 1 << "计量单位设置：" << QStringList{"计量单位", "描  述"}
                           << "红字栏提示输入不能为空!!";
    QTest::newRow("storage") << 1 << 3 << "存放位置设置：" << QStringList{"存放单位", "描  述"}
                             << "存放单位不能为空!!";
    QTest::newRow("purposes") << 2 << 4 << "资产用途设置：" << QStringList{"用   途", "描    述"}
                              << "用途不能为空!!";
    QTest::newRow("job titles") << 3 << 2 << "职务设置：" << QStringList{"职   务", "描    述"}
                                << "职务不能为空!!";
}

// Each screen lists only its own type, saves new rows under its code and refuses an empty name.
void TestSetup::lookupAddAndSave()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, group);
    QFETCH(QStringList, titles);
    QFETCH(QString, emptyName);
    TestDatabase db;
    // Stores one value for each type, v1 to v4. The storage screen has code 3 and must therefore
    // list "v3" and nothing else.
    for (int type = 1; type <= 4; ++type)
        db.exec("insert into combounit (name, memo, type) values (?, '', ?)",
                {QStringLiteral("v%1").arg(type), type});
    MessageScript script;
    // Two refusals are expected, one for the empty name and one for the name of blanks.
    script.expect(emptyName, Hint, Messages::Information).expect(emptyName, Hint, Messages::Information);
    // Shows that the handler really ran. A failed check inside the lambda returns from the lambda
    // only, so the test itself goes on after the screen is closed.
    bool ran = false;
    inDialog([&](QDialog* d) {
        ran = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("参数设置："));
        QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(child<QGroupBox>(d, "GroupBox1")->title(), group);
        QCOMPARE(grid(d)->visibleTitles(), titles);
        QCOMPARE(column(grid(d), 0), QStringList{QStringLiteral("v%1").arg(code)});
        // "保存" is enabled from the start because it also works without "增加": it then changes the
        // current row.
        for (const char* b : {"btnAdd", "btnDelete", "btnSave", "btnCancel"})
            QVERIFY2(enabled(d, b), b);

        click(d, "btnAdd");
        // "增加" empties the box, which until now belonged to the row already in the list.
        QVERIFY(box(d, "edtName")->text().isEmpty());
        // "取消" stays, to give the new row up.
        for (const char* b : {"btnSave", "btnCancel"})
            QVERIFY2(enabled(d, b), b);
        for (const char* b : {"btnAdd", "btnDelete"})
            QVERIFY2(!enabled(d, b), b);

        // Empty, then blanks only: refused, the new row stays open with the same buttons.
        click(d, "btnSave");
        box(d, "edtName")->setText(QStringLiteral("  "));
        click(d, "btnSave");
        QVERIFY(enabled(d, "btnSave"));
        QVERIFY(!enabled(d, "btnAdd"));
        // Neither refused save has reached the table: still the four seeded rows.
        QCOMPARE(db.count("combounit"), 4);

        // The blanks around the name and the line break after the memo must be gone when stored:
        // the count after the screen closes looks for exactly "新值" and "说明".
        box(d, "edtName")->setText(QStringLiteral(" 新值 "));
        child<QPlainTextEdit>(d, "memMemo")->setPlainText(QStringLiteral("说明\n"));
        click(d, "btnSave");
        // After a successful save the buttons turn round: "保存" is off and the other three are on.
        QVERIFY(!enabled(d, "btnSave"));
        for (const char* b : {"btnAdd", "btnDelete", "btnCancel"})
            QVERIFY2(enabled(d, b), b);
        QCOMPARE(column(grid(d), 0), (QStringList{QStringLiteral("v%1").arg(code), QStringLiteral("新值")}));
        // With no new row open, "取消" closes the screen; while one is open it would give up that
        // row instead.
        click(d, "btnCancel");
        QVERIFY(!d->isVisible());
    });
    // The checks below count on the handler having finished by the time this call returns.
    openLookupScreen(nullptr, lookupKind(kind));
    QVERIFY(ran);
    QCOMPARE(db.count("combounit", "name=? and memo=? and type=?",
                      {QStringLiteral("新值"), QStringLiteral("说明"), code}),
             1);
    // Four seeded rows plus one: the two refused saves added nothing.
    QCOMPARE(db.count("combounit"), 5);
    VERIFY_SCRIPT(script);
}

// Without "增加", "保存" writes the boxes into the current row.
void TestSetup::lookupChangesCurrentRow()
{
    TestDatabase db;
    db.exec("insert into combounit (name, memo, type) values ('台', 'a', 1), ('个', 'b', 1)");
    MessageScript script;
    inDialog([&](QDialog* d) {
        // Moves off the first row, so that a save into the wrong row would show up in 台.
        clickRow(d, 1);
        QCOMPARE(box(d, "edtName")->text(), QStringLiteral("个"));
        box(d, "edtName")->setText(QStringLiteral("只"));
        click(d, "btnSave");
        QVERIFY(!enabled(d, "btnSave"));
    });
    openLookupScreen(nullptr, Lookups::Units);
    // The second row changes its name and keeps memo "b"; no third row appears, so this was an
    // update and not an insert.
    QCOMPARE(lookupRows(db), (QStringList{"台|a|1", "只|b|1"}));
    VERIFY_SCRIPT(script);
}

void TestSetup::lookupDeleteAsksFirst()
{
    {
        // The block ends the first database and its script before the second pair is created
        // below.
        TestDatabase db;
        // 办公 has type 4, so the Rooms screen does not list it, and it must survive the delete.
        db.exec("insert into combounit (name, type) values ('仓库', 3), ('三楼', 3), ('办公', 4)");
        MessageScript script;
        // The same question comes twice: the first answer is No, the second Yes.
        script.expectConfirm(DeleteLookup, Hint, Messages::Information, Messages::AnswerNo)
            .expectConfirm(DeleteLookup, Hint, Messages::Information, Messages::AnswerYes);
        inDialog([&](QDialog* d) {
            clickRow(d, 1);
            click(d, "btnDelete");
            // After No the grid keeps its two rooms, while the table count of three includes the
            // row of the other type.
            QCOMPARE(grid(d)->rowCount(), 2);
            QCOMPARE(db.count("combounit"), 3);
            click(d, "btnDelete");
            QCOMPARE(column(grid(d), 0), QStringList{QStringLiteral("仓库")});
        });
        openLookupScreen(nullptr, Lookups::Rooms);
        QCOMPARE(lookupRows(db), (QStringList{"仓库||3", "办公||4"}));
        VERIFY_SCRIPT(script);
    }

    // An empty list: Yes reports the error and nothing changes.
    TestDatabase empty;
    MessageScript second;
    // Only the question is scripted. The error box that follows is examined through seen(), so
    // this part does not end with VERIFY_SCRIPT.
    second.expectConfirm(DeleteLookup, Hint, Messages::Information, Messages::AnswerYes);
    inDialog([&](QDialog* d) {
        click(d, "btnDelete");
        // Two boxes have appeared: the question and then the error, which must carry the critical
        // icon. The screen stays open after it.
        QCOMPARE(second.seen().size(), 2);
        QCOMPARE(second.seen().last().icon, Messages::Critical);
        QVERIFY(d->isVisible());
    });
    openLookupScreen(nullptr, Lookups::Rooms);
    QCOMPARE(empty.count("combounit"), 0);
    // Proves that the click was reached; an unchanged empty table alone would also fit a handler
    // that did nothing.
    QVERIFY(!second.seen().isEmpty());
}

// Selecting another row first saves the row being entered or changed, with the same check as "保存";
// a refused save keeps the row and the input where they are.
void TestSetup::lookupOtherRowWhileEntering()
{
    TestDatabase db;
    db.exec(
        "insert into combounit (name, memo, type) values ('经理', '', 2), ('主管', '', 2), ('文员', '', 2)");
    const QString empty = QStringLiteral("职务不能为空!!");
    MessageScript script;
    // One refusal is for the new row with nothing typed, the other for the existing row whose name
    // is cleared at the end.
    script.expect(empty, Hint, Messages::Information).expect(empty, Hint, Messages::Information);
    inDialog([&](QDialog* d) {
        QTableView* view = grid(d)->view();
        click(d, "btnAdd");
        // No grid row stands for the new one, so even the first row is another row. Nothing typed yet:
        // refused, and the grid does not end the new row.
        QVERIFY(!view->currentIndex().isValid());
        clickRow(d, 0);
        // The refused save leaves the dataset in Insert, with no current row in the grid and
        // nothing added to the table.
        QCOMPARE(grid(d)->dataset()->state(), Dataset::Insert);
        QVERIFY(!view->currentIndex().isValid());
        QCOMPARE(db.count("combounit"), 3);

        box(d, "edtName")->setText(QStringLiteral("会计"));
        // The click saves 会计 first and then moves. The new row comes after the others, so index 2
        // still means 文员, and the box shows that name.
        clickRow(d, 2);
        QCOMPARE(db.count("combounit", "name='会计' and type=2"), 1);
        // Back in Browse the buttons are those of a saved row: "增加" on, "保存" off.
        QCOMPARE(grid(d)->dataset()->state(), Dataset::Browse);
        QCOMPARE(view->currentIndex().row(), 2);
        QCOMPARE(box(d, "edtName")->text(), QStringLiteral("文员"));
        QVERIFY(enabled(d, "btnAdd"));
        QVERIFY(!enabled(d, "btnSave"));

        // A changed row is carried along by the move; emptied, it stays with the operator's input.
        box(d, "edtName")->setText(QStringLiteral("出纳"));
        // Leaving the row by keyboard must save just like a click: 文员 is stored as 出纳 and row 1,
        // 主管, becomes current.
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->currentIndex().row(), 1);
        // An emptied name is refused, so the click on row 0 does not move. The box stays empty
        // while the table still holds 主管.
        box(d, "edtName")->clear();
        clickRow(d, 0);
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(box(d, "edtName")->text().isEmpty());
    });
    openLookupScreen(nullptr, Lookups::JobTitles);
    // 经理 was never changed, 主管 kept its name because the empty one was refused, 出纳 replaced 文员,
    // and 会计 is the added row with the highest id.
    QCOMPARE(lookupRows(db), (QStringList{"经理||2", "主管||2", "出纳||2", "会计||2"}));
    VERIFY_SCRIPT(script);
}

// A new row is given up with Escape, "取消" or the window's close box: nothing is written, and the
// buttons are as before "增加".
void TestSetup::lookupNewRowCanBeGivenUp_data()
{
    // The value picks the branch in the test: "escape", "cancel", and anything else closes the
    // window.
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("取消") << "cancel";
    QTest::newRow("close box") << "close";
}

void TestSetup::lookupNewRowCanBeGivenUp()
{
    QFETCH(QString, how);
    TestDatabase db;
    db.exec("insert into combounit (name, memo, type) values ('台', 'a', 1), ('个', 'b', 1)");
    MessageScript script;
    // One refusal only: giving up the row asks nothing and reports nothing, in whichever of the
    // three ways it is done.
    script.expect(QStringLiteral("红字栏提示输入不能为空!!"));
    // The close case leaves the handler early, so this flag carries out whether the window was
    // really gone.
    bool closedByTheWindow = false;
    inDialog([&](QDialog* d) {
        // Starts from the second row, so that landing on the first one afterwards is a real change
        // of position.
        clickRow(d, 1);
        click(d, "btnAdd");
        click(d, "btnSave"); // refused: the empty name keeps the new row open
        // A valid name is in the box when the row is given up, so a way out that saved by mistake
        // would add a third row.
        box(d, "edtName")->setText(QStringLiteral("只"));
        if (how == QLatin1String("escape"))
            QTest::keyClick(box(d, "edtName"), Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            click(d, "btnCancel");
        else
            d->close();
        // Common to the three ways: the dataset has left Insert and the table still has its two
        // rows.
        QCOMPARE(grid(d)->dataset()->state(), Dataset::Browse);
        QCOMPARE(db.count("combounit"), 2);
        // Closing the window ends both the new row and the screen, so the checks on the open
        // screen below apply to Escape and "取消" alone.
        if (how == QLatin1String("close")) {
            closedByTheWindow = !d->isVisible();
            return;
        }
        QVERIFY(d->isVisible());
        // Back on the first row, where "增加" went before appending.
        QCOMPARE(column(grid(d), 0), (QStringList{"台", "个"}));
        QCOMPARE(grid(d)->view()->currentIndex().row(), 0);
        QCOMPARE(box(d, "edtName")->text(), QStringLiteral("台"));
        for (const char* b : {"btnAdd", "btnDelete", "btnCancel"})
            QVERIFY2(enabled(d, b), b);
        QVERIFY(!enabled(d, "btnSave"));
        // Without a new row, Escape closes the screen as before.
        QTest::keyClick(box(d, "edtName"), Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
    openLookupScreen(nullptr, Lookups::Units);
    // For the close case the window must have been hidden by close() itself, and this also shows
    // that the handler got that far.
    QVERIFY(how != QLatin1String("close") || closedByTheWindow);
    QCOMPARE(lookupRows(db), (QStringList{"台|a|1", "个|b|1"}));
    VERIFY_SCRIPT(script);
}

// The menus open the settings screens, and what they save is offered in the asset entry's lists.
void TestSetup::settingsFeedTheAssetEntry()
{
    TestDatabase db;
    // Builds a class with PID 0 and one subclass below it; the subclass carries the autoid and is
    // the node selected further down.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    // The purpose is stored directly, while the room and the supplier come from the screens, so
    // both routes into the entry lists are covered.
    db.exec("insert into combounit (name, type) values ('办公', 4)");
    MessageScript script;
    // One box in all: the supplier dialog reports its save, the lookup screen saves silently.
    script.expect(Saved);
    Tfrmmain main;
    main.show();
    SupplierDialogs dialogs;

    inDialog([&](QDialog* d) {
        QCOMPARE(d->objectName(), QStringLiteral("frmsetup2"));
        click(d, "btnAdd");
        box(d, "edtName")->setText(QStringLiteral("三楼仓库"));
        click(d, "btnSave");
    });
    // The action opens the screen at once, which is why the handler above was queued before the
    // trigger.
    main.findChild<QAction*>(QStringLiteral("mnuRoom"))->trigger();
    inDialog([&](QDialog* d) {
        QCOMPARE(d->objectName(), QStringLiteral("frmserver"));
        // Queued from within the supplier list's handler, so it meets the add dialog and not the
        // list.
        inDialog([&](QDialog* add) {
            box(add, "inc")->setText(QStringLiteral("丙公司"));
            list(add, "type")->setEditText(QStringLiteral("电脑"));
            click(add, "btnSave");
        });
        click(d, "btnAdd");
    });
    main.findChild<QAction*>(QStringLiteral("tbSupplier"))->trigger();
    // A handler still waiting here would mean that one of the expected dialogs did not open.
    QVERIFY(!modalActionsPending());

    const QModelIndex subclass = treeNode(main.TreeView1, QStringLiteral("笔记本"));
    QVERIFY(subclass.isValid());
    main.TreeView1->setCurrentIndex(subclass);
    // Setting the current index does not emit clicked(), so the signal is sent by hand as a real
    // click would do.
    emit main.TreeView1->clicked(subclass);
    main.actAddAsset->trigger();
    // The room was typed on the lookup screen a moment ago, so the entry lists must be filled from
    // the current table contents.
    QCOMPARE(items(main.findChild<QComboBox*>("addRoom")), QStringList{"三楼仓库"});
    QCOMPARE(items(main.findChild<QComboBox*>("addPurpose")), QStringList{"办公"});
    QCOMPARE(items(main.findChild<QComboBox*>("addBuyman")), QStringList{"丙公司"});
    // The supplier is offered in both the addBuyman and the modBuyman list.
    QCOMPARE(items(main.findChild<QComboBox*>("modBuyman")), QStringList{"丙公司"});
    VERIFY_SCRIPT(script);
}

// A new category shows in the list at once and in the tree after "刷新"; the add dialog stays open with
// its lists and remarks kept and its text boxes emptied.
void TestSetup::supplierAddWithNewCategory()
{
    TestDatabase db;
    seedSuppliers(db);
    db.exec("insert into combounit (name, type) values ('经理', 2), ('台', 1), ('主管', 2)");
    MessageScript script;
    // In order: company without category, category without company, then two successful saves, the
    // second with blanks for a company.
    script.expect(NeedCompany, Hint, Messages::Information)
        .expect(NeedCompany, Hint, Messages::Information)
        .expect(Saved, Hint, Messages::Information)
        .expect(Saved, Hint, Messages::Information);
    SupplierDialogs dialogs;
    // Object names of the text boxes. They also serve as the values typed, so a value stored in
    // the wrong column would be noticed.
    const char* texts[] = {"inc", "name", "tel", "fax", "handset", "email", "qq", "msn", "post", "address"};

    inDialog([&](QDialog* d) {
        QTreeWidget* tree = child<QTreeWidget>(d, "TreeView1");
        // A single root, "全部", holds one child per category: here a and b.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("全部"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        QCOMPARE(column(grid(d), 0), (QStringList{"甲公司", "乙公司"}));

        inDialog([&](QDialog* add) {
            QCOMPARE(add, static_cast<QDialog*>(&dialogs.add));
            QCOMPARE(add->windowTitle(), QStringLiteral("供应商信息："));
            // The categories come in the order in which the suppliers were stored, not sorted: 乙公司
            // with b went in first.
            QCOMPARE(items(list(add, "type")), (QStringList{"b", "a"}));
            // The duties are the combounit rows of type 2; 台 has type 1 and must be missing.
            QCOMPARE(items(list(add, "duty")), (QStringList{"经理", "主管"}));
            QVERIFY(list(add, "type")->currentText().isEmpty());

            // The check takes the boxes as typed: either one empty is refused.
            box(add, "inc")->setText(QStringLiteral("丙公司"));
            click(add, "btnSave");
            box(add, "inc")->clear();
            list(add, "type")->setEditText(QStringLiteral("新类"));
            click(add, "btnSave");
            QCOMPARE(db.count("purvey"), 2);

            // The box "tel" gets " tel ", for example, and the stored row must hold "tel" without
            // the blanks.
            for (const char* t : texts)
                box(add, t)->setText(QStringLiteral(" %1 ").arg(QLatin1String(t)));
            // The box keeps this text with its blanks after the save, while the table gets "新类".
            list(add, "type")->setEditText(QStringLiteral(" 新类 "));
            list(add, "sex")->setCurrentIndex(1);
            list(add, "duty")->setEditText(QStringLiteral("经理"));
            child<QPlainTextEdit>(add, "memo")->setPlainText(QStringLiteral("长期合作 "));
            click(add, "btnSave");
            QVERIFY(add->isVisible());
            for (const char* t : texts)
                QVERIFY2(box(add, t)->text().isEmpty(), t);
            QCOMPARE(list(add, "type")->currentText(), QStringLiteral(" 新类 "));
            QCOMPARE(list(add, "sex")->currentText(), QStringLiteral("女"));
            QCOMPARE(list(add, "duty")->currentText(), QStringLiteral("经理"));
            QCOMPARE(child<QPlainTextEdit>(add, "memo")->toPlainText(), QStringLiteral("长期合作 "));

            // Blanks pass the check and are stored empty.
            box(add, "inc")->setText(QStringLiteral("   "));
            click(add, "btnSave");
        });
        click(d, "btnAdd");
        // Two seeded suppliers plus the two saved in the add dialog.
        QCOMPARE(grid(d)->rowCount(), 4);
        QVERIFY(column(grid(d), 1).contains(QStringLiteral("新类")));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        click(d, "btnRefresh");
        // Both new rows have the same category, so the tree gains one node and not two.
        QCOMPARE(tree->topLevelItem(0)->childCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->child(2)->text(0), QStringLiteral("新类"));
        QCOMPARE(grid(d)->rowCount(), 4);
    });
    openSupplierList(nullptr);
    // mid(2) skips the seeded rows. In the second string the eight columns from tel to address are
    // empty, because the first save had cleared their boxes.
    QCOMPARE(supplierRows(db).mid(2),
             (QStringList{"inc|新类|name|女|经理|tel|handset|fax|email|qq|msn|post|address|长期合作",
                          "|新类||女|经理|||||||||长期合作"}));
    VERIFY_SCRIPT(script);
}

void TestSetup::supplierTreeFiltersByCategory()
{
    TestDatabase db;
    seedSuppliers(db);
    // The doubled quote is SQL for the category a'b. Filtering by that node must not break the
    // query.
    db.exec("insert into purvey (inc, type) values ('丁公司', 'a''b'), ('戊公司', 'a')");
    MessageScript script;
    SupplierDialogs dialogs;
    inDialog([&](QDialog* d) {
        QCOMPARE(grid(d)->visibleTitles(),
                 (QStringList{"公司", "类型", "姓名", "性别", "电话", "手机", "电子邮件", "传真", "QQ", "MSN",
                              "邮编", "地址", "备注", "职务"}));
        QTreeWidget* tree = child<QTreeWidget>(d, "TreeView1");
        // The last case returns to the root, so it also checks that the filter is lifted again.
        const struct {
            QString node;
            QStringList companies;
        } cases[] = {{"a", {"甲公司", "戊公司"}},
                     {"a'b", {"丁公司"}},
                     {"全部", {"甲公司", "戊公司", "丁公司", "乙公司"}}};
        for (const auto& c : cases) {
            // The categories hang below the root, so the search has to be recursive. value(0)
            // yields null when nothing matches, which the next line reports with the node's name.
            QTreeWidgetItem* node = tree->findItems(c.node, Qt::MatchExactly | Qt::MatchRecursive).value(0);
            QVERIFY2(node, qPrintable(c.node));
            tree->setCurrentItem(node);
            // setCurrentItem() does not emit itemClicked(), so the signal is sent by hand to start
            // the filter.
            emit tree->itemClicked(node, 0);
            QCOMPARE(column(grid(d), 0), c.companies);
            // Filtering must leave the fourteen visible columns in place.
            QCOMPARE(grid(d)->visibleTitles().size(), 14);
        }
    });
    openSupplierList(nullptr);
    VERIFY_SCRIPT(script);
}

void TestSetup::supplierEditCancelAndSave()
{
    TestDatabase db;
    seedSuppliers(db);
    // Snapshot of the stored rows, to prove later that a cancelled edit has changed no column.
    const QStringList before = supplierRows(db);
    MessageScript script;
    // The cancelled edit shows no box; the second edit gives one refusal and one successful save.
    script.expect(NeedCompany, Hint, Messages::Information).expect(Saved, Hint, Messages::Information);
    SupplierDialogs dialogs;
    inDialog([&](QDialog* d) {
        // A click on a cell opens the edit dialog on that row; cancel keeps the stored row.
        inDialog([&](QDialog* edit) {
            QCOMPARE(edit, static_cast<QDialog*>(&dialogs.edit));
            QCOMPARE(child<QGroupBox>(edit, "GroupBox1")->title(), QStringLiteral("编辑信息："));
            QCOMPARE(box(edit, "inc")->text(), QStringLiteral("乙公司"));
            QCOMPARE(list(edit, "type")->currentText(), QStringLiteral("b"));
            // Opening the edit dialog fills the category list as well, in stored order, and
            // selects the row's own category.
            QCOMPARE(items(list(edit, "type")), (QStringList{"b", "a"}));
            box(edit, "inc")->setText(QStringLiteral("改名公司"));
            click(edit, "btnCancel");
        });
        // Row 1 is 乙公司, although it was stored first, since the list puts category a before b.
        clickRow(d, 1);
        QCOMPARE(supplierRows(db), before);
        // The name typed before the cancel must not linger in the grid either.
        QCOMPARE(grid(d)->cellText(1, 0), QStringLiteral("乙公司"));

        inDialog([&](QDialog* edit) {
            // The same dialog object is opened again and must show the stored name, not 改名公司 from
            // the cancelled round.
            QCOMPARE(box(edit, "inc")->text(), QStringLiteral("乙公司"));
            box(edit, "inc")->clear();
            click(edit, "btnSave");
            QVERIFY(edit->isVisible());
            box(edit, "inc")->setText(QStringLiteral(" 乙公司新 "));
            box(edit, "tel")->setText(QStringLiteral("333"));
            click(edit, "btnSave");
            // A successful save closes the edit dialog, whereas the add dialog stays open for the
            // next supplier.
            QVERIFY(!edit->isVisible());
        });
        click(d, "btnEdit");
        QCOMPARE(grid(d)->cellText(1, 0), QStringLiteral("乙公司新"));
    });
    openSupplierList(nullptr);
    // Only the company and the telephone were edited, so the category b and the name 李四 must have
    // been written back unchanged.
    QCOMPARE(db.count("purvey", "inc='乙公司新' and type='b' and name='李四' and tel='333'"), 1);
    QCOMPARE(db.count("purvey", "inc='甲公司' and tel='111'"), 1);
    QCOMPARE(db.count("purvey"), 2);
    VERIFY_SCRIPT(script);
}

void TestSetup::supplierEditOfEmptyListAddsRow()
{
    TestDatabase db;
    MessageScript script;
    script.expect(Saved);
    SupplierDialogs dialogs;
    inDialog([&](QDialog* d) {
        // With no row to edit, the dialog opens with empty boxes and its save inserts a supplier.
        inDialog([&](QDialog* edit) {
            QVERIFY(box(edit, "inc")->text().isEmpty());
            box(edit, "inc")->setText(QStringLiteral("首家"));
            list(edit, "type")->setEditText(QStringLiteral("办公"));
            click(edit, "btnSave");
        });
        click(d, "btnEdit");
        QCOMPARE(column(grid(d), 0), QStringList{QStringLiteral("首家")});
    });
    openSupplierList(nullptr);
    QCOMPARE(db.count("purvey", "inc='首家' and type='办公'"), 1);
    VERIFY_SCRIPT(script);
}

// A single click no longer deletes: the delete button asks first.
// The list's columns are fitted when it opens; a supplier added or changed from it must not be shown cut off.
void TestSetup::supplierListFitsAddedAndChangedValues()
{
    TestDatabase db;
    MessageScript script;
    script.expect(Saved, Hint, Messages::Information).expect(Saved, Hint, Messages::Information);
    SupplierDialogs dialogs;
    // The list is opened empty, so no column has been fitted to a value yet. These texts are long
    // enough to be cut off unless the columns are fitted again after a save.
    const QString company = QStringLiteral("北京远大办公设备有限公司");
    const QString address = QStringLiteral("上海市浦东新区世纪大道一百号二十层");
    // Whole as the grid draws its cells, padding included: no "…".
    const auto fits = [](DataGrid* g, int col) {
        const QTableView* view = g->view();
        const QModelIndex cell = view->model()->index(0, col);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.features |= QStyleOptionViewItem::HasDisplay;
        // Asks the cell's own delegate for the width it needs with the view's font, then compares
        // that with the actual column width.
        const int needed = view->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
        if (g->columnWidth(col) >= needed)
            return true;
        // QVERIFY would show no more than the failed expression, so the two widths are written to
        // the log here.
        qWarning("column %d: %d < %d", col, g->columnWidth(col), needed);
        return false;
    };
    inDialog([&](QDialog* d) {
        QCOMPARE(grid(d)->rowCount(), 0);
        inDialog([&](QDialog* add) {
            box(add, "inc")->setText(company);
            list(add, "type")->setEditText(QStringLiteral("办公"));
            click(add, "btnSave");
            // Behind the add dialog, which stays open for the next supplier.
            QCOMPARE(grid(d)->cellText(0, 0), company);
            QVERIFY(fits(grid(d), 0));
        });
        click(d, "btnAdd");
        // Checked once more after the add dialog has gone, in case returning to the list resets
        // rows or widths.
        QCOMPARE(grid(d)->cellText(0, 0), company);
        QVERIFY(fits(grid(d), 0));

        inDialog([&](QDialog* edit) {
            box(edit, "address")->setText(address);
            click(edit, "btnSave");
        });
        clickRow(d, 0);
        // Column 11 counts from zero in the list's titles: 公司 is 0, 邮编 is 10 and 地址 is 11.
        QCOMPARE(grid(d)->cellText(0, 11), address);
        QVERIFY(fits(grid(d), 11));
    });
    openSupplierList(nullptr);
    VERIFY_SCRIPT(script);
}

void TestSetup::supplierDeleteAsksFirst()
{
    TestDatabase db;
    seedSuppliers(db);
    MessageScript script;
    script
        .expectConfirm(DeleteSupplier, QStringLiteral("重要提示"), Messages::Information, Messages::AnswerNo)
        .expectConfirm(DeleteSupplier, QStringLiteral("重要提示"), Messages::Information,
                       Messages::AnswerYes);
    SupplierDialogs dialogs;
    inDialog([&](QDialog* d) {
        QCOMPARE(child<QPushButton>(d, "btnDelete")->toolTip(), QStringLiteral("删除"));
        // Moves the dataset without a click, since clicking a row would open the edit dialog.
        // Record 1 counts from zero: it is 乙公司, and 甲公司 is what remains after the delete.
        grid(d)->dataset()->setRecNo(1);
        click(d, "btnDelete");
        // The No answer has kept both suppliers; the second click on the same row is answered with
        // Yes.
        QCOMPARE(db.count("purvey"), 2);
        click(d, "btnDelete");
        QCOMPARE(column(grid(d), 0), QStringList{QStringLiteral("甲公司")});
    });
    openSupplierList(nullptr);
    QCOMPARE(db.count("purvey"), 1);
    QCOMPARE(db.count("purvey", "inc='甲公司'"), 1);
    VERIFY_SCRIPT(script);
}

// The supplier list has no no-data guard: an empty list opens the preview and exports its titles.
void TestSetup::supplierEmptyListPrintsAndExports()
{
    TestDatabase db;
    MessageScript script;
    SupplierDialogs dialogs;
    // The name is given without an extension, and the file is read back with ".xls", which the
    // export has to add.
    const QString path = db.folder() + QStringLiteral("/suppliers");
    bool previewed = false;
    inDialog([&](QDialog* d) {
        // The cast tells a real print preview from some other dialog that might open here.
        inDialog(
            [&](QDialog* preview) { previewed = qobject_cast<QPrintPreviewDialog*>(preview) != nullptr; });
        click(d, "btnReport");
        // The file name must be waiting before the click, because the export asks for it at once.
        queueFileName(path);
        click(d, "btnExport");
    });
    openSupplierList(nullptr);
    QVERIFY(previewed);
    const QJsonArray rows = readXlsRows(path + QStringLiteral(".xls"));
    QVERIFY(!rows.isEmpty());
    QStringList titles;
    // Row 0 holds the titles. A cell is itself an array, with its text at index 1.
    for (const QJsonValue& cell : rows.at(0).toArray())
        titles << cell.toArray().at(1).toString();
    QCOMPARE(titles, (QStringList{"公司", "类型", "姓名", "性别", "电话", "手机", "电子邮件", "传真", "QQ",
                                  "MSN", "邮编", "地址", "备注", "职务"}));
    VERIFY_SCRIPT(script);
}

void TestSetup::companyCreatesFirstRowAndCancelKeepsIt()
{
    TestDatabase db;
    MessageScript script;
    inDialog([&](QDialog* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("公司："));
        // The company name takes 50 characters as typed (the other boxes the same: the text limit test).
        QTest::keyClicks(box(d, "Unit"), QString(60, u'x'));
        QCOMPARE(box(d, "Unit")->text().size(), 50);
        // Five characters plus 45 make exactly 50, so nothing is cut off here. Trimming the outer
        // blanks leaves 49, and the blank between 本公司 and the x's stays.
        box(d, "Unit")->setText(QStringLiteral(" 本公司 ") + QString(45, u'x'));
        box(d, "Tel")->setText(QStringLiteral("123"));
        click(d, "btnOk");
        QVERIFY(!d->isVisible());
    });
    openCompanyScreen(nullptr);
    // The table was empty, so the first "确定" has to create the row.
    QCOMPARE(db.count("corpname"), 1);
    const QString unit = db.scalar("select Unit from corpname").toString();
    QCOMPARE(unit, QStringLiteral("本公司 ") + QString(45, u'x'));
    // A box left empty must give NULL and not an empty text.
    QVERIFY(db.scalar("select QQ from corpname").isNull());

    // Values the form would not write itself, a number in QQ and blanks around Post, so that a
    // later save which rewrites untouched columns is noticed.
    db.exec("update corpname set QQ=7, Post=' 1000 '");
    inDialog([&](QDialog* d) {
        QCOMPARE(box(d, "Unit")->text(), unit);
        box(d, "Address")->setText(QStringLiteral("新地址"));
        click(d, "btnCancel");
    });
    openCompanyScreen(nullptr);
    // The address typed before "取消" was dropped; the row created earlier remains.
    QVERIFY(db.scalar("select Address from corpname").isNull());

    // Unchanged boxes leave their columns as stored; the edited one is written trimmed.
    inDialog([&](QDialog* d) {
        QCOMPARE(box(d, "Post")->text(), QStringLiteral(" 1000 "));
        click(d, "btnOk");
    });
    openCompanyScreen(nullptr);
    // Edits a single box, to check that the trimmed value is written beside columns which stay as
    // they are.
    inDialog([&](QDialog* d) {
        box(d, "Email")->setText(QStringLiteral(" a@b.cn "));
        click(d, "btnOk");
    });
    openCompanyScreen(nullptr);
    QCOMPARE(db.count("corpname"), 1);
    // Four visits have left one row. Post keeps its blanks because its box was not edited, while
    // the edited Email lost them.
    QCOMPARE(db.count("corpname",
                      "Unit=? and Tel='123' and Post=' 1000 ' and QQ=7 and Email='a@b.cn' and "
                      "Address is null",
                      {unit}),
             1);
    VERIFY_SCRIPT(script);
}

// The test class is declared in this .cpp file, so the code that moc generates for it has to be
// included after the class.
BRIMVALE_TEST_MAIN(TestSetup)
#include "test_setup.moc"
