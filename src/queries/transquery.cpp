/*
 * Searches the transfer records by date, department and asset, and prints either the list or the
 * voucher of a single transfer. The controls are gathered into a Criteria, Transfers::query turns
 * that into SQL with its parameters, and the dataset behind the grid is reopened with both.
 * Printing and exporting work on the grid, while the voucher takes its number from the dataset's
 * current record. The constructor ends by running the first query itself.
 */
#include "queries/transquery.h"

#include "assets/transferunit.h"
#include "data/dm.h"
#include "data/transfer.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/listfill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Caption = QStringLiteral("调拨查询");
}

Tfrmtransquery::Tfrmtransquery(QWidget* parent) : QWidget(parent), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmtransquery"));
    setWindowTitle(Caption);
    const QDate today = QDate::currentDate();
    m_useDates = named(new QCheckBox(QStringLiteral("调拨日期：")), QStringLiteral("chkDates"));
    // The pickers start at 1 January of the current year and at today, but they count only while
    // the check box before them is ticked.
    m_from = datePicker(QStringLiteral("dtpFrom"), QDate(today.year(), 1, 1));
    m_to = datePicker(QStringLiteral("dtpTo"), today);
    // The list is editable, and the query takes the text of the box rather than an index, so a
    // department can also be typed in without being among the names from "bra".
    m_department = editableList(QStringLiteral("cbDepartment"));
    fillList(m_department, &dm->conn, QStringLiteral("select name from bra order by branch"));
    m_asset = lineEdit(QStringLiteral("edtAsset"));
    auto* query = button(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    query->setDefault(true);
    auto* voucher = button(QStringLiteral("btnVoucher"), QStringLiteral("打印调拨单"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));

    auto* criteria = new QHBoxLayout;
    criteria->addWidget(m_useDates);
    criteria->addWidget(m_from);
    criteria->addWidget(new QLabel(QStringLiteral("至")));
    criteria->addWidget(m_to);
    criteria->addWidget(new QLabel(QStringLiteral("部门（调出或调入）：")));
    criteria->addWidget(m_department, 1);
    criteria->addWidget(new QLabel(QStringLiteral("资产编号或名称：")));
    criteria->addWidget(m_asset, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {query, voucher, print, exportXls})
        buttons->addWidget(b);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns({"id", "transdate", "listid", "caption", "frombranchname", "fromplace", "fromkeeper",
                        "tobranchname", "toplace", "tokeeper", "reason", "approver", "operator"},
                       {"单号", "调拨日期", "资产编号", "资产名称", "调出部门", "调出地点", "调出保管人",
                        "调入部门", "调入地点", "调入保管人", "调拨原因", "批准人", "经办人"});
    m_grid->setFooterCount(QStringLiteral("id"));
    m_grid->setDataset(m_result);
    // The double click finds the asset by its number; "id" in this grid is the number of the
    // transfer.
    AssetLink::openOnDoubleClick(m_grid, QStringLiteral("listid"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);
    // Enter anywhere the helper covers on this page goes to the query button, so the criteria can
    // be typed and run from the keyboard.
    enterPresses(this, query);

    onEvent(query, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    onEvent(voucher, &QPushButton::clicked, this, [this] { btnVoucherClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    // Has to come last, since it reads the criteria boxes and fits the grid built above. The date
    // box is still unticked at this point, so the first list is not limited to the current year.
    btnQueryClick();
}

void Tfrmtransquery::btnQueryClick()
{
    Transfers::Criteria c;
    // Left unticked, from and to keep the values a new Criteria has, and the dates in the pickers
    // are not passed on. Ticked, both ends are set together.
    if (m_useDates->isChecked()) {
        c.from = m_from->date();
        c.to = m_to->date();
    }
    c.department = m_department->currentText();
    c.asset = m_asset->text();
    const Transfers::Query q = Transfers::query(c);
    m_result->close();
    // The SQL and the parameters come from the same Query and must be passed on as a pair, as the
    // values belong to the placeholders of that very text.
    m_result->open(q.sql, q.params);
    fitcolumns(m_grid);
}

void Tfrmtransquery::btnPrintClick()
{
    printgrid(m_grid, Caption);
}

void Tfrmtransquery::btnExportClick()
{
    exportgrid(m_grid);
}

void Tfrmtransquery::btnVoucherClick()
{
    // Without a row there is no current record to take a transfer number from, so nothing is
    // printed.
    if (!gridHasData(m_grid))
        return;
    // One voucher for the current row alone, however many rows are listed; "id" is the column
    // titled "单号".
    printTransferVoucher(m_result->integer(QStringLiteral("id")), this);
}
