/*
 * Drives the personnel part of the main window the way an operator would: the tree of departments
 * and employees, the dialogs that add, edit and delete them, and the employee status screen. Most
 * tests make a Personnel over a fresh database, seed it, fill the tree, select a node and trigger
 * a command, then compare tables, counters and tree texts. A modal dialog blocks the command that
 * opens it, so what is to happen inside it must be queued beforehand. Expected messages are
 * likewise scripted before the command and verified after it.
 */
#include "fixture.h"

#include "personnel/addman.h"
#include "personnel/branch.h"
#include "personnel/cgaddman.h"
#include "personnel/emptree.h"
#include "personnel/stausemployee.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"
#include "widgets/registry.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

// QtTest runs the private slots one by one; a slot ending in _data only supplies the rows for the
// slot of the same name. The Registry and the message responder outlive a single test, so whatever
// a test puts there has to be taken back before the next one starts.
class TestPersonnel : public QObject {
    Q_OBJECT
private slots:
    void treeOrderAndTexts();
    void nodeempidReadsDigitsBeforeFirstBracket_data();
    void nodeempidReadsDigitsBeforeFirstBracket();
    void commandStatesFollowClickedLevel();
    void commandsIgnoreCurrentNodeThatNobodySelected();
    void rightClickKeepsSelectionAndDoubleClickEditsEmployee();
    void nodeUnderMouseIsHighlighted();
    void refreshRebuildsWhilePersonnelTabIsCurrent();

    void departmentAddTakesCounterValue();
    void departmentAddRefusals();
    void departmentAddFailureLeavesCounter();
    void departmentRenameActsOnSelectedNumber();
    void departmentDeleteRules();
    void departmentListKeepsHighlightedRowOnCancel();

    void employeeAddStoresEveryFieldAndPhoto();
    void employeeAddRefusesWithoutWriting();
    void employeeAddFailureLeavesCounter();
    void employeeAddKeyFilter();
    void saveKeepsOpenNodesAndSelectsSavedNode_data();
    void saveKeepsOpenNodesAndSelectsSavedNode();
    void employeeEditKeepsOrMovesDepartmentAndEmptyDates();
    void employeeEditRefusals();
    void photoThatIsNoBitmapKeepsOldPicture();
    void employeeDeleteBlockedOnlyByLoanOut();
    void departmentDeleteSeesAnEmployeeAnotherDeskAddedMeanwhile();
    void employeeDeleteSeesALoanAnotherDeskMadeWhileAsked();

    void statusScreenListsActiveFirstAndFollowsRow();
    void statusSaveAndDeleteRules();
    void statusOpensFromMenuAndToolbar();
    void statusTypedTextCountsTrimmed();
};

namespace {
const QString Info = QStringLiteral("信息提示");
const QString Important = QStringLiteral("重要提示");
const QString Notice = QStringLiteral("提示");

// The main window with the long-lived screens, over a fresh database.
struct Personnel {
    // The database is declared before the window, so it is made first and destroyed last; the
    // window can reach it for its whole life.
    TestDatabase db;
    Tfrmmain main;
    // The registered screens come into being here, after both members exist. Before that,
    // commands() and the lookups of Tfrmbranch have nothing to find.
    Personnel() { createLongLivedScreens(&main); }
    // The body of a destructor runs before the members go, so the long-lived screens are destroyed
    // while the window and the database they work with still exist.
    ~Personnel() { destroyLongLivedScreens(); }
    QTreeView* tree() const { return main.TreeView2; }
    PersonnelTree* commands() const { return Registry::find<PersonnelTree>(); }
    void build() { commands()->build(); }
    // The main window shown with "员工管理" current, as the operator sees the personnel tree.
    bool showTree()
    {
        // FormShow() fills the tree, and the window must then really be on the screen:
        // visualRect(), mouse events and grabbed images depend on a laid-out, exposed view. The
        // caller has to check the result, as waiting for the exposure can time out.
        main.FormShow();
        main.navTabs->setCurrentIndex(1);
        main.show();
        return QTest::qWaitForWindowExposed(&main);
    }
    QModelIndex node(const QString& text) const { return treeNode(tree(), text); }
    // The top node in that row.
    QModelIndex top(int row) const { return tree()->model()->index(row, 0); }
    // As a click selects: the node current, the tree told of the click.
    void select(const QModelIndex& node) const
    {
        // A failed QVERIFY leaves only this helper; the test is marked as failed but its next
        // lines still run.
        QVERIFY(node.isValid());
        tree()->setCurrentIndex(node);
        // setCurrentIndex() moves the current node and the selection but does not emit clicked(),
        // so the signal is sent by hand for whatever listens to it.
        emit tree()->clicked(node);
    }
    // The display texts in the order of the tree, so comparing the list checks order and
    // completeness at once. A node without children gives an empty list.
    QStringList children(const QModelIndex& parent) const
    {
        QStringList texts;
        for (int i = 0; i < childCount(parent); ++i)
            texts << childNode(parent, i).data().toString();
        return texts;
    }
    QStringList topLevel() const
    {
        QStringList texts;
        for (int i = 0; i < tree()->model()->rowCount(); ++i)
            texts << top(i).data().toString();
        return texts;
    }
    qint64 counter(const char* column)
    {
        // The column name is put into the text because SQL can't take an identifier as a bound
        // value. Only fixed names from this code are passed in.
        return db.scalar(QStringLiteral("select %1 from endid").arg(QLatin1String(column))).toLongLong();
    }
};

// Departments 1 行政部, 2 and 3 both 技术部, 4 空部门; employees inserted in id order.
void seed(TestDatabase& db)
{
    db.exec(QStringLiteral(
        "insert into bra (branch, name) values (1, '行政部'), (2, '技术部'), (3, '技术部'), (4, '空部门')"));
    // The odd rows are deliberate test cases: 李)四 has a bracket inside the name, 赵六 has status 0
    // and so counts as departed, and 周八 belongs to department 99, which does not exist.
    db.exec(QStringLiteral("insert into employee (id, gid, name, status, branch) values "
                           "(1, 'G1', '张三', 1, 1), (2, 'G2', '李)四', 1, 1), (3, 'G3', '王五', 1, 2), "
                           "(4, 'G4', '赵六', 0, 1), (5, 'G5', '孙七', 1, 3), (6, 'G6', '周八', 1, 99)"));
    // The two counters count differently. The one for departments holds the next number to give
    // out: with 5, a new department becomes 5 and the counter 6. The one for employees holds the
    // last number given: with 41, a new employee becomes 42 and the counter 42.
    db.exec(QStringLiteral("update endid set branch=5, employee=6"));
}

QByteArray bmpBytes(const QColor& color, int width = 8, int height = 6)
{
    // The encoded bytes are both written to files and compared with what comes back, so the photo
    // tests can ask for equality byte for byte and not merely for a similar picture.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return encodeBmp(image);
}

QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    // The file is closed, and with that flushed, when the QFile goes out of scope, so the content
    // is complete by the time the caller hands the path to a dialog.
    const QString path = folder + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Records every message and answers Yes/OK; for errors whose engine text is not ours to fix.
struct MessageLog {
    QVector<Messages::Message> seen;
    MessageLog()
    {
        Messages::setResponder([this](const Messages::Message& m) {
            seen.append(m);
            // A message with only an OK button is acknowledged; one with more buttons is answered
            // with Yes, so a command under test goes on past its questions.
            return m.buttons != Messages::Ok ? Messages::AnswerYes : Messages::AnswerOk;
        });
    }
    // The responder has captured this object, so it must be taken out before the object is gone; a
    // later message would otherwise call into a dead log.
    ~MessageLog() { Messages::setResponder(nullptr); }
};

// Whether running the command opened a modal dialog (which is closed at once).
bool opensDialog(const std::function<void()>& command)
{
    // The dialog has to be handled by a queued action, since command() does not return while it is
    // open. If no dialog comes, the action would stay queued, hit the next dialog of the test and
    // write to a variable that no longer exists; discardModalActions() prevents this.
    bool opened = false;
    queueModalAction([&opened](QDialog* d) {
        opened = true;
        d->reject();
    });
    command();
    discardModalActions();
    return opened;
}

void pressOk(QDialog* d)
{
    child<QPushButton>(d, "bitbtnok")->click();
}

// Picks the department of the given row in the department list through the add or edit dialog's "...".
void pickDepartment(QDialog* d, int row)
{
    // Queued before the click, because the click returns only once the list is closed again. The
    // row counts from 0 in the order of the list: with the seeded departments, row 1 is number 2
    // and row 3 is number 4.
    queueModalAction([row](QDialog* list) {
        Registry::find<Tfrmbranch>()->departments()->setRecNo(row);
        child<QPushButton>(list, "bitbtnok")->click();
    });
    child<QPushButton>(d, "spbtnbranch")->click();
}
} // namespace

