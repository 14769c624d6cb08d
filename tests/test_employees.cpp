/*
 * Drives the employee screens: the picker, the record query, the list by department, the dossier,
 * the printout and the edit dialog. A modal dialog blocks its caller, so a test first queues an
 * action, which then runs inside the open dialog, presses its buttons and copies what it sees into
 * locals; the checks follow once the call has returned. The helpers at the top fill the tables and
 * read trees, grids, exports and PDF pages back as plain values. Queued actions and the message
 * responder outlive a dialog, so a test has to use them up or clear them.
 */
#include "fixture.h"

#include "personnel/bumen.h"
#include "personnel/cgaddman.h"
#include "personnel/empmemo.h"
#include "personnel/empprn.h"
#include "personnel/equery.h"
#include "shell/frmmain.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/findemp.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The caller sets the department number, because the tests rely on the order of these numbers.
void addDepartment(TestDatabase& db, int branch, const QString& name)
{
    db.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"), {branch, name});
}

// status is 1 for employed and 0 for departed; branch is a number given to addDepartment. Texts
// are stored as they come, blanks included.
void addEmployee(TestDatabase& db, int id, const QString& gid, const QString& name, int status, int branch)
{
    db.exec(QStringLiteral("insert into employee (id, gid, name, status, branch) values (?, ?, ?, ?, ?)"),
            {id, gid, name, status, branch});
}

// Departments 1 销售部 and 2 财务部; the first employee by department number has left.
void staff(TestDatabase& db)
{
    // Department 2 goes in before 1, so a tree that shows 1 first has sorted by number and not
    // kept the order of insertion.
    addDepartment(db, 2, QStringLiteral("财务部"));
    addDepartment(db, 1, QStringLiteral("销售部"));
    addEmployee(db, 10, QStringLiteral("A10"), QStringLiteral("张三"), 1, 2);
    // Blanks and a tab around gid and name let the tests see where stored text is trimmed.
    addEmployee(db, 11, QStringLiteral(" A11 "), QStringLiteral("  李四 \t"), 0, 1);
    addEmployee(db, 12, QStringLiteral("A12"), QStringLiteral("王五"), 1, 1);
    // Each department now has one employed and one departed employee, so filtering by status and
    // filtering by department give different lists.
    addEmployee(db, 13, QStringLiteral("A13"), QStringLiteral("赵六"), 0, 2);
}

// Runs the picker with the steps acting on the open dialog (which stays open for the steps to close).
std::optional<PickedEmployee> runPicker(std::function<void(QDialog*)> steps)
{
    // Queued before the call, because pickEmployee returns only once the dialog has closed; the
    // locals that the steps capture by reference are therefore still alive when they run. Steps
    // that press OK or cancel hide the dialog, so the accept below takes effect only when they
    // leave it open.
    queueModalAction([steps](QDialog* d) {
        steps(d);
        if (d->isVisible())
            d->done(QDialog::Accepted);
    });
    return pickEmployee(nullptr);
}

// Searches at every depth for the exact caption. occurrence counts equal captions from 0; if there
// are not that many, value() gives a null pointer, which clickNode reports as a failure.
QTreeWidgetItem* node(QDialog* d, const QString& caption, int occurrence = 0)
{
    auto items =
        child<QTreeWidget>(d, "TreeView1")->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return items.value(occurrence);
}

// Setting the current item from code does not raise itemClicked, so the signal is emitted by hand
// in place of a mouse click.
void clickNode(QDialog* d, QTreeWidgetItem* item)
{
    auto* tree = child<QTreeWidget>(d, "TreeView1");
    // A failure here returns from this helper alone; the calling steps go on, with the test
    // already marked as failed.
    QVERIFY(item);
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}

// Reads the first column as displayed, which in the picker is the employee's id. The query list
// shows 工号 there, so it needs gridIds instead.
QStringList listedIds(QDialog* d)
{
    auto* grid = child<DataGrid>(d, "DBGridEh1");
    QStringList ids;
    for (int row = 0; row < grid->rowCount(); ++row)
        ids << grid->cellText(row, 0);
    return ids;
}

// The order counts: the query page and the list by department must both show these titles in this
// sequence, and the export test reads cells by their position in it.
const QStringList ListTitles = {"工号", "姓名",     "性别",     "生日",         "婚否",    "社保号",
                                "民族", "地址",     "籍贯",     "毕业学校",     "专业",    "文化程度",
                                "电话", "手机",     "email",    "参加工作时间", "工龄",    "工作状态",
                                "职务", "正式时间", "试用工资", "正式工资",     "试用时间"};

// Keeping the page layout leaves labels and values on one line but pads them with blanks, which
// callers match with \s+ or remove. Expected texts go through folded() as well, so both sides have
// the same form.
QString layoutText(const QString& path)
{
    return folded(pdfText(path, {QStringLiteral("-layout")}));
}

// An exported cell is itself an array with its value at index 1. The step through QVariant gives a
// string for text and numbers alike.
QStringList rowTexts(const QJsonArray& row)
{
    QStringList texts;
    for (const auto& cell : row)
        texts << cell.toArray().at(1).toVariant().toString();
    return texts;
}

// Asks the dataset for its id column by name, since the grid's first column shows gid, such as A10
// for employee 10.
QStringList gridIds(DataGrid* grid)
{
    QStringList ids;
    for (int row = 0; row < grid->rowCount(); ++row)
        ids << grid->dataset()->textAt(row, grid->dataset()->columnIndex(QStringLiteral("id")));
    return ids;
}

