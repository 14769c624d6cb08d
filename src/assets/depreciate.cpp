/*
 * Shows the monthly depreciation run and the plan of a single asset, and passes the user's
 * commands to the Depreciation functions, which do the calculating and booking. In the run window
 * everything meets in reload(): it sets the month box, has fillRun fill temp.deprrun for that
 * month and opens the grid on the result. Entering a workload, booking and undoing each end in
 * reload() once they succeed, so the list follows the stored state. The plan dialog works the same
 * way, once, with fillPlan and temp.deprplan. Months are handled as consecutive integers and
 * turned into text for display.
 */
#include "assets/depreciate.h"

#include "data/depreciationbook.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/signedin.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Depreciation;

namespace {
const QString Caption = QStringLiteral("计提折旧");

// Months the first run may start the register at: this month and the ten years before it.
constexpr int FirstRunMonths = 121;

void setColumns(DataGrid* grid, const QStringList& columns)
{
    // Each entry is "field:title" split at the first colon, so "cost:原值" gives the field cost and
    // the title 原值. A title may itself contain colons, a field name may not.
    QStringList fields;
    QStringList titles;
    for (const QString& c : columns) {
        fields << c.section(u':', 0, 0);
        titles << c.section(u':', 1);
    }
    grid->setColumns(fields, titles);
}
} // namespace

