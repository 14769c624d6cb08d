/*
 * Shows employees by department, with a tree on the left choosing what the grid on the right
 * lists. The grid displays the shared dataset dm->ADOemp: opening the dialog fills it with all
 * employees, and a click on a node has openNodeEmployees load that node's staff. Printing and
 * exporting work on the grid, so they follow the current selection.
 */
#include "personnel/bumen.h"

#include "data/dm.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/depttree.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrmbumen::Tfrmbumen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmbumen"));
    setWindowTitle(QStringLiteral("员工查询："));

    m_tree = departmentTree();
    auto* refresh = button(QStringLiteral("btnrefresh"), QStringLiteral("刷新"));
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree);
    left->addWidget(refresh);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    setEmployeeListColumns(m_grid);
    // The dataset is shared through dm, so a query opened on it elsewhere also changes what this
    // grid shows.
    m_grid->setDataset(dm->ADOemp);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(m_grid, 1);

    auto* print = button(QStringLiteral("btnprint"), QStringLiteral("打印列表"));
    auto* excel = button(QStringLiteral("btnexcel"), QStringLiteral("导出EXCEL"));
    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* bottom = buttonRow({print, excel, ok}, Qt::AlignRight);
    bottom->insertWidget(0, named(new QLabel(QStringLiteral("注意:打印列表时请选择横向打印!让表格更加美观!")),
                                  QStringLiteral("Label1")));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(900, 520);

    // The handlers go through onEvent and lambdas that drop the signal's arguments; the click
    // handler takes the node from the tree itself.
    onEvent(m_tree, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    onEvent(refresh, &QPushButton::clicked, this, [this] { btnrefreshClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnprintClick(); });
    onEvent(excel, &QPushButton::clicked, this, [this] { btnexcelClick(); });
    onEvent(ok, &QPushButton::clicked, this, [this] { accept(); });
}

int Tfrmbumen::run()
{
    FormShow();
    return execModal(this);
}

void Tfrmbumen::FormShow()
{
    dotree(m_tree);
    // No department is chosen yet, so everyone is listed, ordered to keep each department's staff
    // together.
    dm->ADOemp->open(QStringLiteral("select *  from employee order by branch"));
    dm->ADOemp->first();
    // Widths are fitted after the query, once the rows to be measured are there.
    fitcolumns(m_grid);
}

void Tfrmbumen::TreeView1Click()
{
    // The columns are refitted only when the call reports true; otherwise the widths stay as they
    // are.
    if (openNodeEmployees(m_tree, QStringLiteral("*")))
        fitcolumns(m_grid);
}

void Tfrmbumen::btnprintClick()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    // The heading takes the caption of the selected node. With nothing selected, as when the full
    // list is printed, "部门：" stands without a name.
    const QString department = selected.isEmpty() ? QString() : selected.first()->text(0);
    printgrid(m_grid, QStringLiteral("[员工清单]"), QStringLiteral("部门：") + department);
}

void Tfrmbumen::btnexcelClick()
{
    exportgrid(m_grid);
}

void Tfrmbumen::btnrefreshClick()
{
    refreshDepartments(m_tree);
}