// Employee 30 with every field of the record form set, loaded as the record being edited.
void loadFullEmployee(TestDatabase& db, const QByteArray& photo = QByteArray())
{
    // The employee row holds only the number 4; this gives the edit dialog a department name to
    // print for it.
    addDepartment(db, 4, QStringLiteral("研发部"));
    // The three dates differ (Jobtime 2002-07-01, TempWorktime 2003-03-01, Worktime 2003-06-01),
    // as do the two wages, so a printout that swaps such columns is noticed.
    db.exec(QStringLiteral(
        "insert into employee (id, gid, name, sfid, sex, Birthday, Marriage, Number, Folk, Native, "
        "School, Speciality, Address, Kultur, HandSet, tel, email, Worktype, duty, workyear, "
        "temppay, pay, Jobtime, TempWorktime, Worktime, status, branch, job, study, family, "
        "baktel, Card, Award, Cultivate, memo) values (30, 'E030', '钱一', '110101198001011234', "
        "'女', '1980-01-01', '是', 'SB778', '回族', '江苏南京', '东南大学', '土木工程', "
        "'上海市浦东新区世纪大道8号', '研究生', '13900001111', '021-55556666', 'qian@corp.cn', "
        "'正式工', '主管', 12, 2500, 6800, '2002-07-01', '2003-03-01', '2003-06-01', 1, 4, "
        "'甲公司工程师', '东南大学本科', '父母健在', '紧急联系人王先生', '驾驶证', '年度优秀员工', "
        "'安全培训', '无其它')"));
    // Without a photo no employee_pic row is written at all; that is the empty case of the photo
    // test.
    if (!photo.isEmpty())
        db.exec(QStringLiteral("insert into employee_pic (id, pic) values (30, ?)"), {photo});
    // Dossier and printout work on the row open in this shared dataset and are not told a number,
    // so it must be open before either runs.
    db.dm->ADOempcg->open(QStringLiteral("select * from employee where id=30"));
}

QByteArray bmpBytes(QColor color)
{
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(color);
    return encodeBmp(image);
}

// The darkest pixel inside a rectangle given in millimetres from the page's top left corner.
int darkest(const QImage& page, const QRectF& mm)
{
    // 210 is the width of an A4 page in millimetres. At 40 dots per inch the page is about 331
    // pixels wide, or about 1.58 pixels per millimetre; the same scale serves for the height.
    const qreal px = page.width() / 210.0;
    // Starts at white, so a result of 255 means that nothing was printed inside the rectangle.
    int result = 255;
    for (int y = int(mm.top() * px); y < int(mm.bottom() * px); ++y)
        for (int x = int(mm.left() * px); x < int(mm.right() * px); ++x)
            result = qMin(result, qGray(page.pixel(x, y)));
    return result;
}

// Captions of the root nodes alone; the departments hang below the first root and are read
// separately.
QStringList topLevel(QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}
} // namespace

// Has no fields, so cases share nothing through the object: they build their databases and windows
// as locals. Qt Test finds the private slots by itself; it runs a slot ending in _data first, then
// the test of that name once for each row added.
class TestEmployees : public QObject {
    Q_OBJECT
private slots:
    void pickerOkWithoutClickTakesFirstByDepartment();
    void pickerTreeShowsGroups_data();
    void pickerTreeShowsGroups();
    void pickerSameNameDepartmentsShowTheLastRead();
    void pickerCancelHandsBackNothing();
    void pickerRefreshKeepsStatement();
    void pickerFixtureHelpers();
    void recordQueryOneEmployee();
    void recordQueryAllWithEveryColumnAndExport();
    void listOutputRefusedWhenEmpty_data();
    void listOutputRefusedWhenEmpty();
    void listByDepartmentPrintsGroupInHeader_data();
    void listByDepartmentPrintsGroupInHeader();
    void recordQueryOpensAsOneTab();
    void dossierSavesTrimmedTexts();
    void dossierCancelAndLastPage();
    void dossierSaveErrorKeepsWindowOpen();
    void printoutHoldsFormAndDossier();
    void printoutShowsEditDialogInput();
    void printoutPhotoBox();
    void editDialogDossierSurvivesCancel();
    void editDialogPrintsUnsavedInput();
};