void TestPersonnel::treeOrderAndTexts()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    // Departments come in the order of their numbers and the node for departed employees comes
    // last. Equal names are not merged: both 技术部 have a node of their own.
    QCOMPARE(p.topLevel(), (QStringList{"行政部", "技术部", "技术部", "空部门", "离职员工"}));
    QTreeView* tree = p.tree();
    // Children in the reverse of the order read; a departed employee only under "离职员工"; an
    // employee of no department nowhere.
    QCOMPARE(p.children(p.top(0)), (QStringList{"2)李)四", "1)张三"}));
    // 王五 and 孙七 belong to departments of the same name, numbers 2 and 3. Each appearing under the
    // right node shows that employees are assigned by number and not by name.
    QCOMPARE(p.children(p.top(1)), QStringList{"3)王五"});
    QCOMPARE(p.children(p.top(2)), QStringList{"5)孙七"});
    QCOMPARE(p.children(p.top(3)), QStringList{});
    QCOMPARE(p.children(p.top(4)), QStringList{"4)赵六"});
    QVERIFY(!p.node(QStringLiteral("6)周八")).isValid());
    // Two departments of one name keep their own numbers.
    QCOMPARE(p.top(1).data(BranchRole).toInt(), 2);
    QCOMPARE(p.top(2).data(BranchRole).toInt(), 3);
    // The departed node is no department and carries no number. An invalid value here is what
    // tells it apart from a real department in the same level of the tree.
    QVERIFY(!p.top(4).data(BranchRole).isValid());
    // Nothing expanded, nothing selected.
    for (int i = 0; i < tree->model()->rowCount(); ++i)
        QVERIFY(!tree->isExpanded(p.top(i)));
    QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());

    // An empty department table leaves only the departed node, filled.
    p.db.exec(QStringLiteral("delete from bra"));
    p.build();
    QCOMPARE(p.topLevel(), QStringList{"离职员工"});
    QCOMPARE(p.children(p.top(0)), QStringList{"4)赵六"});

    // A department whose number is no department number ends the build with the general error box; the tree
    // keeps what was built. (Past the range of numbers rather than a text: the server takes only numbers.)
    p.db.exec(QStringLiteral("insert into bra (branch, name) values (1, '行政部'), (99999999999, '坏部门')"));
    MessageLog log;
    QAction* refresh = p.main.findChild<QAction*>(QStringLiteral("tbRefresh"));
    // A refresh on another tab must not even try to build the tree, or the broken row would
    // already raise its message here and the count of one below would be wrong.
    refresh->trigger(); // the asset tab is current: the personnel tree stays as it was
    QCOMPARE(p.topLevel(), QStringList{"离职员工"});
    p.main.navTabs->setCurrentIndex(1);
    refresh->trigger();
    QCOMPARE(log.seen.size(), 1);
    QCOMPARE(log.seen[0].icon, Messages::Critical);
    // Department 1 was read first and is kept. The next number, 99999999999, is beyond 2147483647,
    // the largest 32-bit integer, and ends the build before the node for departed employees is
    // added.
    QCOMPARE(p.topLevel(), QStringList{"行政部"});
    // A build that stops half way must still switch the painting of the view back on; otherwise
    // the tree would look frozen from then on.
    QVERIFY(tree->updatesEnabled());
}

void TestPersonnel::nodeempidReadsDigitsBeforeFirstBracket_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    // The id is what stands before the first bracket, so "7)A)B" gives 7 and the second bracket
    // belongs to the name. A result of 0 stands for no employee: that covers a department, an
    // empty text and a prefix that is no number.
    QTest::newRow("employee") << "12)张三" << 12;
    QTest::newRow("bracket in name") << "7)A)B" << 7;
    QTest::newRow("blanks around") << "  42)李四 " << 42;
    QTest::newRow("department") << "行政部" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no number") << "x)y" << 0;
}

void TestPersonnel::nodeempidReadsDigitsBeforeFirstBracket()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    // A bare model with one item is enough, because the result depends only on the text of the
    // selected node. No database or main window is involved.
    QStandardItemModel model;
    model.appendRow(new QStandardItem(text));
    QTreeView tree;
    tree.setModel(&model);
    QCOMPARE(nodeempid(&tree), 0); // nothing selected
    tree.setCurrentIndex(model.index(0, 0));
    QCOMPARE(nodeempid(&tree), id);
}

