/*
 * Lets a query screen choose an employee and opens isborrow rows into the caller's dataset. The
 * picker writes name and id into two boxes; openEmployeeRecords takes the name as the sign that
 * someone is chosen and searches by the id. setupLoanGrid gives a grid for those rows its columns
 * and footers.
 */
#include "queries/employeebox.h"

#include "data/convert.h"
#include "data/dataset.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/findemp.h"
#include "widgets/guard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

EmployeeBox::EmployeeBox(QWidget* parent) : QWidget(parent)
{
    m_name = lineEdit(QStringLiteral("edtEmpName"), true);
    m_id = lineEdit(QStringLiteral("edtEmpId"), true);
    m_id->hide();
    m_pick = button(QStringLiteral("btnPickEmp"), QStringLiteral("..."));
    m_pick->setFixedWidth(28);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_id);
    layout->addWidget(m_pick);
    onEvent(m_pick, &QPushButton::clicked, this, [this] { btnpickClick(); });
}

QString EmployeeBox::name() const
{
    return m_name->text();
}

QString EmployeeBox::id() const
{
    return m_id->text();
}

void EmployeeBox::btnpickClick()
{
    // window() passes the top-level window that holds this box, not the small box itself.
    pickEmployeeInto(window(), m_name, m_id);
}

bool openEmployeeRecords(Dataset* result, int status, const EmployeeBox* employee)
{
    if (employee->name().isEmpty())
        return false;
    // The hidden box holds the id as text, while eid is compared with an integer.
    const int eid = toInteger(trimmed(employee->id()));
    result->open(QStringLiteral("select *  from isborrow where BorrowStatus=? and eid=?"), {status, eid});
    return true;
}

void openAllRecords(Dataset* result, int status)
{
    result->open(QStringLiteral("select *  from isborrow where BorrowStatus=?"), {status});
}

void setupLoanGrid(DataGrid* grid, bool requisitions)
{
    struct Column {
        const char* field;
        const char* loan;
        const char* requisition;
    };
    // Row order is the column order from left to right. Each field has a title for both uses:
    // borrowname reads 借用员工 for loans and 领用员工 for requisitions.
    static const Column columns[] = {
        {"eid", "员工编号", "员工编号"},
        {"borrowname", "借用员工", "领用员工"},
        {"borcaption", "借出物品", "领用物品"},
        {"aid", "物品编码号", "物品编码号"},
        {"borrowdate", "借出日期", "领出日期"},
        {"returndate", "归还日期", "归还日期"},
        {"borrownumber", "借出数量", "数量"},
        {"borrowuse", "借出用途", "借出用途"},
        {"AuthorizeMan1", "借出审核人", "领用审核人"},
        {"AuthorizeMan2", "归还审核人", "归还审核人"},
        {"memo", "备注", "备注"},
    };
    for (const Column& c : columns)
        grid->addColumn(QLatin1String(c.field), QString::fromUtf8(requisitions ? c.requisition : c.loan));
    grid->setFooterCount(QStringLiteral("eid"));
    grid->setFooterSum(QStringLiteral("borrownumber"));
}