void TestEmployees::pickerOkWithoutClickTakesFirstByDepartment()
{
    // Declared before the windows that use it, here and in the other tests, so it is destroyed
    // after them.
    TestDatabase db;
    staff(db);
    QStringList tree;
    QStringList departments;
    QStringList ids;
    QStringList boxes;
    // Nothing is clicked in the tree: this checks the list as it opens and the row that OK takes
    // from it.
    const auto picked = runPicker([&](QDialog* d) {
        auto* t = child<QTreeWidget>(d, "TreeView1");
        tree = topLevel(t);
        for (int i = 0; i < t->topLevelItem(0)->childCount(); ++i)
            departments << t->topLevelItem(0)->child(i)->text(0);
        QVERIFY(t->topLevelItem(0)->isExpanded());
        ids = listedIds(d);
        // The boxes are already filled from the first row of the list, before any click.
        boxes = {child<QLineEdit>(d, "edtid")->text(), child<QLineEdit>(d, "edtgid")->text(),
                 child<QLineEdit>(d, "edtname")->text()};
        child<QPushButton>(d, "bitbtnok")->click();
    });
    QCOMPARE(tree, QStringList({QStringLiteral("在职员工"), QStringLiteral("离职员工")}));
    QCOMPARE(departments, QStringList({QStringLiteral("销售部"), QStringLiteral("财务部")}));
    // Everyone, departed included, by department number.
    QCOMPARE(ids.size(), 4);
    // 11 and 12 are both in department 1 and are compared as a set, since the point is the order
    // of departments: they precede 10 and 13 although 10 was stored first.
    QCOMPARE(QSet<QString>(ids.begin(), ids.begin() + 2), QSet<QString>({"11", "12"}));
    QCOMPARE(boxes[0], QStringLiteral("11"));
    // The box shows the stored text with its blanks, whereas the name handed back has lost its
    // own.
    QCOMPARE(boxes[1], QStringLiteral(" A11 "));
    QVERIFY(picked.has_value());
    QCOMPARE(picked->id, QStringLiteral("11"));
    QCOMPARE(picked->name, QStringLiteral("李四"));
}

void TestEmployees::pickerTreeShowsGroups_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("rename"); // a department renamed after the tree was built
    QTest::addColumn<QStringList>("ids");
    // The department decides the order: 12 is in department 1 and 10 in department 2, so 12 comes
    // first despite the higher number.
    QTest::newRow("active") << QStringLiteral("在职员工") << QString() << QStringList{"12", "10"};
    QTest::newRow("departed") << QStringLiteral("离职员工") << QString() << QStringList{"11", "13"};
    // 财务部 also holds 13, who has departed; a department node lists employed staff only.
    QTest::newRow("department") << QStringLiteral("财务部") << QString() << QStringList{"10"};
    // The tree keeps the old caption while the table has the new one. The click looks the
    // department up by its caption, finds none and leaves the list empty.
    QTest::newRow("renamed department")
        << QStringLiteral("财务部") << QStringLiteral("总务部") << QStringList{};
}

void TestEmployees::pickerTreeShowsGroups()
{
    QFETCH(QString, caption);
    QFETCH(QString, rename);
    QFETCH(QStringList, ids);
    TestDatabase db;
    staff(db);
    QStringList listed;
    QString box;
    const auto picked = runPicker([&](QDialog* d) {
        if (!rename.isEmpty())
            db.exec(QStringLiteral("update bra set name=? where name=?"), {rename, caption});
        clickNode(d, node(d, caption));
        listed = listedIds(d);
        box = child<QLineEdit>(d, "edtid")->text();
        child<QPushButton>(d, "bitbtnok")->click();
    });
    QCOMPARE(listed, ids);
    // For an empty list value(0) is a null QString, which compares equal to the text of an empty
    // box.
    QCOMPARE(box, ids.value(0));
    // OK on an empty list hands back nothing, like a cancel.
    QCOMPARE(picked.has_value(), !ids.isEmpty());
    if (picked)
        QCOMPARE(picked->id, ids.first());
}

void TestEmployees::pickerSameNameDepartmentsShowTheLastRead()
{
    TestDatabase db;
    addDepartment(db, 3, QStringLiteral("后勤部"));
    addDepartment(db, 1, QStringLiteral("后勤部"));
    // One employee per department, so the number listed tells which department the caption led to.
    addEmployee(db, 20, QStringLiteral("B20"), QStringLiteral("甲"), 1, 3);
    addEmployee(db, 21, QStringLiteral("B21"), QStringLiteral("乙"), 1, 1);
    QStringList first;
    QStringList second;
    runPicker([&](QDialog* d) {
        clickNode(d, node(d, QStringLiteral("后勤部"), 0));
        first = listedIds(d);
        clickNode(d, node(d, QStringLiteral("后勤部"), 1));
        second = listedIds(d);
        child<QPushButton>(d, "bitbtncancel")->click();
    });
    // Department 1 was read last (rows in the order stored), so both nodes show its employees.
    QCOMPARE(first, QStringList{"21"});
    // Had each node used its own department, one of the two clicks would have listed 20.
    QCOMPARE(second, QStringList{"21"});
}

void TestEmployees::pickerCancelHandsBackNothing()
{
    TestDatabase db;
    staff(db);
    QStringList boxes;
    auto picked = runPicker([&](QDialog* d) {
        clickNode(d, node(d, QStringLiteral("财务部")));
        // The boxes are read after the click, while the dialog object still exists: cancelling
        // empties them. The click also hides the dialog, so runPicker does not accept it
        // afterwards.
        child<QPushButton>(d, "bitbtncancel")->click();
        boxes = {child<QLineEdit>(d, "edtid")->text(), child<QLineEdit>(d, "edtgid")->text(),
                 child<QLineEdit>(d, "edtname")->text()};
    });
    QCOMPARE(boxes, QStringList({QString(), QString(), QString()}));
    QVERIFY(!picked.has_value());
    // The close box cancels too.
    picked = runPicker([](QDialog* d) { d->reject(); });
    QVERIFY(!picked.has_value());
}