void TestPersonnel::commandStatesFollowClickedLevel()
{
    Personnel p;
    seed(p.db);
    // A department with an empty name, so that one of the cases below can click a node whose text
    // is empty.
    p.db.exec(QStringLiteral("insert into bra (branch, name) values (9, '')"));
    p.main.FormShow();
    PersonnelTree* c = p.commands();
    const QList<QAction*> all = {c->N_braadd, c->N_bracg, c->N_bradel, c->N_empadd, c->N_empcg, c->N_empdel};
    // One digit per command in the order of the list: add, rename and delete department, then add,
    // edit and delete employee. "000011" thus allows only editing and deleting an employee, and
    // "111100" all department commands plus adding an employee.
    const auto states = [&] {
        QString s;
        for (QAction* a : all)
            s += a->isEnabled() ? u'1' : u'0';
        return s;
    };
    QCOMPARE(states(), QStringLiteral("111111"));
    QStringList menu;
    for (QAction* a : c->menu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(menu, (QStringList{"部门增加", "部门修改", "部门删除", "-", "员工增加", "员工修改", "员工删除",
                                "-", "导入员工"}));
    const struct {
        const char* node;
        const char* expected;
    } cases[] = {{"1)张三", "000011"},
                 {"行政部", "111100"},
                 {"4)赵六", "000011"},
                 {"离职员工", "111100"},
                 {"", "111100"} /* an empty department name changes nothing */,
                 {"3)王五", "000011"}};
    // The cases share one tree, so each starts from the states the previous one left. The last one
    // ends on an employee with "000011", which the rebuild afterwards has to keep.
    for (const auto& k : cases) {
        p.select(p.node(QString::fromUtf8(k.node)));
        c->TreeView2Click();
        QCOMPARE(states(), QLatin1String(k.expected));
    }
    // A rebuild keeps the states.
    p.build();
    QCOMPARE(states(), QStringLiteral("000011"));
}

void TestPersonnel::commandsIgnoreCurrentNodeThatNobodySelected()
{
    Personnel p;
    seed(p.db);
    // Removes 张三 and 李)四, which leaves the first department without active employees. Were the
    // merely current node taken for a selected one, the delete command would now find nothing in
    // its way and ask its question, which the empty script would report.
    p.db.exec(QStringLiteral("delete from employee where branch=1 and status=1"));
    p.main.FormShow();
    p.main.navTabs->setCurrentIndex(1);
    p.main.show();
    QTreeView* tree = p.tree();
    // What the focus does after a rebuild: the first node becomes current without being selected.
    tree->setFocus();
    // NoUpdate moves the current node without touching the selection. The two checks after it
    // confirm that this state was reached: there is a current node, but nothing is selected.
    tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QVERIFY(tree->currentIndex().isValid());
    QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
    MessageScript script; // any message fails the test
    PersonnelTree* c = p.commands();
    for (QAction* a : {c->N_braadd, c->N_bracg, c->N_bradel, c->N_empadd, c->N_empcg, c->N_empdel})
        QVERIFY2(!opensDialog([a] { a->trigger(); }), qPrintable(a->text()));
    // The double click reaches its handler directly, so the check does not depend on where a mouse
    // event would land.
    QVERIFY(!opensDialog([c] { c->TreeView2DblClick(); }));
    VERIFY_SCRIPT(script);
    QCOMPARE(p.db.count(QStringLiteral("bra")), 4);
    // Four of the six seeded employees are left after the delete at the start; the commands
    // themselves must not have changed either table.
    QCOMPARE(p.db.count(QStringLiteral("employee")), 4);
    p.main.hide();
}

void TestPersonnel::rightClickKeepsSelectionAndDoubleClickEditsEmployee()
{
    Personnel p;
    seed(p.db);
    QVERIFY(p.showTree());
    QTreeView* tree = p.tree();
    // Employees need a rectangle on the screen to be clicked, and visualRect() is empty for a node
    // inside a closed parent.
    tree->expandAll();
    const QModelIndex chosen = p.node(QStringLiteral("1)张三"));
    const QModelIndex other = p.node(QStringLiteral("3)王五"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(chosen).center());
    QCOMPARE(selectedNode(tree), chosen);
    // The press of the right button opens the menu but must leave the selection where it was, so
    // the menu's commands act on 张三 and not on the node under the mouse. The menu is hidden
    // afterwards so that it does not take the next mouse events.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualRect(other).center());
    QCOMPARE(selectedNode(tree), chosen);
    QVERIFY(p.commands()->menu()->isVisible());
    p.commands()->menu()->hide();
    // A left click on the blank area below the nodes selects nothing, so the last selected node stays;
    // a double click there edits it as a double click on it does.
    const QPoint blank(tree->viewport()->width() / 2, tree->viewport()->height() - 5);
    // Makes sure the point near the lower edge really lies below the last node. If the tree filled
    // the viewport, the following clicks would hit a node and test something else.
    QVERIFY(!tree->indexAt(blank).isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(selectedNode(tree), chosen);
    QString blankOpened;
    inDialog([](QDialog*) {}, &blankOpened);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(blankOpened, QStringLiteral("frmcgaddman"));

    QString opened;
    QString shownName;
    // The name shown in the dialog proves that it was opened for the employee double-clicked, and
    // not just that some edit dialog came up.
    inDialog([&](QDialog* d) { shownName = child<QLineEdit>(d, "name")->text(); }, &opened);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(chosen).center());
    QCOMPARE(opened, QStringLiteral("frmcgaddman"));
    QCOMPARE(shownName, QStringLiteral("张三"));
    // On a department a double click opens nothing.
    const QPoint department = tree->visualRect(p.node(QStringLiteral("空部门"))).center();
    QVERIFY(!opensDialog([&] { QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, department); }));
    // The department double-clicked is selected although no dialog opened: the selection follows
    // the mouse even where the command has nothing to do.
    QCOMPARE(selectedNode(tree), p.node(QStringLiteral("空部门")));
    p.main.hide();
}

void TestPersonnel::nodeUnderMouseIsHighlighted()
{
    Personnel p;
    seed(p.db);
    QVERIFY(p.showTree());
    QTreeView* tree = p.tree();
    const QRect row = tree->visualRect(p.node(QStringLiteral("行政部")));
    // Only the rectangle of this one row is grabbed, so changes elsewhere in the tree can't
    // influence the comparison.
    const auto look = [&] { return tree->viewport()->grab(row).toImage(); };
    // The hover events the platform sends as the mouse moves over the viewport.
    QPoint last(-1, -1);
    // The event goes straight to the viewport, so the position of the real mouse pointer plays no
    // part. The previous position is remembered because a hover event carries the old one along
    // with the new.
    const auto hover = [&](const QPoint& pos) {
        QWidget* v = tree->viewport();
        QHoverEvent event(QEvent::HoverMove, pos, v->mapToGlobal(pos), last);
        QApplication::sendEvent(v, &event);
        last = pos;
    };
    // A point near the lower edge of the viewport, away from the row. The plain picture is taken
    // with the mouse there, and moving back to it must give exactly the same picture, so no
    // highlight is left behind.
    const QPoint beside(row.right() + 5, tree->viewport()->height() - 5);
    hover(beside);
    const QImage plain = look();
    hover(row.center());
    QVERIFY(look() != plain);
    hover(beside);
    QCOMPARE(look(), plain);
    p.main.hide();
}

void TestPersonnel::refreshRebuildsWhilePersonnelTabIsCurrent()
{
    Personnel p;
    p.main.FormShow();
    // Without any department the tree still has its one fixed node. The data is seeded only after
    // this, so the next check can succeed only if the refresh read the tables again.
    QCOMPARE(p.topLevel(), QStringList{"离职员工"});
    seed(p.db);
    p.main.navTabs->setCurrentIndex(1);
    p.main.tbRefreshClick();
    // The four seeded departments and the node for departed employees.
    QCOMPARE(p.topLevel().size(), 5);
    QVERIFY(p.tree()->selectionModel()->selectedIndexes().isEmpty());
}

void TestPersonnel::departmentAddTakesCounterValue()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    p.select(p.node(QStringLiteral("离职员工"))); // any level-0 node opens the dialog
    QString opened;
    inDialog(
        [](QDialog* d) {
            child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("  财务部 "));
            pressOk(d);
        },
        &opened);
    p.commands()->N_braadd->trigger();
    QCOMPARE(opened, QStringLiteral("frmbra"));
    // The blanks around the typed name are removed before it is stored. The row has number 5, the
    // value the counter held before, and the counter has moved on to 6.
    QCOMPARE(p.db.scalar(QStringLiteral("select name from bra where branch=5")).toString(),
             QStringLiteral("财务部"));
    QCOMPARE(p.counter("branch"), qint64(6));
    // A new department has the highest number, so it is placed after the others but still before
    // the node for departed employees.
    QCOMPARE(p.topLevel().last(2), (QStringList{"财务部", "离职员工"}));
    // The saved text is gone the next time.
    QString shown = QStringLiteral("x");
    // The variable starts as "x" so that an empty text afterwards can only come from the dialog;
    // had the dialog not opened, the "x" would still be there.
    inDialog([&](QDialog* d) { shown = child<QLineEdit>(d, "Edit1")->text(); });
    p.select(p.node(QStringLiteral("行政部")));
    p.commands()->N_braadd->trigger();
    QCOMPARE(shown, QString());
    // An employee node opens nothing.
    p.select(p.node(QStringLiteral("1)张三")));
    MessageScript none;
    QVERIFY(!opensDialog([&] { p.commands()->braaddClick(); }));
    VERIFY_SCRIPT(none);
}

void TestPersonnel::departmentAddRefusals()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    p.select(p.node(QStringLiteral("行政部")));
    MessageScript script;
    // Three refusals for three presses of OK. Blanks around the reserved label don't get it past
    // the check, and a text of blanks and a tab counts as empty.
    script.expect(QStringLiteral(" 部门不能为离职员工?"), Important, Messages::Information)
        .expect(QStringLiteral(" 部门增加不能为空，否则请取消?"), Important, Messages::Information)
        .expect(QStringLiteral(" 部门增加不能为空，否则请取消?"), Important, Messages::Information);
    QString afterDeparted;
    bool leftOpen = false;
    inDialog(
        [&](QDialog* d) {
            auto* edit = child<QLineEdit>(d, "Edit1");
            edit->setText(QStringLiteral(" 离职员工  "));
            pressOk(d);
            afterDeparted = edit->text();
            // The refused label was cleared from the box, so pressing OK again without typing runs
            // into the message for an empty name.
            pressOk(d); // now empty
            edit->setText(QStringLiteral(" \t "));
            pressOk(d);
            edit->setText(QStringLiteral("待定"));
            child<QPushButton>(d, "bitbtncancel")->click();
        },
        nullptr, &leftOpen);
    p.commands()->N_braadd->trigger();
    VERIFY_SCRIPT(script);
    QCOMPARE(afterDeparted, QString());
    // The dialog stayed open through all refusals, or the later presses would have had no effect,
    // and it was closed by Cancel in the end.
    QVERIFY(!leftOpen);
    QCOMPARE(p.db.count(QStringLiteral("bra")), 4);
    QCOMPARE(p.counter("branch"), qint64(5));
    // Cancel keeps the typed text for the next opening.
    QString shown;
    inDialog([&](QDialog* d) { shown = child<QLineEdit>(d, "Edit1")->text(); });
    p.commands()->N_braadd->trigger();
    QCOMPARE(shown, QStringLiteral("待定"));
}

void TestPersonnel::departmentAddFailureLeavesCounter()
{
    Personnel p;
    seed(p.db);
    // Makes the database itself reject the insert with this text. The failure therefore comes
    // after the checks of the dialog have passed, at the point where the counter could already
    // have been touched.
    p.db.refuse(QStringLiteral("insert"), QStringLiteral("bra"), QStringLiteral("disk full"));
    p.main.FormShow();
    p.select(p.node(QStringLiteral("行政部")));
    MessageLog log;
    bool leftOpen = false;
    inDialog(
        [](QDialog* d) {
            child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("财务部"));
            pressOk(d);
        },
        nullptr, &leftOpen);
    p.commands()->N_braadd->trigger();
    QCOMPARE(log.seen.size(), 1);
    QVERIFY2(log.seen[0].text.contains(QStringLiteral("disk full")), qPrintable(log.seen[0].text));
    // After a failed write the dialog stays open with its text, and the number is not used up: the
    // counter still says 5, so no gap appears in the department numbers.
    QVERIFY(leftOpen);
    QCOMPARE(p.counter("branch"), qint64(5));
    QCOMPARE(p.db.count(QStringLiteral("bra")), 4);
    // Once the cause is gone the same number is handed out.
    p.db.refuseNoMore(QStringLiteral("bra"));
    // Only OK is pressed here. The name typed before the failure is still in the box and is stored
    // now, under the same number 5.
    inDialog([](QDialog* d) { pressOk(d); });
    p.commands()->N_braadd->trigger();
    QCOMPARE(p.db.scalar(QStringLiteral("select name from bra where branch=5")).toString(),
             QStringLiteral("财务部"));
    QCOMPARE(p.counter("branch"), qint64(6));
}

