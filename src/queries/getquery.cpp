/*
 * Shows the isborrow records with status 2, either for the employee picked in the box or for
 * everybody. Both query buttons refill the same dataset through the helpers shared with the loan
 * query, and the grid, bound to that dataset once in the constructor, is then fitted to the new
 * rows. Nothing is queried until a button is pressed.
 */
#include "queries/getquery.h"

#include "data/dm.h"
#include "queries/employeebox.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tfrmgetquery::Tfrmgetquery(QWidget* parent) : QWidget(parent), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmgetquery"));
    setWindowTitle(QStringLiteral("资产领用："));

    m_employee = named(new EmployeeBox, QStringLiteral("employeeBox"));
    auto* query = button(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    auto* all = button(QStringLiteral("btnAllQuery"), QStringLiteral("全部查询"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* selection = new QGroupBox(QStringLiteral("查询选择："));
    auto* selectionLayout = new QHBoxLayout(selection);
    selectionLayout->addWidget(new QLabel(QStringLiteral("员工查询：")));
    selectionLayout->addWidget(m_employee, 1);
    selectionLayout->addWidget(query);
    selectionLayout->addWidget(all);
    selectionLayout->addStretch(1);
    selectionLayout->addWidget(print);
    selectionLayout->addWidget(exportXls);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    // True picks the requisition titles; the columns are otherwise those of the loan grid.
    setupLoanGrid(m_grid, true);
    m_grid->setDataset(m_result);
    // The rows come from isborrow, so the link to the asset goes through the field "aid", not
    // "listid" as in the asset list.
    AssetLink::openOnDoubleClick(m_grid, QStringLiteral("aid"));
    QGroupBox* taken = framed(QStringLiteral("领用资产："), m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(selection);
    layout->addWidget(taken, 1);

    onEvent(query, &QPushButton::clicked, this, [this] { btnqueryClick(); });
    onEvent(all, &QPushButton::clicked, this, [this] { btnallClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnprintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnexportClick(); });
}

void Tfrmgetquery::btnqueryClick()
{
    // False means no employee is chosen and nothing was opened, so the grid and its widths stay as
    // they were.
    if (!openEmployeeRecords(m_result, 2, m_employee))
        return;
    fitcolumns(m_grid); // the grid's default widths cut numbers and dates
}

void Tfrmgetquery::btnallClick()
{
    // The employee box is ignored here. The status must stay the same 2 as in btnqueryClick, or
    // the two buttons would list different kinds of record.
    openAllRecords(m_result, 2);
    fitcolumns(m_grid);
}

void Tfrmgetquery::btnprintClick()
{
    printgrid(m_grid, QStringLiteral("[资产领用清单]"));
}

void Tfrmgetquery::btnexportClick()
{
    exportgrid(m_grid);
}