void TestEmployees::pickerRefreshKeepsStatement()
{
    TestDatabase db;
    staff(db);
    QStringList departments;
    QStringList listed;
    runPicker([&](QDialog* d) {
        // A group other than the opening list is chosen, so a refresh that fell back to everyone
        // would show 10 as well.
        clickNode(d, node(d, QStringLiteral("离职员工")));
        // Both changes are made behind the open dialog. One concerns the tree and the other the
        // list, so the button is checked for reading both again.
        addDepartment(db, 3, QStringLiteral("新部门"));
        db.exec(QStringLiteral("update employee set status=0 where id=12"));
        child<QPushButton>(d, "btnrefresh")->click();
        auto* tree = child<QTreeWidget>(d, "TreeView1");
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            departments << tree->topLevelItem(0)->child(i)->text(0);
        listed = listedIds(d);
        child<QPushButton>(d, "bitbtncancel")->click();
    });
    QCOMPARE(departments,
             QStringList({QStringLiteral("销售部"), QStringLiteral("财务部"), QStringLiteral("新部门")}));
    // Still the departed employees, read again.
    QCOMPARE(listed, QStringList({"11", "12", "13"}));
}

void TestEmployees::pickerFixtureHelpers()
{
    TestDatabase db;
    staff(db);
    pickNextEmployee(QStringLiteral("13"));
    auto picked = pickEmployee(nullptr);
    QVERIFY(picked.has_value());
    QCOMPARE(picked->id, QStringLiteral("13"));
    QCOMPARE(picked->name, QStringLiteral("赵六"));
    cancelNextPicker();
    QVERIFY(!pickEmployee(nullptr).has_value());
    // Each helper must queue exactly what one picker uses up; a leftover would answer the first
    // dialog of a later test.
    QVERIFY(!modalActionsPending());
}

void TestEmployees::recordQueryOneEmployee()
{
    TestDatabase db;
    staff(db);
    // The page is never shown; click() works on the buttons of a hidden widget.
    Tfrmequery page;
    auto* name = child<QLineEdit>(&page, "edtname");
    // Nothing chosen yet: "查询" does nothing.
    child<QPushButton>(&page, "btnquery")->click();
    QVERIFY(!page.grid()->dataset()->isOpen());

    pickNextEmployee(QStringLiteral("11")); // departed, and stored with blanks around the name
    child<QToolButton>(&page, "btnpick")->click();
    QCOMPARE(name->text(), QStringLiteral("李四"));
    child<QPushButton>(&page, "btnquery")->click();
    QCOMPARE(gridIds(page.grid()), QStringList{"11"});
    // The footer counts the rows listed, one here, and not the four employees stored.
    QCOMPARE(page.grid()->footerText(0), QStringLiteral("1"));

    // The number no longer exists: no row.
    db.exec(QStringLiteral("delete from employee where id=11"));
    // The choice of 11 still stands, so the query does run and finds nothing, unlike the first
    // click, where no choice was made.
    child<QPushButton>(&page, "btnquery")->click();
    QCOMPARE(page.grid()->rowCount(), 0);

    // A cancelled choice empties the boxes, and "查询" then leaves the list alone.
    child<QPushButton>(&page, "btnall")->click();
    // The full list was loaded first on purpose: three rows still there after the query show that
    // it was not run with empty boxes.
    cancelNextPicker();
    child<QToolButton>(&page, "btnpick")->click();
    QCOMPARE(name->text(), QString());
    child<QPushButton>(&page, "btnquery")->click();
    QCOMPARE(page.grid()->rowCount(), 3);

    // "按部门查询" opens the list by department over everyone.
    QString opened;
    // Stays at -1 if the dialog never opens, so that case cannot pass for a list.
    int listed = -1;
    queueModalAction([&](QDialog* d) {
        opened = d->objectName();
        listed = child<DataGrid>(d, "DBGridEh1")->rowCount();
        child<QPushButton>(d, "bitbtnok")->click();
    });
    child<QPushButton>(&page, "btnbumen")->click();
    QCOMPARE(opened, QStringLiteral("frmbumen"));
    // The row of 11 was deleted above, which leaves 10, 12 and 13.
    QCOMPARE(listed, 3);
}

void TestEmployees::recordQueryAllWithEveryColumnAndExport()
{
    TestDatabase db;
    staff(db);
    // A date, a number and a text, to be followed into the exported file.
    db.exec(
        QStringLiteral("update employee set Birthday='1980-02-03', pay=3200, email='z@x.cn' where id=10"));
    Tfrmequery page;
    child<QPushButton>(&page, "btnall")->click();
    DataGrid* grid = page.grid();
    // The shared list, then what an import needs besides.
    const QStringList titles = ListTitles + QStringList{"身份证号码", "部门"};
    QCOMPARE(grid->visibleTitles(), titles);
    // Everyone, departed included, by number; the count stands under "工号".
    QCOMPARE(gridIds(grid), QStringList({"10", "11", "12", "13"}));
    QCOMPARE(grid->footerKind(0), DataGrid::FooterCount);
    QCOMPARE(grid->footerText(0), QStringLiteral("4"));

    // Given without an extension; the export adds .xls, as the name read back shows.
    const QString path = db.folder() + QStringLiteral("/staff");
    queueFileName(path);
    child<QPushButton>(&page, "btnexcel")->click();
    const QJsonArray rows = readXlsRows(path + QStringLiteral(".xls"));
    QCOMPARE(rows.size(), 6); // titles, four employees, footer
    QCOMPARE(rowTexts(rows[0].toArray()), titles);
    const QStringList first = rowTexts(rows[1].toArray());
    // Row 1 is employee 10, the lowest id. Positions follow ListTitles from 0: 3 is 生日, 14 is
    // email and 21 is 正式工资.
    QCOMPARE(first.value(0), QStringLiteral("A10"));
    QCOMPARE(first.value(1), QStringLiteral("张三"));
    QCOMPARE(first.value(3), QStringLiteral("1980-02-03"));
    QCOMPARE(first.value(14), QStringLiteral("z@x.cn"));
    // Compared as a number, so it does not matter how the file writes 3200.
    QCOMPARE(first.value(21).toDouble(), 3200.0);
}