void TestPersonnel::departmentRenameActsOnSelectedNumber()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    {
        MessageScript script;
        script.expect(QStringLiteral(" 离职员工不是部门不需要修改！"), Important, Messages::Information);
        p.select(p.node(QStringLiteral("离职员工")));
        p.commands()->N_bracg->trigger();
        VERIFY_SCRIPT(script);
    }
    // The second of the two "技术部" is renamed; its employee goes with it.
    p.select(p.top(2));
    QString shown;
    // The box opens with the present name. The new one is typed with blanks around it, which must
    // not reach the table.
    inDialog([&](QDialog* d) {
        auto* edit = child<QLineEdit>(d, "Edit1");
        shown = edit->text();
        edit->setText(QStringLiteral(" 研发部 "));
        pressOk(d);
    });
    p.commands()->N_bracg->trigger();
    QCOMPARE(shown, QStringLiteral("技术部"));
    QCOMPARE(p.db.scalar(QStringLiteral("select name from bra where branch=3")).toString(),
             QStringLiteral("研发部"));
    // Department 2 bears the same name and must keep it. A rename that looked for the name instead
    // of the number would have changed both rows.
    QCOMPARE(p.db.scalar(QStringLiteral("select name from bra where branch=2")).toString(),
             QStringLiteral("技术部"));
    QCOMPARE(p.children(p.node(QStringLiteral("研发部"))), QStringList{"5)孙七"});
    QCOMPARE(p.children(p.node(QStringLiteral("技术部"))), QStringList{"3)王五"});

    // Blank and the departed label are refused; nothing is written.
    MessageScript script;
    script.expect(QStringLiteral(" 部门不能为空，否则请取消?"), Important, Messages::Information)
        .expect(QStringLiteral(" 部门不能为离职员工?"), Important, Messages::Information);
    QString afterDeparted = QStringLiteral("x");
    p.select(p.node(QStringLiteral("行政部")));
    // The box is refused twice, first for a blank name and then for the reserved label with a
    // trailing blank. Only the second refusal is expected to empty the box.
    inDialog([&](QDialog* d) {
        auto* edit = child<QLineEdit>(d, "Edit1");
        edit->setText(QStringLiteral("   "));
        pressOk(d);
        edit->setText(QStringLiteral("离职员工 "));
        pressOk(d);
        afterDeparted = edit->text();
    });
    p.commands()->N_bracg->trigger();
    VERIFY_SCRIPT(script);
    QCOMPARE(afterDeparted, QString());
    QCOMPARE(p.db.scalar(QStringLiteral("select name from bra where branch=1")).toString(),
             QStringLiteral("行政部"));
}

void TestPersonnel::departmentDeleteRules()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    PersonnelTree* c = p.commands();
    {
        MessageScript script;
        // Neither case gets as far as a question. The departed node gives the same message as a
        // department because 赵六 is listed below it.
        script.expect(QStringLiteral("有员工，不能删除！"), Info, Messages::Warning)
            .expect(QStringLiteral("有员工，不能删除！"), Info, Messages::Warning);
        p.select(p.node(QStringLiteral("行政部")));
        c->N_bradel->trigger();
        p.select(p.node(QStringLiteral("离职员工")));
        c->N_bradel->trigger();
        VERIFY_SCRIPT(script);
        QCOMPARE(p.db.count(QStringLiteral("bra")), 4);
    }
    const QString question = QStringLiteral(
        "             确定删除   '\r\n技术部'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
    // The second "技术部" after its employee departed: No keeps it, Yes deletes that one only.
    p.db.exec(QStringLiteral("update employee set status=0 where branch=3"));
    // The change went past the screens, so the tree has to be built again before department 3
    // appears without employees.
    p.build();
    {
        MessageScript script;
        script.expectConfirm(question, Important, Messages::Information, Messages::AnswerNo)
            .expectConfirm(question, Important, Messages::Information, Messages::AnswerYes);
        p.select(p.top(2));
        c->N_bradel->trigger();
        QCOMPARE(p.db.count(QStringLiteral("bra")), 4);
        // The department is selected by its row, as its name exists twice. The selection is made
        // anew, so the second round does not depend on what the answer No left behind.
        p.select(p.top(2));
        c->N_bradel->trigger();
        VERIFY_SCRIPT(script);
    }
    QCOMPARE(p.db.count(QStringLiteral("bra"), QStringLiteral("branch=3")), 0);
    QCOMPARE(p.db.count(QStringLiteral("bra"), QStringLiteral("branch=2")), 1);
    // Departed employees are listed in the order of their ids, 4 before 5, while the children of a
    // department appear in reverse.
    QCOMPARE(p.children(p.node(QStringLiteral("离职员工"))), (QStringList{"4)赵六", "5)孙七"}));
    // The departed node without children: nothing at all.
    p.db.exec(QStringLiteral("delete from employee where status=0"));
    p.build();
    MessageScript none;
    p.select(p.node(QStringLiteral("离职员工")));
    c->N_bradel->trigger();
    VERIFY_SCRIPT(none);
}

void TestPersonnel::departmentListKeepsHighlightedRowOnCancel()
{
    Personnel p;
    seed(p.db);
    // Before the list has been run for the first time there is no current department, so callers
    // have to ask hasCurrent() before using the number or name.
    QVERIFY(!Registry::find<Tfrmbranch>()->hasCurrent());
    // Both buttons must end the same way: Cancel, too, leaves the highlighted row as the current
    // one. Row 2 counted from 0 is department 3, the second one named 技术部, so the number is needed
    // to tell which was taken.
    for (const char* buttonName : {"bitbtncancel", "bitbtnok"}) {
        int firstShown = -1;
        queueModalAction([&](QDialog* d) {
            firstShown = Registry::find<Tfrmbranch>()->departments()->recNo();
            Registry::find<Tfrmbranch>()->departments()->setRecNo(2);
            child<QPushButton>(d, buttonName)->click();
        });
        Registry::find<Tfrmbranch>()->run();
        // The list opens on its first row each time, even in the second round, after the first one
        // had left it on row 2.
        QCOMPARE(firstShown, 0);
        QVERIFY(Registry::find<Tfrmbranch>()->hasCurrent());
        QCOMPARE(Registry::find<Tfrmbranch>()->currentBranch(), QStringLiteral("3"));
        QCOMPARE(Registry::find<Tfrmbranch>()->currentName(), QStringLiteral("技术部"));
    }
    QCOMPARE(Registry::find<Tfrmbranch>()->grid()->columnTitle(0), QStringLiteral("编号"));
    QCOMPARE(Registry::find<Tfrmbranch>()->grid()->columnTitle(1), QStringLiteral("名称"));
}

