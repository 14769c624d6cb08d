/*
 * Fills a department tree from the shared dm->adobra and turns its current node into the employee
 * list in the shared dm->ADOemp. A node keeps nothing but its caption, so openNodeEmployees has
 * employeeSelect build the statement, which for a department looks its number up again through
 * branchByName. The order in which dotree creates the two top nodes is part of the contract,
 * because employeeSelect tells them apart by index.
 */
#include "widgets/depttree.h"

#include "data/dm.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

void dotree(QTreeWidget* tree)
{
    const QIcon department = tree->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon group = tree->style()->standardIcon(QStyle::SP_DirOpenIcon);
    tree->setUpdatesEnabled(false);
    // Deletes every item of the old tree, so a QTreeWidgetItem pointer kept from before a rebuild
    // must not be used afterwards.
    tree->clear();
    Dataset* bra = dm->adobra;
    bra->open(QStringLiteral("select * from bra  order by branch"));
    bra->first();
    // Must be created first: employeeSelect takes top-level index 0 for the current staff and any
    // other top-level node for those who left.
    auto* active = new QTreeWidgetItem(tree, {QStringLiteral("在职员工")});
    active->setIcon(0, group);
    auto* departed = new QTreeWidgetItem(tree, {QStringLiteral("离职员工")});
    departed->setIcon(0, department);
    // The walk moves the cursor of a shared dataset, so its bound controls are held still until it
    // is back on the first row.
    bra->disableControls();
    for (bra->first(); !bra->eof(); bra->next()) {
        auto* item = new QTreeWidgetItem(active, {bra->text(QStringLiteral("name"))});
        item->setIcon(0, department);
    }
    bra->first();
    bra->enableControls();
    tree->setUpdatesEnabled(true);
    tree->expandAll();
}

QTreeWidget* departmentTree()
{
    auto* tree = named(new QTreeWidget, QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setFixedWidth(170);
    keepSelectionBesideNodes(tree);
    return tree;
}

void refreshDepartments(QTreeWidget* tree)
{
    dm->adobra->refresh();
    dm->ADOemp->refresh();
    dotree(tree);
}

bool openNodeEmployees(const QTreeWidget* tree, const QString& columns)
{
    // An empty statement means no node was current; ADOemp then keeps its rows and the caller
    // learns it from the false.
    const QString sql = employeeSelect(tree, tree->currentItem(), columns);
    if (sql.isEmpty())
        return false;
    dm->ADOemp->open(sql);
    dm->ADOemp->first();
    return true;
}

namespace {
class BesideNodes : public QObject {
public:
    explicit BesideNodes(QTreeWidget* tree) : QObject(tree), m_tree(tree) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The second press of a double click arrives as its own event type, so both types have to
        // be caught.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The position is in viewport coordinates, which itemAt expects; this is why the
            // filter sits on the viewport and not on the tree.
            if (mouse->button() == Qt::LeftButton && !m_tree->itemAt(mouse->position().toPoint())) {
                // A swallowed event never reaches the tree's own mouse handling, so the focus is
                // given here.
                m_tree->setFocus(Qt::MouseFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget* m_tree;
};
} // namespace

void keepSelectionBesideNodes(QTreeWidget* tree)
{
    tree->viewport()->installEventFilter(new BesideNodes(tree));
}

int branchByName(const QString& name)
{
    // A dataset of its own on the same connection, so that the lookup does not move the cursor of
    // dm->adobra.
    Dataset bra(&dm->conn);
    bra.open(QStringLiteral("select * from bra"));
    int branch = 0;
    // Runs to the end without stopping at a match: if two departments share a name and are read as
    // 3, then 7, the result is 7.
    for (bra.first(); !bra.eof(); bra.next()) {
        if (bra.text(QStringLiteral("name")) == name)
            branch = int(bra.integer(QStringLiteral("branch")));
    }
    return branch;
}

QString employeeSelect(const QTreeWidget* tree, const QTreeWidgetItem* node, const QString& columns)
{
    if (!node || tree->topLevelItemCount() == 0)
        return QString();
    const QString head = QStringLiteral("select %1 from employee where  ").arg(columns);
    // The two fixed nodes are told by their place: a department may carry either caption.
    if (!node->parent() && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node)) == 0)
        return head + QStringLiteral("status=1 order by branch");
    if (!node->parent())
        return head + QStringLiteral("status=0 order by branch");
    // With columns "id,gid,name" and department number 5 the statement selects those three where
    // status=1 and branch=5. A name no longer in the table gives 0, and the list is then filtered
    // on branch=0.
    const int branch = branchByName(trimmed(node->text(0)));
    return head + QStringLiteral("status=1  and branch=") + QString::number(branch) +
           QStringLiteral(" order by branch");
}

void setEmployeeListColumns(DataGrid* grid)
{
    static const char* const columns[][2] = {
        {"gid", "工号"},
        {"name", "姓名"},
        {"sex", "性别"},
        {"Birthday", "生日"},
        {"Marriage", "婚否"},
        {"Number", "社保号"},
        {"Folk", "民族"},
        {"address", "地址"},
        {"Native", "籍贯"},
        {"school", "毕业学校"},
        {"Speciality", "专业"},
        {"Kultur", "文化程度"},
        {"tel", "电话"},
        {"handset", "手机"},
        {"email", "email"},
        {"Jobtime", "参加工作时间"},
        {"Workyear", "工龄"},
        {"Worktype", "工作状态"},
        {"Duty", "职务"},
        {"Worktime", "正式时间"},
        {"TempPay", "试用工资"},
        {"pay", "正式工资"},
        {"TempWorktime", "试用时间"},
    };
    QStringList fields;
    QStringList titles;
    // Both lists grow in step, since setColumns pairs a field with its title by position.
    for (const auto& c : columns) {
        fields << QLatin1String(c[0]);
        titles << QString::fromUtf8(c[1]);
    }
    grid->setColumns(fields, titles);
    grid->setFooterCount(QStringLiteral("gid"));
    grid->setReadOnly(true);
    grid->setMultiSelect(true);
}
