#include "fixture.h"

#include "personnel/findemp.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void addDepartment(TestDatabase& db, int branch, const QString& name)
{
    db.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"), {branch, name});
}

void addEmployee(TestDatabase& db, int id, const QString& gid, const QString& name, int status, int branch)
{
    db.exec(QStringLiteral("insert into employee (id, gid, name, status, branch) values (?, ?, ?, ?, ?)"),
            {id, gid, name, status, branch});
}

// Departments 1 销售部 and 2 财务部; the first employee by department number has left.
void staff(TestDatabase& db)
{
    addDepartment(db, 2, QStringLiteral("财务部"));
    addDepartment(db, 1, QStringLiteral("销售部"));
    addEmployee(db, 10, QStringLiteral("A10"), QStringLiteral("张三"), 1, 2);
    addEmployee(db, 11, QStringLiteral(" A11 "), QStringLiteral("  李四 \t"), 0, 1);
    addEmployee(db, 12, QStringLiteral("A12"), QStringLiteral("王五"), 1, 1);
    addEmployee(db, 13, QStringLiteral("A13"), QStringLiteral("赵六"), 0, 2);
}

// Runs the picker with the steps acting on the open dialog (which stays open for the steps to close).
std::optional<PickedEmployee> runPicker(std::function<void(QDialog*)> steps)
{
    queueModalAction([steps](QDialog* d) {
        steps(d);
        if (d->isVisible())
            d->done(QDialog::Accepted);
    });
    return pickEmployee(nullptr);
}

QTreeWidgetItem* node(QDialog* d, const QString& caption, int occurrence = 0)
{
    auto items =
        child<QTreeWidget>(d, "TreeView1")->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return items.value(occurrence);
}

void clickNode(QDialog* d, QTreeWidgetItem* item)
{
    auto* tree = child<QTreeWidget>(d, "TreeView1");
    QVERIFY(item);
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}

QStringList listedIds(QDialog* d)
{
    auto* grid = child<DataGrid>(d, "DBGridEh1");
    QStringList ids;
    for (int row = 0; row < grid->rowCount(); ++row)
        ids << grid->cellText(row, 0);
    return ids;
}

QStringList topLevel(QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}
} // namespace

class TestEmployees : public QObject {
    Q_OBJECT
private slots:
    void pickerOkWithoutClickTakesFirstByDepartment();
    void pickerTreeShowsGroups_data();
    void pickerTreeShowsGroups();
    void pickerSameNameDepartmentsShowTheLastRead();
    void pickerCancelHandsBackNothing();
    void pickerFixtureHelpers();
};

void TestEmployees::pickerOkWithoutClickTakesFirstByDepartment()
{
    TestDatabase db;
    staff(db);
    QStringList tree;
    QStringList departments;
    QStringList ids;
    QStringList boxes;
    const auto picked = runPicker([&](QDialog* d) {
        auto* t = child<QTreeWidget>(d, "TreeView1");
        tree = topLevel(t);
        for (int i = 0; i < t->topLevelItem(0)->childCount(); ++i)
            departments << t->topLevelItem(0)->child(i)->text(0);
        QVERIFY(t->topLevelItem(0)->isExpanded());
        ids = listedIds(d);
        boxes = {child<QLineEdit>(d, "edtid")->text(), child<QLineEdit>(d, "edtgid")->text(),
                 child<QLineEdit>(d, "edtname")->text()};
        child<QPushButton>(d, "bitbtnok")->click();
    });
    QCOMPARE(tree, QStringList({QStringLiteral("在职员工"), QStringLiteral("离职员工")}));
    QCOMPARE(departments, QStringList({QStringLiteral("销售部"), QStringLiteral("财务部")}));
    // Everyone, departed included, by department number.
    QCOMPARE(ids.size(), 4);
    QCOMPARE(QSet<QString>(ids.begin(), ids.begin() + 2), QSet<QString>({"11", "12"}));
    QCOMPARE(boxes[0], QStringLiteral("11"));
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
    QTest::newRow("active") << QStringLiteral("在职员工") << QString() << QStringList{"12", "10"};
    QTest::newRow("departed") << QStringLiteral("离职员工") << QString() << QStringList{"11", "13"};
    QTest::newRow("department") << QStringLiteral("财务部") << QString() << QStringList{"10"};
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
    QCOMPARE(box, ids.value(0));
    QCOMPARE(picked.has_value(), !ids.isEmpty());
    if (picked)
        QCOMPARE(picked->id, ids.first());
}

void TestEmployees::pickerSameNameDepartmentsShowTheLastRead()
{
    TestDatabase db;
    addDepartment(db, 3, QStringLiteral("后勤部"));
    addDepartment(db, 1, QStringLiteral("后勤部"));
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
    QCOMPARE(second, QStringList{"21"});
}

void TestEmployees::pickerCancelHandsBackNothing()
{
    TestDatabase db;
    staff(db);
    QStringList boxes;
    auto picked = runPicker([&](QDialog* d) {
        clickNode(d, node(d, QStringLiteral("财务部")));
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
    QVERIFY(!modalActionsPending());
}

BRIMVALE_TEST_MAIN(TestEmployees)
#include "test_employees.moc"