void TestEmployees::listOutputRefusedWhenEmpty_data()
{
    QTest::addColumn<bool>("byDepartment");
    QTest::addColumn<QString>("button");
    QTest::newRow("record query, print") << false << QStringLiteral("btnprint");
    QTest::newRow("record query, export") << false << QStringLiteral("btnexcel");
    QTest::newRow("by department, print") << true << QStringLiteral("btnprint");
    QTest::newRow("by department, export") << true << QStringLiteral("btnexcel");
}

void TestEmployees::listOutputRefusedWhenEmpty()
{
    QFETCH(bool, byDepartment);
    QFETCH(QString, button);
    TestDatabase db;
    staff(db);
    // Has no employees, which gives an open list of zero rows. The query page covers the other
    // kind of empty, a dataset that was never opened; both must end in the same warning.
    addDepartment(db, 5, QStringLiteral("空部门"));
    const QString path = db.folder() + QStringLiteral("/empty.xls");
    MessageScript script;
    script.expect(QStringLiteral("没有数据，不能输出！"), QStringLiteral("信息提示"), Messages::Warning);
    // Neither a preview nor a save dialog may open.
    queueModalAction([](QDialog* d) { d->reject(); });
    // Queued in order to be left over: the checks at the end find the dialog action and this name
    // still waiting, so no preview or save dialog asked for them.
    queueFileName(path);
    if (byDepartment) {
        Tfrmbumen list;
        // Called directly, because the list is not run as a dialog here; the tree can be searched
        // and clicked after it.
        list.FormShow();
        clickNode(&list, node(&list, QStringLiteral("空部门")));
        QCOMPARE(list.grid()->rowCount(), 0);
        list.findChild<QPushButton*>(button)->click();
    } else {
        Tfrmequery page; // nothing queried yet
        page.findChild<QPushButton*>(button)->click();
    }
    VERIFY_SCRIPT(script);
    QVERIFY(modalActionsPending());
    // Asks for a file name as an export would; getting this path back shows that the queued name
    // is still there.
    QCOMPARE(chooseSaveFile(nullptr, QString()), path);
    QVERIFY(!QFile::exists(path));
    // Left in the queue, it would reject the first dialog of the next test.
    discardModalActions(); // the unused preview or save action
}

void TestEmployees::listByDepartmentPrintsGroupInHeader_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("absent");
    // An empty caption stands for no click: everyone is listed and the label is printed without a
    // group.
    QTest::newRow("no node") << QString() << QStringList{"张三", "李四", "王五", "赵六"} << QStringList{};
    QTest::newRow("active") << QStringLiteral("在职员工") << QStringList{"张三", "王五"}
                            << QStringList{"李四", "赵六"};
    QTest::newRow("departed") << QStringLiteral("离职员工") << QStringList{"李四", "赵六"}
                              << QStringList{"张三", "王五"};
    // 销售部 holds 11 too, but as departed, so one name is expected.
    QTest::newRow("department") << QStringLiteral("销售部") << QStringList{"王五"}
                                << QStringList{"张三", "李四", "赵六"};
}

void TestEmployees::listByDepartmentPrintsGroupInHeader()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, names);
    QFETCH(QStringList, absent);
    TestDatabase db;
    staff(db);
    Tfrmbumen list;
    list.FormShow();
    QCOMPARE(list.grid()->visibleTitles(), ListTitles);
    if (!caption.isEmpty()) {
        clickNode(&list, node(&list, caption));
        // A click on the blank area below the nodes keeps the node, as the list still shows its group.
        list.show();
        // The viewport has its real size only once the window is on screen, and the click is aimed
        // by that size.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto* tree = child<QTreeWidget>(&list, "TreeView1");
        // Five pixels above the lower edge, below the few nodes here. The next check fails the
        // test should a node ever reach that far down.
        const QPoint blank(tree->viewport()->width() / 2, tree->viewport()->height() - 5);
        QVERIFY(!tree->itemAt(blank));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, blank);
        QCOMPARE(tree->selectedItems().value(0), node(&list, caption));
    }
    const QString path = db.folder() + QStringLiteral("/list.pdf");
    // Queued before the click, since the preview opens within it. That nothing is pending
    // afterwards shows that the preview did open.
    printNextPreviewTo(path);
    child<QPushButton>(&list, "btnprint")->click();
    QVERIFY(!modalActionsPending());
    const QString text = layoutText(path);
    QVERIFY2(text.contains(QStringLiteral("[员工清单]")), qPrintable(text));
    // The left header: the label and the node's text, then the title.
    const QRegularExpression header(QRegularExpression::escape(folded(QStringLiteral("部门：") + caption)) +
                                    QStringLiteral("\\s+\\[员工清单\\]"));
    // For 销售部 the pattern is 部门：销售部, then blanks, then [员工清单]. With no node only blanks may stand
    // between the label and the title, so a group name printed by mistake fails as well.
    QVERIFY2(text.contains(header), qPrintable(text));
    for (const QString& n : names)
        QVERIFY2(text.contains(n), qPrintable(n));
    for (const QString& n : absent)
        QVERIFY2(!text.contains(n), qPrintable(n));
}

