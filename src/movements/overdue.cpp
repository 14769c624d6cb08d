/*
 * Shows the loans picked by the choice box in a grid and lets the operator extend, print, export
 * or follow them up. reload() asks Overdue::listQuery for the query of the current choice and
 * today's date, and the other actions work on the grid or the current row of m_result. Extending
 * re-checks the loan in the database, asks for a date and passes it to Overdue::extend. A stored
 * extension, or a double click that changes the borrower's loan count, ends in loansChanged(),
 * which refreshes the grid and then tells the owner through onLoansChanged.
 */
#include "movements/overdue.h"

#include "data/dm.h"
#include "data/overdueloans.h"
#include "movements/borallunit.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString Caption = QStringLiteral("逾期未还资产");
const QString NotOnLoan = QStringLiteral("该借用记录已经归还，不能延期！");
const QString BeforeLending = QStringLiteral("拟还日期不能早于借用日期！");
const QString BeforeToday = QStringLiteral("拟还日期不能早于今天！");

// Asks for the new due date; false when the operator cancelled.
bool askDueDate(QWidget* owner, QDate* due)
{
    // due is both the proposal shown in the picker and the place for the answer; on a cancel it
    // keeps its old value.
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("frmextend"));
    dialog.setWindowTitle(QStringLiteral("延期"));
    QDateEdit* picker = datePicker(QStringLiteral("dtpDue"), *due);
    picker->setAccessibleName(QStringLiteral("新的拟还日期"));
    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("新的拟还日期：")));
    row->addWidget(picker, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addLayout(buttonRow({ok, cancel}));
    // No close box: the dialog ends by "确定" or "取消".
    fixedDialog(&dialog, false);
    // A due date already past would make the loan overdue at once: the dialog stays for another date.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog, picker] {
        if (picker->date() < QDate::currentDate())
            Messages::warn(BeforeToday, &dialog);
        else
            dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (execModal(&dialog) != QDialog::Accepted)
        return false;
    *due = picker->date();
    return true;
}
} // namespace

Tfrmoverdue::Tfrmoverdue(QWidget* parent) : QWidget(parent), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmoverdue"));
    setWindowTitle(Caption);

    m_choice = named(new QComboBox, QStringLiteral("cbChoice"));
    // The order must match Overdue::Choice, because reload() casts the index straight to it.
    m_choice->addItems({QStringLiteral("已逾期"), QStringLiteral("7天内到期"), QStringLiteral("全部在借")});
    auto* extend = button(QStringLiteral("btnExtend"), QStringLiteral("延期"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("显示：")));
    top->addWidget(m_choice);
    top->addStretch(1);
    top->addWidget(extend);
    top->addWidget(print);
    top->addWidget(exportXls);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns(Overdue::columns());
    m_grid->setFooterCount(QStringLiteral("id"));
    m_grid->setFooterSum(QStringLiteral("borrownumber"));
    m_grid->setDataset(m_result);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    // Connected after the box is filled: adding the first item makes it current, and a reload at
    // that point would use m_grid before it is set. The first load is the explicit call below.
    onEvent(m_choice, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    onEvent(extend, &QPushButton::clicked, this, [this] { btnExtendClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    onEvent(m_grid->view(), &QTableView::doubleClicked, this, [this] { gridDblClick(); });
    reload();
}

void Tfrmoverdue::reload()
{
    const Overdue::Query q =
        Overdue::listQuery(Overdue::Choice(m_choice->currentIndex()), QDate::currentDate());
    m_result->close();
    m_result->open(q.sql, q.params);
    fitcolumns(m_grid);
}

void Tfrmoverdue::showLoan(qint64 id)
{
    // Setting an index that is already current emits no signal, so the explicit reload is needed
    // to pick up loans that changed in the meantime.
    m_choice->setCurrentIndex(int(Overdue::Choice::Overdue));
    reload();
    m_result->locate(QStringLiteral("id"), QString::number(id));
}

void Tfrmoverdue::loansChanged()
{
    reload();
    // The callback is optional; it runs after the reload, so the owner finds this list already up
    // to date.
    if (onLoansChanged)
        onLoansChanged();
}

void Tfrmoverdue::btnExtendClick()
{
    if (m_grid->rowCount() == 0) {
        Messages::warn(QStringLiteral("没有借用记录，不能延期！"), this);
        return;
    }
    // The grid may be out of date, so the status is read afresh before the operator is asked for a
    // date; a loan no longer found counts as not on loan.
    const qint64 id = m_result->integer(QStringLiteral("id"));
    Dataset loan(&dm->conn);
    loan.open(QStringLiteral("select borrowstatus from isborrow where id = ?"), {id});
    if (loan.isEmpty() || loan.integer(QStringLiteral("borrowstatus")) != 1) {
        Messages::warn(NotOnLoan, this);
        loansChanged();
        return;
    }
    // 30 days on from the old due date, or from today for a loan already overdue (or without a due date).
    const QDate old = m_result->date(QStringLiteral("duedate"));
    const QDate today = QDate::currentDate();
    // With today 10 March, a loan due 20 March is offered 19 April, while one that was due 1 March
    // is offered 9 April.
    QDate due = (old.isValid() && old > today ? old : today).addDays(30);
    if (!askDueDate(this, &due))
        return;
    // The loan may have been returned while the dialog was open, so the result of extend decides.
    // A date before the lending date leaves the list as it was; the other two outcomes refresh it.
    switch (Overdue::extend(&dm->conn, id, due)) {
    case Overdue::Extension::Extended:
        break;
    case Overdue::Extension::NotOnLoan:
        Messages::warn(NotOnLoan, this);
        break;
    case Overdue::Extension::BeforeLending:
        Messages::warn(BeforeLending, this);
        return;
    }
    loansChanged();
}

void Tfrmoverdue::btnPrintClick()
{
    printgrid(m_grid, Caption);
}

void Tfrmoverdue::btnExportClick()
{
    exportgrid(m_grid);
}

void Tfrmoverdue::gridDblClick()
{
    auto* overview = Registry::tryFind<Tfrmborall>();
    if (m_grid->rowCount() == 0 || !overview)
        return;
    const qint64 eid = m_result->integer(QStringLiteral("eid"));
    dm->ADOempcg->close();
    dm->ADOempcg->open(QStringLiteral("select * from employee where id=") + QString::number(eid));
    // A borrower no longer on file has no overview; the overview would show its last lists instead.
    if (dm->ADOempcg->isEmpty()) {
        Messages::warn(QStringLiteral("该借用人已不在员工资料中！"), this);
        return;
    }
    // The overview may return a loan of the borrower; the list, the tree and the reminder then follow.
    const auto loansOut = [eid] {
        // Counts in a dataset of its own, so that the grid keeps its current row.
        Dataset out(&dm->conn);
        out.open(QStringLiteral("select count(*) from isborrow where borrowstatus = 1 and eid = ?"), {eid});
        return out.integerAt(0, 0);
    };
    const qint64 before = loansOut();
    overview->run();
    // A return made in the overview lowers the count, say from 3 to 2; an unchanged count skips
    // the refresh.
    if (loansOut() != before)
        loansChanged();
}