Tfrmdepreciate::Tfrmdepreciate(QWidget* parent) : QWidget(parent), m_rows(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmdepreciate"));
    setWindowTitle(Caption);
    m_month = named(new QComboBox, QStringLiteral("cmbMonth"));
    m_state = named(new QLabel, QStringLiteral("lblState"));
    auto* compute = button(QStringLiteral("btnCompute"), QStringLiteral("计算"));
    auto* book = button(QStringLiteral("btnBook"), QStringLiteral("计提折旧"));
    auto* undo = button(QStringLiteral("btnUndo"), QStringLiteral("取消本月计提"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    m_workload = lineEdit(QStringLiteral("edtWorkload"));
    m_workload->setMaxLength(20);
    m_enterWorkload = button(QStringLiteral("btnWorkload"), QStringLiteral("录入工作量"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("计提月份：")));
    top->addWidget(m_month);
    top->addWidget(compute);
    top->addStretch(1);
    top->addWidget(book);
    top->addWidget(undo);
    top->addWidget(print);
    top->addWidget(exportXls);
    auto* work = new QHBoxLayout;
    work->addWidget(m_state);
    work->addStretch(1);
    work->addWidget(new QLabel(QStringLiteral("选中的工作量法资产本月工作量：")));
    work->addWidget(m_workload);
    work->addWidget(m_enterWorkload);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    setColumns(m_grid, {"listid:资产编号", "caption:资产名称", "subclass:小类", "room:存放部门",
                        "method:方法", "cost:原值", "opening:期初累计折旧", "workload:本月工作量",
                        "amount:本月折旧", "accumulated:累计折旧", "net:净值", "note:说明"});
    m_grid->setFooterCount(QStringLiteral("listid"));
    for (const char* sum : {"cost", "opening", "amount", "accumulated", "net"})
        m_grid->setFooterSum(QLatin1String(sum));
    m_grid->setDataset(m_rows);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(work);
    layout->addWidget(m_grid, 1);

    onEvent(compute, &QPushButton::clicked, this, [this] { reload(); });
    // activated is sent for a choice by the user and not for changes made in code. showState can
    // therefore clear and refill the box inside reload() without starting another reload.
    onEvent(m_month, &QComboBox::activated, this, [this] { reload(); });
    onEvent(book, &QPushButton::clicked, this, [this] { btnBookClick(); });
    onEvent(undo, &QPushButton::clicked, this, [this] { btnUndoClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    onEvent(m_enterWorkload, &QPushButton::clicked, this, [this] { btnWorkloadClick(); });
    // Enter goes through the button's click(), which does nothing while the button is disabled, so
    // rows of other methods take no workload this way either.
    connect(m_workload, &QLineEdit::returnPressed, m_enterWorkload, &QPushButton::click);
    // Keeps the workload entry in step with the selected row: open with the stored figure for a
    // workload asset, otherwise empty and disabled. methodcode is not a grid column; it comes
    // along because reload() selects all columns.
    onEvent(m_rows, &Dataset::currentChanged, this, [this] {
        const bool workload =
            !m_rows->isEmpty() && m_rows->integer(QStringLiteral("methodcode")) == int(Method::Workload);
        m_enterWorkload->setEnabled(workload);
        m_workload->setEnabled(workload);
        m_workload->setText(workload ? m_rows->text(QStringLiteral("workload")) : QString());
    });
    // Fills the month box as well as the list, so month() has a value from here on.
    reload();
}

int Tfrmdepreciate::month() const
{
    // An empty box would give 0, which is why reload() calls showState() before it asks for the
    // month.
    return m_month->currentData().toInt();
}

void Tfrmdepreciate::showState()
{
    const std::optional<int> start = startMonth(dm->conn);
    const std::optional<int> last = lastBookedMonth(dm->conn);
    // The starting month is chosen once, at the first run; after it the months follow in order.
    m_month->setEnabled(!start);
    // The choice is saved before clear() wipes it; otherwise pressing the compute button on the
    // first run would jump back to the current month. The box is still empty on the first call,
    // which then starts from today's month.
    const int chosen = m_month->count() > 0 ? month() : monthOf(QDate::currentDate());
    m_month->clear();
    if (start) {
        // Once a start month exists, a last booked month must exist too, as last is read without a
        // test. The box then holds one entry, the month after it; if March is booked last, it
        // offers April.
        m_month->addItem(monthText(*last + 1), *last + 1);
        m_state->setText(
            QStringLiteral("启用月份：%1    已计提到：%2").arg(monthText(*start), monthText(*last)));
    } else {
        const int now = monthOf(QDate::currentDate());
        // Counts down with the newest month first. The lower bound is excluded, so 121 entries run
        // from now to now - 120, the same month ten years earlier.
        for (int m = now; m > now - FirstRunMonths; --m)
            m_month->addItem(monthText(m), m);
        // findData gives -1 for a month that is not listed, such as next month; max turns that
        // into 0, the current month.
        m_month->setCurrentIndex(std::max(0, m_month->findData(chosen)));
        m_state->setText(QStringLiteral("尚未计提：所选月份即为启用月份（只选一次）"));
    }
}

void Tfrmdepreciate::reload()
{
    showState();
    // Remembers the position by row number and not by asset. A mark of 0 means there is nothing to
    // restore.
    const int mark = m_rows->isOpen() && !m_rows->isEmpty() ? m_rows->recNo() : 0;
    // The order matters: showState settles the month, fillRun computes the rows for it, and the
    // select then reads them. Opening first would show the previous run.
    fillRun(dm->conn, month());
    m_rows->open(QStringLiteral("select * from temp.deprrun"));
    // The new list may be shorter than the old one; a mark beyond its end is dropped.
    if (mark > 0 && mark < m_rows->recordCount())
        m_rows->setRecNo(mark);
    fitcolumns(m_grid);
}

void Tfrmdepreciate::btnWorkloadClick()
{
    if (m_rows->isEmpty())
        return;
    const QString text = trimmed(m_workload->text());
    Money workload;
    try {
        workload = Money::parse(text);
    } catch (const ConvertError&) {
        Messages::warn(QStringLiteral("本月工作量“%1”不是数字").arg(text.left(40)));
        return;
    }
    // Returns the reason for a refusal, or an empty text when the figure was accepted. After a
    // refusal the list is not reloaded, so the typed text stays for correction.
    const QString refused =
        setWorkload(dm->conn, month(), m_rows->integer(QStringLiteral("asset")), workload);
    if (!refused.isEmpty()) {
        Messages::warn(refused);
        return;
    }
    reload();
}

void Tfrmdepreciate::btnBookClick()
{
    // The month is taken once, so the question, the booking and the final message all speak of the
    // same one.
    const int m = month();
    // Has to be found out before book(), since it decides which question is asked: the first
    // booking fixes the start month for good.
    const bool first = !startMonth(dm->conn);
    if (first) {
        if (!Messages::confirm(QStringLiteral("这是第一次计提折旧，启用月份将定为 %1，以后不能再改。\n"
                                              "请先核对列表中的期初累计折旧。确定计提 %1 的折旧吗？")
                                   .arg(monthText(m)),
                               QStringLiteral("重要提示"), Messages::Warning))
            return;
    } else if (!Messages::ask(QStringLiteral("确定计提 %1 的折旧吗？").arg(monthText(m)),
                              QStringLiteral("提示"), Messages::Information)) {
        return;
    }
    const QString refused = book(dm->conn, m, SignedIn::name());
    if (!refused.isEmpty()) {
        Messages::warn(refused);
        return;
    }
    // The count and total in the message come from the stored month record and not from the grid,
    // so they show what was really booked.
    Dataset booked(&dm->conn);
    booked.open(QStringLiteral("select assets, total from deprmonth where month = ?"), {monthKey(m)});
    Messages::warn(QStringLiteral("%1 的折旧已计提：%2 项资产，本月折旧合计 %3")
                       .arg(monthText(m))
                       .arg(booked.integer(QStringLiteral("assets")))
                       .arg(booked.money(QStringLiteral("total")).toCurrencyString()));
    // The list moves on to the month after the one just booked.
    reload();
}

void Tfrmdepreciate::btnUndoClick()
{
    // Undo goes by the last booked month and not by the month on show, which is one later. The
    // value is kept because the closing message needs it after undoLastMonth has taken that month
    // out.
    const std::optional<int> last = lastBookedMonth(dm->conn);
    if (!last) {
        Messages::warn(QStringLiteral("还没有计提过折旧"));
        return;
    }
    if (!Messages::confirm(QStringLiteral("确定取消 %1 的折旧计提吗？").arg(monthText(*last)),
                           QStringLiteral("重要提示"), Messages::Warning))
        return;
    undoLastMonth(dm->conn);
    Messages::warn(QStringLiteral("%1 的折旧计提已取消").arg(monthText(*last)));
    reload();
}

void Tfrmdepreciate::btnPrintClick()
{
    printgrid(m_grid, QStringLiteral("[计提折旧 %1]").arg(monthText(month())));
}

void Tfrmdepreciate::btnExportClick()
{
    exportgrid(m_grid);
}

Tfrmdeprplan::Tfrmdeprplan(qint64 asset, QWidget* parent)
    : QDialog(parent), m_rows(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmdeprplan"));
    Dataset row(&dm->conn);
    row.open(QStringLiteral("select listid, caption from dictionary where ID = ?"), {asset});
    m_title = QStringLiteral("%1 %2 折旧计划")
                  .arg(row.text(QStringLiteral("listid")), row.text(QStringLiteral("caption")));
    setWindowTitle(m_title);
    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    setColumns(m_grid, {"month:月份", "amount:本月折旧", "accumulated:累计折旧", "net:净值", "state:状态"});
    m_grid->setFooterCount(QStringLiteral("month"));
    m_grid->setFooterSum(QStringLiteral("amount"));
    // Must run before the select below. The select names no asset, so temp.deprplan has to hold
    // the plan of this asset and no other.
    fillPlan(dm->conn, asset);
    m_rows->open(QStringLiteral("select * from temp.deprplan"));
    m_grid->setDataset(m_rows);
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* close = button(QStringLiteral("btnClose"), QStringLiteral("关闭"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttonRow({print, exportXls, close}, Qt::AlignRight));
    resize(560, 600);
    onEvent(print, &QPushButton::clicked, this,
            [this] { printgrid(m_grid, QStringLiteral("[%1]").arg(m_title)); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { exportgrid(m_grid); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Comes after the rows are loaded, so the widths can follow the contents.
    fitcolumns(m_grid);
}