void TestEmployees::recordQueryOpensAsOneTab()
{
    TestDatabase db;
    Tfrmmain main;
    main.findChild<QAction*>(QStringLiteral("mnuEmpQuery"))->trigger();
    // The workspace starts with a tab of its own at index 0, so the query page becomes index 1.
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->tabText(1), QStringLiteral("员工档案："));
    QWidget* page = main.workspace->widget(1)->findChild<Tfrmequery*>();
    QVERIFY(page);
    // Moves away from the page, so that the toolbar's action has to bring it back to the front.
    main.workspace->setCurrentIndex(0);
    main.findChild<QAction*>(QStringLiteral("tbEmpQuery"))->trigger();
    QCOMPARE(main.workspace->count(), 2);
    QCOMPARE(main.workspace->currentIndex(), 1);
    // The same pointer means that the open page was reused and not replaced by a new one.
    QCOMPARE(main.workspace->widget(1)->findChild<Tfrmequery*>(), page);
}

void TestEmployees::dossierSavesTrimmedTexts()
{
    TestDatabase db;
    loadFullEmployee(db);
    Tfrmempmemo memo;
    QStringList titles;
    QStringList shown;
    queueModalAction([&](QDialog* d) {
        auto* pages = child<QTabWidget>(d, "PageControl1");
        // Read before the texts are replaced, to check that the pages opened with their stored
        // columns.
        for (int i = 0; i < pages->count(); ++i) {
            titles << pages->tabText(i);
            shown << qobject_cast<QPlainTextEdit*>(pages->widget(i))->toPlainText();
        }
        // Each text carries the name of its own column, so two pages saved into each other's
        // columns would be noticed.
        for (const DossierText& t : DossierTexts)
            child<QPlainTextEdit>(d, t.column)
                ->setPlainText(
                    QStringLiteral(" \n\t\r\n%1 新\n第二行\u3000 \n\n").arg(QLatin1String(t.column)));
        child<QPushButton>(d, "bitbtnsave")->click();
    });
    QCOMPARE(memo.run(), int(QDialog::Accepted));
    QCOMPARE(memo.windowTitle(), QStringLiteral("人事档案信息："));
    QVERIFY(!(memo.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(titles, QStringList({"工作简历", "教育简历", "家庭成员", "备用联系", "卡证信息", "奖罚记录",
                                  "培训记录", "其它备注"}));
    // Spot checks at three positions: page 0 shows job, page 4 Card and page 7 memo.
    QCOMPARE(shown.value(0), QStringLiteral("甲公司工程师"));
    QCOMPARE(shown.value(4), QStringLiteral("驾驶证"));
    QCOMPARE(shown.value(7), QStringLiteral("无其它"));
    // Codes 0 to 32 go at both ends; the ideographic space stays.
    for (const DossierText& t : DossierTexts)
        QCOMPARE(db.scalar(QStringLiteral("select %1 from employee where id=30").arg(QLatin1String(t.column)))
                     .toString(),
                 QStringLiteral("%1 新\n第二行\u3000").arg(QLatin1String(t.column)));
    // A column outside the dossier, to show that saving leaves the rest of the row alone.
    QCOMPARE(db.scalar(QStringLiteral("select name from employee where id=30")).toString(),
             QStringLiteral("钱一"));
}

void TestEmployees::dossierCancelAndLastPage()
{
    TestDatabase db;
    loadFullEmployee(db);
    // One object for both runs, because it is what remembers the page last shown.
    Tfrmempmemo memo;
    int firstPage = -1;
    queueModalAction([&](QDialog* d) {
        firstPage = child<QTabWidget>(d, "PageControl1")->currentIndex();
        // Page 6 is 培训记录, which edits Cultivate.
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(6);
        child<QPlainTextEdit>(d, "Cultivate")->setPlainText(QStringLiteral("未保存"));
        child<QPushButton>(d, "bitbtncancel")->click();
    });
    QCOMPARE(memo.run(), int(QDialog::Rejected));
    QCOMPARE(firstPage, 0);
    QCOMPARE(db.scalar(QStringLiteral("select Cultivate from employee where id=30")).toString(),
             QStringLiteral("安全培训"));
    int secondPage = -1;
    QString shown;
    queueModalAction([&](QDialog* d) {
        secondPage = child<QTabWidget>(d, "PageControl1")->currentIndex();
        shown = child<QPlainTextEdit>(d, "Cultivate")->toPlainText();
        d->reject();
    });
    memo.run();
    QCOMPARE(secondPage, 6);
    QCOMPARE(shown, QStringLiteral("安全培训")); // the row again, not the abandoned typing
}

void TestEmployees::dossierSaveErrorKeepsWindowOpen()
{
    TestDatabase db;
    loadFullEmployee(db);
    // Makes every update of employee fail with this text, which must then reach the user in the
    // message.
    db.refuse(QStringLiteral("update"), QStringLiteral("employee"), QStringLiteral("refused"));
    QVector<Messages::Message> seen;
    // Answers the message boxes in place of a user and keeps them for the checks. It refers to the
    // local seen, so it must be removed before the test returns.
    Messages::setResponder([&](const Messages::Message& m) {
        seen << m;
        return Messages::AnswerOk;
    });
    Tfrmempmemo memo;
    bool openAfterSave = false;
    queueModalAction([&](QDialog* d) {
        child<QPlainTextEdit>(d, "job")->setPlainText(QStringLiteral("新经历"));
        child<QPushButton>(d, "bitbtnsave")->click();
        // Noted here because the dialog is closed by the time run() returns. The reject that
        // follows is needed: after a refused save the window stays open and run() would not end.
        openAfterSave = d->isVisible();
        d->reject();
    });
    memo.run();
    // Comes before the checks, since a failing QVERIFY returns at once and would leave the
    // responder referring to a local that is gone.
    Messages::setResponder(nullptr);
    QVERIFY(openAfterSave);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].icon, Messages::Critical);
    QVERIFY2(seen[0].text.contains(QStringLiteral("refused")), qPrintable(seen[0].text));
    QCOMPARE(db.scalar(QStringLiteral("select job from employee where id=30")).toString(),
             QStringLiteral("甲公司工程师"));
}

