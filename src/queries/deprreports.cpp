/*
 * Builds two report pages over booked depreciation: one lists a single month asset by asset, the
 * other adds up a span of months by class or by department. Both fill their month boxes from
 * deprmonth while being constructed and, if there is a month, run their query straight away. A
 * query reopens the page's own dataset, which feeds the grid, and then fits the columns; printing
 * and exporting take the grid as it stands. The summary has an extra step, since its select reads
 * a temporary table that has to be filled first.
 */
#include "queries/deprreports.h"

#include "data/connection.h"
#include "data/depreciationbook.h"
#include "data/dm.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Depreciation;

namespace {
// The booked months, latest first, as "2026-03" with the serial month as the item's data.
QComboBox* monthList(const QString& name)
{
    auto* box = named(new QComboBox, name);
    Dataset months(&dm->conn);
    months.open(QStringLiteral("select month from deprmonth order by month desc"));
    for (int r = 0; r < months.recordCount(); ++r) {
        // The table stores a month key, while the box carries the serial number from monthFromKey;
        // the detail query turns it back with monthKey before binding it. Serial months compare as
        // plain integers, which the summary relies on for its range check.
        const int m = monthFromKey(int(months.integerAt(r, 0)));
        box->addItem(monthText(m), m);
    }
    return box;
}

// A QComboBox selects its first item as soon as one is added to an empty box, so index -1 here
// means deprmonth had no rows. The query handlers call this first, because currentData() of an
// empty box is an invalid QVariant and toInt() would turn it into month 0.
bool chosen(const QComboBox* box)
{
    if (box->currentIndex() >= 0)
        return true;
    Messages::warn(QStringLiteral("还没有计提过折旧的月份"));
    return false;
}

// The stretch between the two groups keeps the inputs at the left and the buttons at the right
// edge. The row is returned without a parent; the caller's addLayout takes it over and gives its
// widgets to the page.
QHBoxLayout* toolRow(std::initializer_list<QWidget*> left, std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : left)
        row->addWidget(w);
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}
} // namespace

Tfrmdeprdetail::Tfrmdeprdetail(QWidget* parent) : QWidget(parent), m_rows(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmdeprdetail"));
    setWindowTitle(QStringLiteral("折旧明细表"));
    m_month = monthList(QStringLiteral("cmbMonth"));
    auto* query = button(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns({"listid", "caption", "subclass", "room", "method", "cost", "amount", "accumulated",
                        "net", "residual", "remaining"},
                       {"资产编号", "资产名称", "小类", "存放部门", "方法", "原值", "本月折旧", "累计折旧",
                        "净值", "净残值", "剩余月数"});
    // The footer counts assets under the number and sums the money columns; the remaining months
    // are left without a total.
    m_grid->setFooterCount(QStringLiteral("listid"));
    for (const char* sum : {"cost", "amount", "accumulated", "net", "residual"})
        m_grid->setFooterSum(QLatin1String(sum));
    m_grid->setDataset(m_rows);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolRow({new QLabel(QStringLiteral("月份：")), m_month, query}, {print, exportXls}));
    layout->addWidget(m_grid, 1);
    onEvent(query, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    // With no booked month the first query is skipped, so that merely opening the page does not
    // raise the warning in chosen().
    if (m_month->count() > 0)
        btnQueryClick();
}

void Tfrmdeprdetail::btnQueryClick()
{
    if (!chosen(m_month))
        return;
    m_rows->open(detailSql(), {monthKey(m_month->currentData().toInt())});
    fitcolumns(m_grid);
}

void Tfrmdeprdetail::btnPrintClick()
{
    printgrid(m_grid, QStringLiteral("[折旧明细表]"), QStringLiteral("月份：%1").arg(m_month->currentText()));
}

void Tfrmdeprdetail::btnExportClick()
{
    exportgrid(m_grid);
}

Tfrmdeprsummary::Tfrmdeprsummary(QWidget* parent) : QWidget(parent), m_rows(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmdeprsummary"));
    setWindowTitle(QStringLiteral("折旧汇总表"));
    m_from = monthList(QStringLiteral("cmbFrom"));
    m_to = monthList(QStringLiteral("cmbTo"));
    m_grouping = named(new QComboBox, QStringLiteral("cmbGrouping"));
    m_grouping->addItems({QStringLiteral("按类别"), QStringLiteral("按部门")});
    auto* query = button(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    // No columns are set here: btnQueryClick sets them on each run, because the title of "grp"
    // depends on the grouping. The footers are tied to field names, not to positions.
    m_grid->setFooterCount(QStringLiteral("grp"));
    for (const char* sum : {"cost", "period", "accumulated", "net"})
        m_grid->setFooterSum(QLatin1String(sum));
    m_grid->setDataset(m_rows);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolRow({new QLabel(QStringLiteral("从：")), m_from, new QLabel(QStringLiteral("到：")),
                               m_to, m_grouping, query},
                              {print, exportXls}));
    layout->addWidget(m_grid, 1);
    onEvent(query, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    // Both boxes are filled by the same select, so one count answers for both. Each starts on its
    // first item, the latest month, and the first summary therefore covers just that month.
    if (m_from->count() > 0)
        btnQueryClick();
}

// The period line for the printout: "月份：2026-03" when both boxes show the same month, "月份：2026-01
// 至 2026-03" when they differ.
QString Tfrmdeprsummary::range() const
{
    return m_from->currentText() == m_to->currentText()
               ? QStringLiteral("月份：%1").arg(m_from->currentText())
               : QStringLiteral("月份：%1 至 %2").arg(m_from->currentText(), m_to->currentText());
}

void Tfrmdeprsummary::btnQueryClick()
{
    if (!chosen(m_from))
        return;
    int from = m_from->currentData().toInt();
    int to = m_to->currentData().toInt();
    // Equal months pass and give a one-month summary. A reversed range returns before anything is
    // refilled, so the grid keeps its former rows.
    if (from > to) {
        Messages::warn(QStringLiteral("开始月份不能晚于结束月份"));
        return;
    }
    // Index 0 is "按类别" by the order of addItems in the constructor; reordering those items would
    // swap the groupings.
    const bool byClass = m_grouping->currentIndex() == 0;
    // Must run before the select below, which reads temp.deprsummary. Both use dm->conn, and that
    // matters: a temporary table is visible only on the connection that created it.
    fillSummary(dm->conn, from, to, byClass ? Grouping::Subclass : Grouping::Department);
    m_grid->setColumns({"grp", "sub", "cost", "period", "accumulated", "net"},
                       {byClass ? QStringLiteral("大类") : QStringLiteral("存放部门"), QStringLiteral("小类"),
                        QStringLiteral("原值"), QStringLiteral("本期折旧"), QStringLiteral("累计折旧"),
                        QStringLiteral("净值")});
    m_rows->open(QStringLiteral("select * from temp.deprsummary"));
    // Column 1 is "sub" in the list above, addressed by position, so the number must follow any
    // change of the column order. The subclass has a meaning only within a class, hence it is
    // hidden for departments; the flag is set either way so that the column returns when the
    // grouping goes back to classes.
    m_grid->setColumnHidden(1, !byClass);
    fitcolumns(m_grid);
}

void Tfrmdeprsummary::btnPrintClick()
{
    printgrid(m_grid, QStringLiteral("[折旧汇总表]"), range());
}

void Tfrmdeprsummary::btnExportClick()
{
    exportgrid(m_grid);
}
