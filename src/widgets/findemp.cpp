/*
 * Lets the operator pick one employee in a modal dialog whose three boxes at the bottom are the
 * result. FormShow fills the tree and opens the list, a click on a node narrows it, and row
 * changes in dm->ADOemp reach the boxes through showCurrent. Cancelling empties the boxes, so
 * pickEmployee tells a choice from a cancel by their text alone. The list lives in the shared
 * ADOemp, which keeps the picker's last statement after the dialog has closed.
 */
#include "widgets/findemp.h"

#include "data/dm.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/depttree.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

std::optional<PickedEmployee> pickEmployee(QWidget* parent)
{
    Tfrmfindemp frmfindemp(parent);
    // Called by hand before the modal loop starts; the constructor only builds the widgets and
    // loads no data.
    frmfindemp.FormShow();
    execModal(&frmfindemp);
    const PickedEmployee picked{frmfindemp.chosenId(), frmfindemp.chosenName()};
    // The dialog's result code is not consulted. Pressing "确定" with no current row also leaves
    // both texts empty and counts as no choice, while an employee with a number but a blank name
    // is still returned.
    if (picked.id.isEmpty() && picked.name.isEmpty())
        return std::nullopt;
    return picked;
}

void pickEmployeeInto(QWidget* parent, QLineEdit* name, QLineEdit* id)
{
    const std::optional<PickedEmployee> picked = pickEmployee(parent);
    // Both boxes are written in either case, so a name never stays beside the number of another
    // employee.
    name->setText(picked ? picked->name : QString());
    id->setText(picked ? picked->id : QString());
}

Tfrmfindemp::Tfrmfindemp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmfindemp"));
    setWindowTitle(QStringLiteral("员工查询："));

    m_tree = departmentTree();
    auto* refresh = button(QStringLiteral("btnrefresh"), QStringLiteral("刷新"));
    // In a dialog a focused auto-default button takes the Enter key; without this, Enter after a
    // refresh would refresh again instead of confirming.
    refresh->setAutoDefault(false);
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree);
    left->addWidget(refresh);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns({QStringLiteral("id"), QStringLiteral("gid"), QStringLiteral("name")},
                       {QStringLiteral("编号"), QStringLiteral("工号"), QStringLiteral("姓名")});
    m_grid->view()->horizontalHeader()->setStretchLastSection(true);
    m_grid->setDataset(dm->ADOemp);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(m_grid, 1);

    m_id = lineEdit(QStringLiteral("edtid"), true);
    m_gid = lineEdit(QStringLiteral("edtgid"), true);
    m_name = lineEdit(QStringLiteral("edtname"), true);
    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    auto* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    ok->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("编号：")));
    bottom->addWidget(m_id);
    bottom->addWidget(new QLabel(QStringLiteral("工号：")));
    bottom->addWidget(m_gid);
    bottom->addWidget(new QLabel(QStringLiteral("姓名：")));
    bottom->addWidget(m_name);
    bottom->addSpacing(12);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    // The widgets above were created without a parent; they become children of the dialog, and are
    // deleted with it, once their layouts hang under this one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(600, 420);

    onEvent(m_tree, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    onEvent(refresh, &QPushButton::clicked, this, [this] { btnrefreshClick(); });
    onEvent(ok, &QPushButton::clicked, this, [this] { bitbtnokClick(); });
    // Enter on a row reaches the default button; a double click picks the row the same way.
    connect(m_grid->view(), &QTableView::doubleClicked, ok, &QPushButton::click);
    onEvent(cancel, &QPushButton::clicked, this, [this] { bitbtncancelClick(); });
    // ADOemp outlives this dialog, so "this" is given as context: Qt drops both connections when
    // the dialog is destroyed.
    connect(dm->ADOemp, &Dataset::currentChanged, this, [this] { showCurrent(); });
    connect(dm->ADOemp, &Dataset::dataChanged, this, [this] { showCurrent(); });
}

QString Tfrmfindemp::chosenId() const
{
    return trimmed(m_id->text());
}

QString Tfrmfindemp::chosenName() const
{
    return trimmed(m_name->text());
}

void Tfrmfindemp::FormShow()
{
    dotree(m_tree);
    // Has no condition on status, so until a node is clicked the list holds current and departed
    // employees alike. The first row goes straight into the boxes, and "确定" pressed at once picks
    // it.
    dm->ADOemp->open(QStringLiteral("select id,gid,name,status,branch  from employee order by branch"));
    dm->ADOemp->first();
    showCurrent();
}

void Tfrmfindemp::TreeView1Click()
{
    // The three columns named here are the ones showCurrent reads; a column dropped from this list
    // would be missing there.
    if (openNodeEmployees(m_tree, QStringLiteral("id,gid,name")))
        showCurrent();
}

void Tfrmfindemp::bitbtnokClick()
{
    accept();
}

void Tfrmfindemp::bitbtncancelClick()
{
    reject();
}

// Esc, the close box and bitbtncancelClick all arrive here. The boxes must be emptied, or
// pickEmployee would return the current row as if it had been confirmed.
void Tfrmfindemp::reject()
{
    m_id->clear();
    m_gid->clear();
    m_name->clear();
    QDialog::reject();
}

void Tfrmfindemp::btnrefreshClick()
{
    refreshDepartments(m_tree);
}

void Tfrmfindemp::showCurrent()
{
    Dataset* emp = dm->ADOemp;
    // Without a row to stand on, as in a department that has no employees, the boxes are blanked
    // so that the employee shown before cannot be picked by mistake.
    const bool onRow = emp->isOpen() && !emp->isEmpty() && emp->recNo() >= 0;
    m_id->setText(onRow ? emp->text(QStringLiteral("id")) : QString());
    m_gid->setText(onRow ? emp->text(QStringLiteral("gid")) : QString());
    m_name->setText(onRow ? emp->text(QStringLiteral("name")) : QString());
}