void TestPersonnel::employeeAddStoresEveryFieldAndPhoto()
{
    Personnel p;
    seed(p.db);
    p.db.exec(QStringLiteral("update endid set employee=41"));
    // Two entries of type 2 around one of type 1. The duty list is expected to offer just the two
    // of type 2.
    p.db.exec(
        QStringLiteral("insert into combounit (name, type) values ('经理', 2), ('单位', 1), ('主管', 2)"));
    p.main.FormShow();
    const QByteArray photo = bmpBytes(Qt::red);
    const QString photoPath = writeFile(p.db.folder(), QStringLiteral("photo.bmp"), photo);
    p.select(p.node(QStringLiteral("空部门")));
    QStringList duties;
    QString defaults;
    QString opened;
    inDialog(
        [&](QDialog* d) {
            auto* dlg = static_cast<Tfrmaddman*>(d);
            QComboBox* duty = dlg->list(QStringLiteral("duty"));
            for (int i = 0; i < duty->count(); ++i)
                duties << duty->itemText(i);
            // The three number boxes are joined without a separator and read "100" together. Duty
            // and sex start empty, which gives the adjoining bars, and Worktime starts on today's
            // date.
            defaults = dlg->textBox(QStringLiteral("workyear"))->text() +
                       dlg->textBox(QStringLiteral("temppay"))->text() +
                       dlg->textBox(QStringLiteral("pay"))->text() + u'|' + duty->currentText() + u'|' +
                       dlg->list(QStringLiteral("sex"))->currentText() + u'|' +
                       dlg->dateBox(QStringLiteral("Worktime"))->date().toString(Qt::ISODate);
            // The department comes from the list, not from the selected node.
            pickDepartment(d, 1);
            const struct {
                const char* column;
                const char* value;
            } texts[] = {
                {"name", " 钱九 "},  {"gid", "G42"},         {"Native", "江苏"},         {"sfid", "3201"},
                {"tel", "025-1"},    {"HandSet", "139"},     {"email", "q@x.cn"},        {"Number", "SB1"},
                {"School", "南大"},  {"Speciality", "数学"}, {"Address", "南京路 1 号"}, {"workyear", "3"},
                {"temppay", "1800"}, {"pay", "2500"}};
            // The boxes are addressed by the column they are stored in, so the same names serve
            // for filling the dialog here and for reading the row back below. The name has blanks
            // around it that must be gone by then.
            for (const auto& t : texts)
                dlg->textBox(QLatin1String(t.column))->setText(QString::fromUtf8(t.value));
            const struct {
                const char* column;
                const char* value;
            } lists[] = {{"sex", "女"},    {"Marriage", "否"},   {"Folk", "回族"},
                         {"duty", "主管"}, {"Worktype", "兼职"}, {"Kultur", "MBA"}};
            // The lists are editable, and the values are set as text, as if typed, without having
            // to be among the entries.
            for (const auto& l : lists)
                dlg->list(QLatin1String(l.column))->setEditText(QString::fromUtf8(l.value));
            dlg->dateBox(QStringLiteral("Birthday"))->setDate(QDate(1980, 2, 29));
            dlg->dateBox(QStringLiteral("Jobtime"))->setDate(QDate(2002, 7, 1));
            // Answers the file dialog that the click on the next line opens, so it must be queued
            // before that click.
            queueFileName(photoPath);
            child<QPushButton>(d, "btnpic")->click();
            pressOk(d);
        },
        &opened);
    p.commands()->N_empadd->trigger();
    QCOMPARE(opened, QStringLiteral("frmaddman"));
    QCOMPARE(duties, (QStringList{"经理", "主管"}));
    QCOMPARE(defaults, QStringLiteral("100||") + u'|' + QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(p.counter("employee"), qint64(42));
    Dataset row(&p.db.dm->conn);
    row.open(QStringLiteral("select * from employee where id=42"));
    QCOMPARE(row.recordCount(), 1);
    // Read back from the table and not from the dialog. Status 1 was never entered: a new employee
    // starts as active. Branch is 2, the picked department, although the command was given on
    // number 4.
    const struct {
        const char* column;
        const char* value;
    } stored[] = {{"name", "钱九"},           {"gid", "G42"},       {"sex", "女"},
                  {"Birthday", "1980-02-29"}, {"Marriage", "否"},   {"Folk", "回族"},
                  {"Native", "江苏"},         {"sfid", "3201"},     {"tel", "025-1"},
                  {"HandSet", "139"},         {"email", "q@x.cn"},  {"duty", "主管"},
                  {"Number", "SB1"},          {"Worktype", "兼职"}, {"School", "南大"},
                  {"Speciality", "数学"},     {"workyear", "3"},    {"Kultur", "MBA"},
                  {"Jobtime", "2002-07-01"},  {"temppay", "1800"},  {"pay", "2500"},
                  {"Address", "南京路 1 号"}, {"status", "1"},      {"branch", "2"}};
    for (const auto& s : stored)
        QCOMPARE(row.text(QLatin1String(s.column)), QString::fromUtf8(s.value));
    // Worktime was not touched in the dialog, so the default it opened with has been stored.
    QCOMPARE(row.date(QStringLiteral("Worktime")), QDate::currentDate());
    QCOMPARE(row.blob(QStringLiteral("pic")), photo);
    // Under the picked department, first (inserted last, read last, put in front).
    QCOMPARE(p.children(p.top(1)), (QStringList{"42)钱九", "3)王五"}));

    // The next add starts with the department it was given on, not the one picked last.
    QString department;
    // The two boxes are joined, name first: "行政部1" means department 行政部 with number 1. A leftover
    // from the previous add would show as department 2.
    inDialog([&](QDialog* d) {
        department = child<QLineEdit>(d, "branchName")->text() + child<QLineEdit>(d, "branch")->text();
    });
    p.select(p.node(QStringLiteral("行政部")));
    p.commands()->N_empadd->trigger();
    QCOMPARE(department, QStringLiteral("行政部1"));
}

void TestPersonnel::employeeAddRefusesWithoutWriting()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    {
        MessageScript script;
        script.expect(QStringLiteral(" 离职员工不是部门！"), Important, Messages::Information);
        p.select(p.node(QStringLiteral("离职员工")));
        // For the departed node the message takes the place of the dialog, since a new employee
        // needs a real department.
        QVERIFY(!opensDialog([&] { p.commands()->N_empadd->trigger(); }));
        VERIFY_SCRIPT(script);
    }
    p.select(p.node(QStringLiteral("行政部")));
    const QString empty = QStringLiteral("姓名，部门,工龄，工资为空，请检查！");
    MessageScript script;
    // Each required field in turn (the department comes with the node the command was given on).
    script.expect(empty, Info, Messages::Information).expect(empty, Info, Messages::Information);
    // Pasted text that is no whole number, or too large for one, is named before anything is written.
    const char* bad[][2] = {{"workyear", "1a"}, {"temppay", "2147483648"}, {"pay", " "}};
    for (const auto& b : bad)
        script.expect(QStringLiteral("“%1”必须是整数（不超过 2147483647），'%2' 不是，请检查！")
                          .arg(QLatin1String(b[0]) == QLatin1String("workyear") ? QStringLiteral("工龄")
                               : QLatin1String(b[0]) == QLatin1String("temppay") ? QStringLiteral("试用工资")
                                                                                 : QStringLiteral("转正工资"),
                               QString::fromUtf8(b[1]).trimmed()),
                      Info, Messages::Information);
    bool leftOpen = false;
    inDialog(
        [&](QDialog* d) {
            auto* dlg = static_cast<Tfrmaddman*>(d);
            pickDepartment(d, 0);
            dlg->textBox(QStringLiteral("name"))->setText(QStringLiteral("  "));
            pressOk(d);
            dlg->textBox(QStringLiteral("name"))->setText(QStringLiteral("钱九"));
            // The name is valid by now, so the second message for empty fields can only come from
            // the cleared pay box.
            dlg->textBox(QStringLiteral("pay"))->clear();
            pressOk(d);
            // All three number boxes are set to a valid 1 before one of them is spoiled. Without
            // that, the bad value of the previous round would still be there and the message could
            // name the wrong box.
            for (const auto& b : bad) {
                for (const char* column : {"workyear", "temppay", "pay"})
                    dlg->textBox(QLatin1String(column))->setText(QStringLiteral("1"));
                dlg->textBox(QLatin1String(b[0]))->setText(QString::fromUtf8(b[1]));
                pressOk(d);
            }
        },
        nullptr, &leftOpen);
    p.commands()->N_empadd->trigger();
    VERIFY_SCRIPT(script);
    // Five refusals later the dialog is still open, and neither a row nor a number has been used.
    QVERIFY(leftOpen);
    QCOMPARE(p.db.count(QStringLiteral("employee")), 6);
    QCOMPARE(p.counter("employee"), qint64(6));
}

void TestPersonnel::employeeAddFailureLeavesCounter()
{
    Personnel p;
    seed(p.db);
    // Every field of the dialog is valid in this test, so the write is really attempted and only
    // the database turns it down.
    p.db.refuse(QStringLiteral("insert"), QStringLiteral("employee"), QStringLiteral("disk full"));
    p.main.FormShow();
    p.select(p.node(QStringLiteral("行政部")));
    MessageLog log;
    bool leftOpen = false;
    inDialog(
        [&](QDialog* d) {
            pickDepartment(d, 0);
            static_cast<Tfrmaddman*>(d)->textBox(QStringLiteral("name"))->setText(QStringLiteral("钱九"));
            pressOk(d);
        },
        nullptr, &leftOpen);
    p.commands()->N_empadd->trigger();
    QCOMPARE(log.seen.size(), 1);
    QVERIFY(log.seen[0].text.contains(QStringLiteral("disk full")));
    QVERIFY(leftOpen);
    // The insert and the step of the counter have to succeed or fail together. If the counter had
    // moved to 7 here, the next employee would skip a number.
    QCOMPARE(p.counter("employee"), qint64(6));
    QCOMPARE(p.db.count(QStringLiteral("employee")), 6);
}