void TestEmployees::printoutHoldsFormAndDossier()
{
    TestDatabase db;
    loadFullEmployee(db);
    // Eight characters 300 times make 2400, followed by an end mark of four: more than the block
    // holds, so the mark tells whether the rest was cut off.
    const QString longText = QStringLiteral("很长的工作经历，").repeated(300) + QStringLiteral("末尾标记");
    db.exec(QStringLiteral("update employee set job=? where id=30"), {longText});
    // The dataset was opened before the update and would still print the short text.
    db.dm->ADOempcg->refresh();
    Tfrmempprn prn;
    QCOMPARE(prn.windowTitle(), QStringLiteral("报表打印："));
    const QString path = db.folder() + QStringLiteral("/record.pdf");
    // No dialog is passed, so the values come from the open record.
    prn.renderPdf(nullptr, path);
    const QString text = layoutText(path);
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("员\\s*工\\s*档\\s*案\\s*表"))),
             qPrintable(text));
    // Jobtime is printed as 毕业时间, TempWorktime as 试用时间 and Worktime as 转正时间. 部门： has no value
    // here, so only the label is demanded. 照 and 片 are separate entries because they need not
    // stand on one line.
    const QStringList labelsAndValues = {"姓名：钱一",
                                         "工号：E030",
                                         "性别：女",
                                         "生日：1980-01-01",
                                         "民族：回族",
                                         "婚否：是",
                                         "籍贯：江苏南京",
                                         "身份证：110101198001011234",
                                         "电话：021-55556666",
                                         "手机：13900001111",
                                         "E-MAIL：qian@corp.cn",
                                         "职务：主管",
                                         "职业状态：正式工",
                                         "毕业学校：东南大学",
                                         "专业：土木工程",
                                         "文化程度：研究生",
                                         "社保号：SB778",
                                         "工龄：12",
                                         "试用工资：2500",
                                         "毕业时间：2002-07-01",
                                         "转正工资：6800",
                                         "试用时间：2003-03-01",
                                         "转正时间：2003-06-01",
                                         "联系地址：上海市浦东新区世纪大道8号",
                                         "教育简历：东南大学本科",
                                         "家庭成员：父母健在",
                                         "备用联系：紧急联系人王先生",
                                         "证卡：驾驶证",
                                         "奖罚记录：年度优秀员工",
                                         "培训记录：安全培训",
                                         "其他：无其它",
                                         "工作简历：很长的工作经历",
                                         "部门：",
                                         "照",
                                         "片"};
    // The layout puts padding between label and value, so blanks and tabs go; line breaks stay.
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("[ \\t]")));
    for (const QString& item : labelsAndValues)
        QVERIFY2(compact.contains(folded(item)), qPrintable(item + "\n" + text));
    const QString today = chineseShortDate(QDate::currentDate());
    QVERIFY2(compact.contains(folded(QStringLiteral("制单时间：") + today).remove(u' ')), qPrintable(today));
    // The long history stays inside its block.
    QVERIFY(!text.contains(QStringLiteral("末尾标记")));
}

void TestEmployees::printoutShowsEditDialogInput()
{
    // The edit dialog's contract: field controls named after their columns, "branchName", a photo box.
    TestDatabase db;
    loadFullEmployee(db);
    // A bare dialog with four controls takes the place of the real one. The printout finds them by
    // object name, and a field without a control falls back to the record, as 工号 does.
    QDialog edit;
    named(new QLineEdit(QStringLiteral("  孙二  "), &edit), QStringLiteral("name"));
    // The combo box has no entries, so what is printed must be its typed text and not a selected
    // item.
    auto* duty = named(new QComboBox(&edit), QStringLiteral("duty"));
    duty->setEditable(true);
    duty->setEditText(QStringLiteral("经理"));
    auto* birthday = named(new QDateEdit(&edit), QStringLiteral("Birthday"));
    birthday->setDate(QDate(1979, 12, 31));
    named(new QLineEdit(QStringLiteral("财务二部"), &edit), QStringLiteral("branchName"));
    Tfrmempprn prn;
    const QString path = db.folder() + QStringLiteral("/record.pdf");
    prn.renderPdf(&edit, path);
    QString text = layoutText(path);
    text.remove(QRegularExpression(QStringLiteral("[ \\t]")));
    for (const char* item : {"姓名：孙二", "职务：经理", "生日：1979-12-31", "部门：财务二部", "工号：E030"})
        QVERIFY2(text.contains(folded(item)), qPrintable(QString(item) + "\n" + text));
    // The stored name may not appear anywhere, not even beside the typed one.
    QVERIFY(!text.contains(QStringLiteral("钱一")));
}

