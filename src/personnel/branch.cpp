/*
 * Lets the user pick a department from a list and remembers the choice after the dialog has
 * closed. run reloads the list and shows it modally, and every ordinary way of closing passes
 * through done, which copies the highlighted row into members. Callers read those copies, so the
 * answer does not depend on the dataset staying on that row.
 */
#include "personnel/branch.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The dataset belongs to the dialog, so moving through this list does not disturb datasets shared
// through dm.
Tfrmbranch::Tfrmbranch(QWidget* parent) : QDialog(parent), m_departments(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmbranch"));
    setWindowTitle(QStringLiteral("部门："));
    m_departments->setObjectName(QStringLiteral("branchQuery"));

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns({QStringLiteral("branch"), QStringLiteral("name")},
                       {QStringLiteral("编号"), QStringLiteral("名称")});
    m_grid->setDataset(m_departments);
    m_grid->setColumnWidth(0, 50);
    m_grid->view()->horizontalHeader()->setStretchLastSection(true);

    auto* frame = named(framed(QStringLiteral("部门："), m_grid), QStringLiteral("GroupBox1"));
    QPushButton* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->setDefault(true);
    QPushButton* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttonRow({ok, cancel}));
    resize(320, 360);
    fixedDialog(this, false);
    // Both buttons only close: the highlighted row is the answer either way.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter on a row reaches the default button; a double click picks the row the same way.
    connect(m_grid->view(), &QTableView::doubleClicked, ok, &QPushButton::click);
}

int Tfrmbranch::run()
{
    FormShow();
    return execModal(this);
}

void Tfrmbranch::FormShow()
{
    m_departments->close();
    m_departments->open(QStringLiteral("select * from bra order by branch"));
    // The first row is current from the start, so closing at once chooses the department with the
    // lowest number.
    m_departments->first();
}

void Tfrmbranch::done(int result)
{
    // Accepting, rejecting and closing the window all end here, so the row is recorded whatever
    // the result code. A negative record number means no current row, and the previous answer is
    // then cleared instead of kept.
    m_hasCurrent = m_departments->isOpen() && m_departments->recNo() >= 0;
    m_branch = m_hasCurrent ? m_departments->text(QStringLiteral("branch")) : QString();
    m_name = m_hasCurrent ? m_departments->text(QStringLiteral("name")) : QString();
    // Called last, so the copies are already in place when the finished signals are sent and run
    // returns.
    QDialog::done(result);
}