void TestPersonnel::employeeAddKeyFilter()
{
    TestDatabase db;
    Tfrmaddman dialog;
    QLineEdit* pay = dialog.textBox(QStringLiteral("pay"));
    pay->clear();
    // Signs and decimal points are dropped along with the letters, so the box can't hold a
    // negative or fractional amount by typing. Only 1, 2 and 3 remain.
    QTest::keyClicks(pay, QStringLiteral("a1-2.x3"));
    QCOMPARE(pay->text(), QStringLiteral("123"));
    QTest::keyClick(pay, Qt::Key_Backspace);
    QCOMPARE(pay->text(), QStringLiteral("12"));
    // Editing keys are no typing: Delete (which carries the DEL character on X11) removes the digit after
    // the cursor.
    QTest::keyClick(pay, Qt::Key_Home);
    // The event is built by hand so that it carries the DEL character. A filter that looked only
    // at the text of the key would take it for a forbidden character and swallow the key.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
    QApplication::sendEvent(pay, &del);
    QCOMPARE(pay->text(), QStringLiteral("2"));
    // What an input method commits is typing too: only its digits go in.
    QInputMethodEvent composed(QString(), {});
    // Of the four characters only the ASCII digit 4 is accepted; the Chinese numeral and the
    // full-width 5 are dropped like the letter. The cursor is at the front, before the remaining
    // 2, so the result is 42.
    composed.setCommitString(QStringLiteral("三a4５"));
    QApplication::sendEvent(pay, &composed);
    QCOMPARE(pay->text(), QStringLiteral("42"));
    // Other boxes take any typing.
    QLineEdit* tel = dialog.textBox(QStringLiteral("tel"));
    QTest::keyClicks(tel, QStringLiteral("a1-2"));
    QCOMPARE(tel->text(), QStringLiteral("a1-2"));
}

void TestPersonnel::employeeEditKeepsOrMovesDepartmentAndEmptyDates()
{
    Personnel p;
    seed(p.db);
    // The duty 老职务 is not among the entries of combounit, and the three other dates stay null.
    // Both are values the dialog has to show and hand back without altering them.
    p.db.exec(QStringLiteral("update employee set sex='男', Birthday='1990-05-06', duty='老职务', "
                             "workyear=4, temppay=10, pay=20 where id=1"));
    p.db.exec(QStringLiteral("insert into combounit (name, type) values ('经理', 2)"));
    const QByteArray photo = bmpBytes(Qt::blue);
    // The picture is written to employee_pic but read back below as the column pic of employee, so
    // both names lead to the same photo.
    p.db.exec(QStringLiteral("insert into employee_pic (id, pic) values (1, ?)"), {photo});
    p.main.FormShow();
    p.select(p.node(QStringLiteral("1)张三")));
    QString shown;
    inDialog([&](QDialog* d) {
        auto* dlg = static_cast<Tfrmcgaddman*>(d);
        // The parts are joined so that one comparison covers them all. The old duty is shown
        // though the list has a single other entry, and the null Jobtime appears as one blank, not
        // as a date.
        shown = QStringList{child<QLineEdit>(d, "branch")->text(),
                            child<QLineEdit>(d, "branchName")->text(),
                            dlg->list(QStringLiteral("sex"))->currentText(),
                            dlg->list(QStringLiteral("duty"))->currentText(),
                            QString::number(dlg->list(QStringLiteral("duty"))->count()),
                            dlg->dateBox(QStringLiteral("Birthday"))->text(),
                            dlg->dateBox(QStringLiteral("Jobtime"))->text(),
                            dlg->textBox(QStringLiteral("workyear"))->text()}
                    .join(u'|');
        QVERIFY(dlg->photo()->bytes() == photo);
        for (const char* b : {"btnDossier", "btnPrint", "btnAssets"})
            QVERIFY(d->findChild<QPushButton*>(QLatin1String(b)));
        // Only two fields are changed. The rest of the row, checked afterwards, must come out of
        // the save as it went in.
        dlg->textBox(QStringLiteral("gid"))->setText(QStringLiteral(" G1X "));
        dlg->textBox(QStringLiteral("pay"))->setText(QStringLiteral("30"));
        pressOk(d);
    });
    p.commands()->N_empcg->trigger();
    QCOMPARE(shown, QStringLiteral("1|行政部|男|老职务|1|1990-05-06| |4"));
    Dataset row(&p.db.dm->conn);
    row.open(QStringLiteral("select * from employee where id=1"));
    QCOMPARE(row.text(QStringLiteral("gid")), QStringLiteral("G1X"));
    QCOMPARE(row.integer(QStringLiteral("pay")), qint64(30));
    QCOMPARE(row.integer(QStringLiteral("branch")), qint64(1));
    QCOMPARE(row.date(QStringLiteral("Birthday")), QDate(1990, 5, 6));
    // Empty dates stay empty; the untouched photo stays byte for byte; id and status unchanged.
    for (const char* column : {"Jobtime", "TempWorktime", "Worktime"})
        QVERIFY2(row.isNull(QLatin1String(column)), column);
    QCOMPARE(row.blob(QStringLiteral("pic")), photo);
    QCOMPARE(row.integer(QStringLiteral("status")), qint64(1));
    QCOMPARE(p.children(p.node(QStringLiteral("行政部"))), (QStringList{"2)李)四", "1)张三"}));

    // Picking another department moves the employee there; clearing the photo empties it.
    p.select(p.node(QStringLiteral("1)张三")));
    inDialog([](QDialog* d) {
        // Row 3 of the list is department 4, 空部门. The photo is cleared in the same visit, so one
        // save has to carry both changes.
        pickDepartment(d, 3);
        child<QPushButton>(d, "btnclear")->click();
        pressOk(d);
    });
    p.commands()->N_empcg->trigger();
    QCOMPARE(p.db.scalar(QStringLiteral("select branch from employee where id=1")).toInt(), 4);
    // The dataset still holds the row as it was read before the second edit. Closing and opening
    // it runs the same query again.
    row.close();
    row.open();
    QVERIFY(row.blob(QStringLiteral("pic")).isEmpty());
    QCOMPARE(p.children(p.node(QStringLiteral("空部门"))), QStringList{"1)张三"});
    QCOMPARE(p.db.count(QStringLiteral("employee")), 6);
}

void TestPersonnel::employeeEditRefusals()
{
    Personnel p;
    seed(p.db);
    // Gives 赵六 valid numbers but no department, so the first refusal can have only one cause.
    p.db.exec(QStringLiteral("update employee set branch=null, workyear=1, temppay=0, pay=0 where id=4"));
    p.main.FormShow();
    MessageScript script;
    script.expect(QStringLiteral("部门编号为空，请检查！"), Info, Messages::Information)
        .expect(QStringLiteral("姓名，工龄，工资为空，请检查！"), Info, Messages::Information)
        .expect(QStringLiteral("姓名，工龄，工资为空，请检查！"), Info, Messages::Information);
    p.select(p.node(QStringLiteral("4)赵六")));
    QString nameBox = QStringLiteral("x");
    int duties = -1;
    // The order of the steps follows the script: OK without a department, then with one but a
    // blank name, then with a name but no trial pay. Each step repairs the previous fault, so each
    // message has a single reason.
    inDialog([&](QDialog* d) {
        auto* dlg = static_cast<Tfrmcgaddman*>(d);
        nameBox = child<QLineEdit>(d, "branchName")->text();
        duties = dlg->list(QStringLiteral("duty"))->count();
        pressOk(d);
        pickDepartment(d, 0);
        dlg->textBox(QStringLiteral("name"))->setText(QStringLiteral(" "));
        pressOk(d);
        dlg->textBox(QStringLiteral("name"))->setText(QStringLiteral("赵六"));
        dlg->textBox(QStringLiteral("temppay"))->clear();
        pressOk(d);
        child<QPushButton>(d, "bitbtncancel")->click();
    });
    p.commands()->N_empcg->trigger();
    VERIFY_SCRIPT(script);
    // With no department there is no name to show, and without duties in combounit the list has no
    // entries.
    QCOMPARE(nameBox, QString());
    QCOMPARE(duties, 0);
    // The department was picked in the dialog, but nothing may be written before a save that
    // succeeds; after Cancel the column is still null.
    QVERIFY(p.db.scalar(QStringLiteral("select branch from employee where id=4")).isNull());
}

void TestPersonnel::photoThatIsNoBitmapKeepsOldPicture()
{
    TestDatabase db;
    Tfrmaddman dialog;
    const QByteArray first = bmpBytes(Qt::green);
    queueFileName(writeFile(db.folder(), QStringLiteral("good.bmp"), first));
    child<QPushButton>(&dialog, "btnpic")->click();
    QCOMPARE(dialog.photo()->bytes(), first);
    // A bitmap file begins with the letters BM. Replacing the first one leaves all other bytes
    // valid, so the file has to be refused on its signature alone.
    QByteArray unreadable = first;
    unreadable[0] = 'X';
    // A picture of 200 by 200 pixels needs far more than 1024 bytes, so what remains is an intact
    // header followed by only a small part of the pixels.
    QByteArray truncated = bmpBytes(Qt::red, 200, 200);
    truncated.truncate(1024);
    // Over the cap: a valid header followed by more than MaxPictureFileBytes.
    QByteArray huge = first;
    huge.resize(MaxPictureFileBytes + 1);
    const QByteArray files[] = {QByteArray("not a picture at all, just text"), unreadable, truncated, huge};
    for (const QByteArray& bytes : files) {
        // A new log for each file, so the check for exactly one message applies to that file
        // alone. The message has to name the file, and the good picture loaded first has to remain
        // after each failure.
        MessageLog log;
        queueFileName(writeFile(db.folder(), QStringLiteral("bad.bmp"), bytes));
        child<QPushButton>(&dialog, "btnpic")->click();
        QCOMPARE(log.seen.size(), 1);
        QCOMPARE(log.seen[0].icon, Messages::Critical);
        QVERIFY2(log.seen[0].text.contains(QStringLiteral("bad.bmp")), qPrintable(log.seen[0].text));
        QCOMPARE(dialog.photo()->bytes(), first);
    }
    // A cancelled file dialog changes nothing either.
    queueFileName(QString());
    child<QPushButton>(&dialog, "btnpic")->click();
    QCOMPARE(dialog.photo()->bytes(), first);
}