void TestEmployees::printoutPhotoBox()
{
    const QRectF photoBox(172, 34, 26, 52); // inside the box (page millimetres), clear of its rules
    // No photo, and one stored in each of the formats the photo box stores.
    QImage black(40, 50, QImage::Format_RGB32);
    black.fill(Qt::black);
    const auto encoded = [&black](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        black.save(&buffer, format);
        return bytes;
    };
    // Each round has its own database, so employee 30 can be stored again and no photo remains
    // from the round before.
    for (const QByteArray& photo : {QByteArray(), bmpBytes(Qt::black), encoded("PNG"), encoded("JPEG")}) {
        const bool withPhoto = !photo.isEmpty();
        TestDatabase db;
        loadFullEmployee(db, photo);
        Tfrmempprn prn;
        const QString path = db.folder() + QStringLiteral("/record.pdf");
        prn.renderPdf(nullptr, path);
        const QImage page = pdfPageImage(path, 40); // one pixel is about 0.635 mm
        QVERIFY(!page.isNull());
        // Scaling and JPEG may lighten black a little, so anything below 60 counts as a photo;
        // without one the inside must be pure white.
        if (withPhoto)
            QVERIFY(darkest(page, photoBox) < 60);
        else
            QCOMPARE(darkest(page, photoBox), 255);
    }
}

void TestEmployees::editDialogDossierSurvivesCancel()
{
    TestDatabase db;
    loadFullEmployee(db);
    Tfrmempmemo memo;
    // The test hands the edit dialog no pointer to the dossier; its button finds this window
    // through the registry.
    Registry::add(&memo);
    Tfrmcgaddman edit(30);
    QString dossierOpened;
    // The queue follows the order in which dialogs open. This action starts in the edit dialog;
    // its click on btnDossier opens the dossier, where the second action runs, and only when that
    // has closed does the click on cancel follow.
    queueModalAction([&](QDialog* d) {
        child<QLineEdit>(d, "name")->setText(QStringLiteral("孙二"));
        child<QLineEdit>(d, "pay")->setText(QStringLiteral("7100"));
        child<QPushButton>(d, "btnDossier")->click();
        child<QPushButton>(d, "bitbtncancel")->click();
    });
    queueModalAction([&](QDialog* d) {
        dossierOpened = d->objectName();
        child<QPlainTextEdit>(d, "job")->setPlainText(QStringLiteral(" \n 乙公司经理\n\t"));
        child<QPushButton>(d, "bitbtnsave")->click();
    });
    MessageScript none;
    edit.run();
    VERIFY_SCRIPT(none);
    QCOMPARE(dossierOpened, QStringLiteral("frmempmemo"));
    // Both the dossier and what had been typed before it was saved stay, the edit dialog's "取消"
    // notwithstanding.
    QCOMPARE(db.scalar(QStringLiteral("select job from employee where id=30")).toString(),
             QStringLiteral("乙公司经理"));
    QCOMPARE(db.scalar(QStringLiteral("select name from employee where id=30")).toString(),
             QStringLiteral("孙二"));
    QCOMPARE(db.scalar(QStringLiteral("select pay from employee where id=30")).toInt(), 7100);
    // Birthday and study were touched in neither dialog and must keep their stored values.
    QCOMPARE(db.scalar(QStringLiteral("select Birthday from employee where id=30")).toString(),
             QStringLiteral("1980-01-01"));
    QCOMPARE(db.scalar(QStringLiteral("select study from employee where id=30")).toString(),
             QStringLiteral("东南大学本科"));
}

void TestEmployees::editDialogPrintsUnsavedInput()
{
    TestDatabase db;
    loadFullEmployee(db);
    Tfrmempprn prn;
    Registry::add(&prn);
    Tfrmcgaddman edit(30);
    const QString path = db.folder() + QStringLiteral("/record.pdf");
    queueModalAction([&](QDialog* d) {
        child<QLineEdit>(d, "name")->setText(QStringLiteral("孙二"));
        child<QDateEdit>(d, "Worktime")->setDate(QDate(2004, 5, 6));
        child<QPushButton>(d, "btnPrint")->click();
        child<QPushButton>(d, "bitbtncancel")->click();
    });
    // Queued second, because the preview opens from within the first action, at the click on
    // btnPrint.
    printNextPreviewTo(path);
    edit.run();
    QVERIFY(!modalActionsPending());
    QString text = layoutText(path);
    text.remove(QRegularExpression(QStringLiteral("[ \\t]")));
    // Typed values stand next to values left as loaded, which shows that the page is drawn from
    // the dialog's present state and not from the stored row alone.
    for (const char* item :
         {"姓名：孙二", "转正时间：2004-05-06", "部门：研发部", "工号：E030", "其他：无其它"})
        QVERIFY2(text.contains(folded(item)), qPrintable(QString(item) + "\n" + text));
    // Nothing was saved.
    QCOMPARE(db.scalar(QStringLiteral("select name from employee where id=30")).toString(),
             QStringLiteral("钱一"));
}

// The moc include after this line is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
BRIMVALE_TEST_MAIN(TestEmployees)
#include "test_employees.moc"