void TestPersonnel::departmentDeleteSeesAnEmployeeAnotherDeskAddedMeanwhile()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    // After this desk's tree was built, another one adds an employee to 空部门.
    p.db.exec(QStringLiteral("insert into employee (id, name, status, branch) values (7, '新人', 1, 4)"));
    MessageScript script;
    // The question still comes, because this desk's tree shows the department as empty. The
    // refusal follows only after the Yes, so the database is consulted again at that point; the
    // tree alone would have let the delete through.
    script
        .expectConfirm(
            QStringLiteral(
                "             确定删除   '\r\n空部门'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
            Important, Messages::Information, Messages::AnswerYes)
        .expect(QStringLiteral("有员工，不能删除！"), Info, Messages::Warning);
    PersonnelTree* c = p.commands();
    p.select(p.node(QStringLiteral("空部门")));
    c->N_bradel->trigger();
    VERIFY_SCRIPT(script);
    QCOMPARE(p.db.count(QStringLiteral("bra"), QStringLiteral("branch=4")), 1);
    // The tree shows what stopped the delete.
    QCOMPARE(p.children(p.node(QStringLiteral("空部门"))), QStringList{"7)新人"});
}

void TestPersonnel::employeeDeleteSeesALoanAnotherDeskMadeWhileAsked()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    QStringList shown;
    // While the question is on the screen, another desk lends to 王五.
    Messages::setResponder([&](const Messages::Message& m) {
        shown << m.text;
        // The responder sees both messages. One with only OK is the refusal and is acknowledged;
        // the other is the question, and the loan is made before its answer is returned. A check
        // done only before asking would miss this loan.
        if (m.buttons == Messages::Ok)
            return Messages::AnswerOk;
        p.db.exec(QStringLiteral("insert into isborrow (id, eid, borrowstatus) values (1, 3, 1)"));
        return Messages::AnswerYes;
    });
    p.select(p.node(QStringLiteral("3)王五")));
    p.commands()->N_empdel->trigger();
    // The responder refers to local variables of this test and must be removed before they go out
    // of scope.
    Messages::setResponder(nullptr);
    QCOMPARE(shown, (QStringList{QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                                 QStringLiteral("有资产没有归还，不能删除！")}));
    QCOMPARE(p.db.count(QStringLiteral("employee"), QStringLiteral("id=3")), 1);
}

void TestPersonnel::employeeDeleteBlockedOnlyByLoanOut()
{
    Personnel p;
    seed(p.db);
    // Only borrowstatus 1 blocks a delete. 张三 has such a loan; 王五 has rows with 2 and 0, and 赵六
    // one with 0, which must not stop anything.
    p.db.exec(QStringLiteral(
        "insert into isborrow (id, eid, borrowstatus) values (1, 1, 1), (2, 3, 2), (3, 3, 0), (4, 4, 0)"));
    p.main.FormShow();
    const QString question = QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
    MessageScript script;
    // 张三 is refused without being asked about. 王五 gets the question twice, first answered No and
    // then Yes, and 赵六 once.
    script.expect(QStringLiteral("有资产没有归还，不能删除！"), Info, Messages::Warning)
        .expectConfirm(question, Important, Messages::Information, Messages::AnswerNo)
        .expectConfirm(question, Important, Messages::Information, Messages::AnswerYes)
        .expectConfirm(question, Important, Messages::Information, Messages::AnswerYes);
    PersonnelTree* c = p.commands();
    p.select(p.node(QStringLiteral("1)张三")));
    c->N_empdel->trigger();
    p.select(p.node(QStringLiteral("3)王五")));
    c->N_empdel->trigger();
    QCOMPARE(p.db.count(QStringLiteral("employee"), QStringLiteral("id=3")), 1);
    p.select(p.node(QStringLiteral("3)王五")));
    c->N_empdel->trigger();
    p.select(p.node(QStringLiteral("4)赵六"))); // departed, under "离职员工"
    c->N_empdel->trigger();
    VERIFY_SCRIPT(script);
    QCOMPARE(p.db.count(QStringLiteral("employee"), QStringLiteral("id in (3, 4)")), 0);
    // Six seeded employees less the two confirmed deletes.
    QCOMPARE(p.db.count(QStringLiteral("employee")), 4);
    // Only the employee row goes.
    QCOMPARE(p.db.count(QStringLiteral("isborrow")), 4);
    QVERIFY(!p.node(QStringLiteral("3)王五")).isValid());
    QCOMPARE(p.children(p.node(QStringLiteral("离职员工"))), QStringList{});
}

void TestPersonnel::statusScreenListsActiveFirstAndFollowsRow()
{
    Personnel p;
    seed(p.db);
    TFRMstausEMPLOYEE screen;
    QStringList statuses;
    QStringList boxes;
    queueModalAction([&](QDialog* d) {
        DataGrid* grid = static_cast<TFRMstausEMPLOYEE*>(d)->grid();
        QTableView* view = grid->view();
        // The model holds the status as stored and the delegate of column 3 turns it into words,
        // so the text is taken from the delegate, as the operator would read it.
        for (int row = 0; row < grid->rowCount(); ++row)
            statuses << static_cast<QStyledItemDelegate*>(view->itemDelegateForColumn(3))
                            ->displayText(view->model()->index(row, 3).data(), QLocale());
        // Goes from an active row to the departed one in last place and back to an active one, so
        // the boxes have to follow a change of status in both directions.
        for (int row : {0, 5, 4}) {
            dm->EMPADOQuery->setRecNo(row);
            boxes << child<QLineEdit>(d, "edtgid")->text() + child<QLineEdit>(d, "edtname")->text() +
                         child<QComboBox>(d, "cbstatus")->currentText();
        }
        d->reject();
    });
    screen.run();
    // 周八 is among the five active ones although his department does not exist: unlike the tree,
    // this list also shows employees without a valid department.
    QCOMPARE(statuses, (QStringList{"在职", "在职", "在职", "在职", "在职", "离职"}));
    QCOMPARE(boxes[1], QStringLiteral("G4赵六离职"));
    QVERIFY(boxes[0].endsWith(QStringLiteral("在职")));
    QVERIFY(boxes[2].endsWith(QStringLiteral("在职")));
    QCOMPARE(screen.grid()->columnTitle(3), QStringLiteral("状态"));
}

void TestPersonnel::statusSaveAndDeleteRules()
{
    Personnel p;
    seed(p.db);
    // 张三 has a loan out; 王五 only requisitioned and returned.
    p.db.exec(QStringLiteral(
        "insert into isborrow (id, eid, borrowstatus) values (1, 1, 1), (2, 3, 2), (3, 3, 0)"));
    p.main.FormShow();
    // Rows are found by id each time because the list puts active employees first, so a saved
    // status can move an employee to another row. locate() itself already moves to the row; its
    // number is then read from there.
    const auto rowOf = [](int id) {
        dm->EMPADOQuery->locate(QStringLiteral("id"), QString::number(id));
        return dm->EMPADOQuery->recNo();
    };
    MessageScript script;
    // The order matches the clicks below. Saving asks first and checks for loans only after the
    // Yes, so a refusal comes as a second message. The delete works the same way, and a successful
    // one is followed by two messages.
    script.expect(QStringLiteral("确定保存吗?"), Notice, Messages::Information, Messages::AnswerNo)
        .expect(QStringLiteral("确定保存吗?"), Notice, Messages::Information, Messages::AnswerYes)
        .expect(QStringLiteral("离职前的资产还未交接,不能正常离职!!!?"), Notice, Messages::Information)
        .expect(QStringLiteral("确定保存吗?"), Notice, Messages::Information, Messages::AnswerYes)
        .expect(QStringLiteral("离职!"), Notice, Messages::Information)
        .expect(QStringLiteral("确定保存吗?"), Notice, Messages::Information, Messages::AnswerYes)
        .expect(QStringLiteral("在职，努力工作!!!"), Notice, Messages::Information)
        .expectConfirm(QStringLiteral("确定删除吗，请慎重考虑！"), Notice, Messages::Information,
                       Messages::AnswerYes)
        .expect(QStringLiteral("删除前的资产还未交接,不能正常删除!!!?"), Notice, Messages::Information)
        .expectConfirm(QStringLiteral("确定删除吗，请慎重考虑！"), Notice, Messages::Information,
                       Messages::AnswerYes)
        .expect(QStringLiteral("删除了，确定!"), Notice, Messages::Information)
        .expect(QStringLiteral("删除成功!"), Notice, Messages::Information);
    QStringList departedAfterLeaving;
    QStringList wangAfterReturn;
    queueModalAction([&](QDialog* d) {
        auto* status = child<QComboBox>(d, "cbstatus");
        auto* save = child<QPushButton>(d, "bitbtnsave");
        auto* del = child<QPushButton>(d, "bitbtndel");
        dm->EMPADOQuery->setRecNo(rowOf(1));
        // Entry 1 is 离职 and entry 0 is 在职. After the answer No the box keeps its choice, so the
        // second click tries to save the same change.
        status->setCurrentIndex(1);
        save->click(); // No
        save->click(); // refused: loan out
        QCOMPARE(p.db.scalar(QStringLiteral("select status from employee where id=1")).toInt(), 1);
        dm->EMPADOQuery->setRecNo(rowOf(3));
        status->setCurrentIndex(1);
        save->click();
        // Read while the status dialog is still open: the tree behind it has to follow the save at
        // once and not only when the dialog closes.
        departedAfterLeaving = p.children(p.node(QStringLiteral("离职员工")));
        // The list kept its row: set 王五 active again.
        QCOMPARE(dm->EMPADOQuery->integer(QStringLiteral("id")), qint64(3));
        QCOMPARE(status->currentText(), QStringLiteral("离职"));
        status->setCurrentIndex(0);
        save->click();
        wangAfterReturn = p.children(p.node(QStringLiteral("技术部")));
        dm->EMPADOQuery->setRecNo(rowOf(1));
        del->click(); // refused
        // 王五 can be deleted despite his two rows in isborrow, as neither has status 1. The rows
        // themselves stay, which the count of 3 at the end confirms.
        dm->EMPADOQuery->setRecNo(rowOf(3));
        del->click();
        d->reject();
    });
    openEmployeeStatus(&p.main);
    VERIFY_SCRIPT(script);
    // Sorted because only the membership matters here, not the order below the departed node.
    departedAfterLeaving.sort();
    QCOMPARE(departedAfterLeaving, (QStringList{"3)王五", "4)赵六"}));
    QCOMPARE(wangAfterReturn, QStringList{"3)王五"});
    QCOMPARE(p.db.count(QStringLiteral("employee"), QStringLiteral("id=3")), 0);
    QCOMPARE(p.db.count(QStringLiteral("employee"), QStringLiteral("id=1")), 1);
    QVERIFY(!p.node(QStringLiteral("3)王五")).isValid());
    QCOMPARE(p.db.count(QStringLiteral("isborrow")), 3);

    // An empty list: both buttons stop after their question.
    p.db.exec(QStringLiteral("delete from employee"));
    MessageScript empty;
    // With no employee there is no row to act on. The questions are still asked, but no further
    // message may follow the Yes, and nothing may be written.
    empty.expect(QStringLiteral("确定保存吗?"), Messages::AnswerYes)
        .expectConfirm(QStringLiteral("确定删除吗，请慎重考虑！"), Messages::AnswerYes);
    queueModalAction([&](QDialog* d) {
        child<QComboBox>(d, "cbstatus")->setCurrentIndex(1);
        child<QPushButton>(d, "bitbtnsave")->click();
        child<QPushButton>(d, "bitbtndel")->click();
        d->reject();
    });
    openEmployeeStatus(&p.main);
    VERIFY_SCRIPT(empty);
    QCOMPARE(p.db.count(QStringLiteral("employee")), 0);
}

void TestPersonnel::statusOpensFromMenuAndToolbar()
{
    Personnel p;
    seed(p.db);
    // The menu entry and the toolbar button are separate actions that have to lead to the same
    // screen.
    for (const char* name : {"mnuEmpStatus", "tbEmpStatus"}) {
        QString opened;
        QString title;
        queueModalAction([&](QDialog* d) {
            opened = d->objectName();
            title = d->windowTitle();
            d->reject();
        });
        p.main.findChild<QAction*>(QLatin1String(name))->trigger();
        QCOMPARE(opened, QStringLiteral("FRMstausEMPLOYEE"));
        QCOMPARE(title, QStringLiteral("员工状态:"));
    }
}

void TestPersonnel::statusTypedTextCountsTrimmed()
{
    Personnel p;
    seed(p.db);
    p.main.FormShow();
    // Typed into the drop-down: with blanks around it an entry still counts; any other text writes nothing.
    const struct {
        const char* typed;
        const char* message; // after the question; empty for none
        int status;          // of 张三 afterwards
    } cases[] = {{" 离职 ", "离职!", 0}, {"\t在职  ", "在职，努力工作!!!", 1}, {"离", "", 1}};
    // The cases run one after the other on the same employee: 张三 goes from 1 to 0, back to 1, and
    // stays at 1 when the unfinished 离 is typed. The last case would also fail if an unknown text
    // were taken for either status.
    for (const auto& k : cases) {
        MessageScript script;
        script.expect(QStringLiteral("确定保存吗?"), Messages::AnswerYes);
        if (*k.message)
            script.expect(QString::fromUtf8(k.message));
        queueModalAction([&](QDialog* d) {
            dm->EMPADOQuery->locate(QStringLiteral("id"), QStringLiteral("1"));
            child<QComboBox>(d, "cbstatus")->setEditText(QString::fromUtf8(k.typed));
            child<QPushButton>(d, "bitbtnsave")->click();
            d->reject();
        });
        openEmployeeStatus(&p.main);
        VERIFY_SCRIPT(script);
        QCOMPARE(p.db.scalar(QStringLiteral("select status from employee where id=1")).toInt(), k.status);
    }
    // Having left and returned, 张三 is back in his department at his old place, so the tree
    // followed the saves through to the last one.
    QCOMPARE(p.children(p.node(QStringLiteral("行政部"))), (QStringList{"2)李)四", "1)张三"}));
}

void TestPersonnel::saveKeepsOpenNodesAndSelectsSavedNode_data()
{
    QTest::addColumn<int>("department"); // the top-level node the command is given on
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved"); // the node selected afterwards
    // The expected node follows from the counter, which the test sets to 41: the new employee gets
    // 42, and the text of the node is the id, a bracket and the name.
    QTest::newRow("employee add") << 0 << "N_empadd"
                                  << "name"
                                  << "钱九"
                                  << "42)钱九";
    QTest::newRow("department rename") << 2 << "N_bracg"
                                       << "Edit1"
                                       << "研发部"
                                       << "研发部";
    QTest::newRow("department add") << 0 << "N_braadd"
                                    << "Edit1"
                                    << "后勤部"
                                    << "后勤部";
}

// The departments that were open stay open; the saved node is selected, its commands enabled.
void TestPersonnel::saveKeepsOpenNodesAndSelectsSavedNode()
{
    QFETCH(int, department);
    QFETCH(QString, command);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    Personnel p;
    seed(p.db);
    p.db.exec(QStringLiteral("update endid set employee=41"));
    p.main.FormShow();
    // The first two departments are opened and the others stay closed. The adds are given on an
    // open department and the rename on a closed one.
    p.tree()->setExpanded(p.top(1), true);
    p.tree()->setExpanded(p.top(0), true);
    p.select(p.top(department));
    inDialog([&](QDialog* d) {
        child<QLineEdit>(d, box)->setText(typed);
        pressOk(d);
    });
    p.main.findChild<QAction*>(command)->trigger();
    // Asked for again after the command, because the tree may have been rebuilt and the index
    // selected before need not be valid any more.
    const QModelIndex selected = selectedNode(p.tree());
    QVERIFY(selected.isValid());
    QCOMPARE(selected.data().toString(), saved);
    QVERIFY(p.tree()->isExpanded(p.top(0)));
    QVERIFY(p.tree()->isExpanded(p.top(1)));
    // A bracket in the expected text marks the employee case. For the two department commands, the
    // third node was closed before and must still be closed; for the employee case this is not
    // examined.
    QVERIFY(!p.tree()->isExpanded(p.top(2)) || saved.contains(u')'));
    // Editing an employee is enabled exactly when the saved node is an employee. So the commands
    // have to match the new selection without another click by the operator.
    QCOMPARE(p.commands()->N_empcg->isEnabled(), saved.contains(u')'));
}

BRIMVALE_TEST_MAIN(TestPersonnel)
#include "test_personnel.moc"
