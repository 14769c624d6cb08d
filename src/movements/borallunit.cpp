/*
 * Shows the loan records of one employee in three read-only grids, split by the BorrowStatus
 * column of isborrow, and takes back the selected record of the on-loan list. The constructor
 * builds the grids and their buttons from one local table. run() then calls FormShow(), which
 * takes the employee number from dm->ADOempcg through a hidden bound box and opens one query per
 * list before the modal loop starts. A successful return closes the dialog and refreshes
 * dm->ADOQuery, a cursor that other pages read too.
 */
#include "movements/borallunit.h"

#include "data/convert.h"
#include "data/dm.h"
#include "data/text.h"
#include "movements/prnunit.h"
#include "movements/returnpage.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/datasource.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString Title = QStringLiteral("信息提示");
const QString FooterLeft = QStringLiteral("审核人：");
const QString FooterRight = QStringLiteral("借出人签字：");

} // namespace

// The datasets are created first, as children of the dialog, because makeList() attaches each one
// to its grid. Their queries wait for FormShow(), since the employee is read anew for each run.
Tfrmborall::Tfrmborall(QWidget* parent)
    : QDialog(parent), m_returned(new Dataset(&dm->conn, this)), m_requisition(new Dataset(&dm->conn, this)),
      m_onLoan(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmborall"));
    setWindowTitle(QStringLiteral("员工资产使用一览："));
    m_returned->setObjectName(QStringLiteral("returned"));
    m_requisition->setObjectName(QStringLiteral("requisition"));
    m_onLoan->setObjectName(QStringLiteral("onloan"));

    // This box links the employee cursor to the queries: it is bound to the id column, and
    // FormShow() reads its text. The explicit hide() keeps it invisible when Qt shows the dialog's
    // other children.
    m_eid = lineEdit(QStringLiteral("edtEid"), true);
    m_eid->hide();
    m_dsempcg = new DataSource(dm->ADOempcg, this);
    m_dsempcg->setObjectName(QStringLiteral("dsempcg"));
    m_dsempcg->bind(m_eid, QStringLiteral("id"));

    m_returnedGrid = makeList(m_returned, QStringLiteral("DBGridReturned"), false);
    m_requisitionGrid = makeList(m_requisition, QStringLiteral("DBGridGetuse"), true);
    m_onLoanGrid = makeList(m_onLoan, QStringLiteral("DBGridOnloan"), false);

    // One row per list keeps the grid, voucher kind and texts together. The prefix makes the
    // object names distinct: "Onloan" gives grpOnloan, btnPrintOnloan, btnExcelOnloan and
    // btnVoucherOnloan.
    const struct {
        const char* group;
        const char* caption;
        DataGrid* grid;
        Voucher voucher;
        const char* title;
        const char* prefix;
    } lists[] = {
        {"已归还资产：", "归还资产的详细情况：", m_returnedGrid, Voucher::Returned, "[已归还资产清单]",
         "Returned"},
        {"领用资产：", "领用资产的详细情况：", m_requisitionGrid, Voucher::Requisition, "[资产领用清单]",
         "Getuse"},
        {"在借资产：", "在借资产的详细情况：", m_onLoanGrid, Voucher::OnLoan, "[资产在借清单]", "Onloan"},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    for (const auto& list : lists) {
        const QString prefix = QLatin1String(list.prefix);
        auto* group = named(new QGroupBox(QString::fromUtf8(list.group)), QStringLiteral("grp") + prefix);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(4, 2, 4, 2);
        groupLayout->setSpacing(2);
        groupLayout->addWidget(list.grid, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(redLabel(QString::fromUtf8(list.caption)));
        row->addStretch();
        DataGrid* grid = list.grid;
        if (grid == m_onLoanGrid) {
            auto* ret = button(QStringLiteral("btnReturnOnloan"), QStringLiteral("归还选定资产"));
            // Push buttons in a QDialog are auto-default, so a focused one would take over the
            // Enter key; switching this off leaves Enter to bitbtnok.
            ret->setAutoDefault(false);
            row->addWidget(ret);
            onEvent(ret, &QPushButton::clicked, this, [this] { btnReturnClick(); });
        }
        auto* print = button(QStringLiteral("btnPrint") + prefix, QStringLiteral("打印列表"));
        auto* excel = button(QStringLiteral("btnExcel") + prefix, QStringLiteral("导出EXCEL"));
        auto* single = button(QStringLiteral("btnVoucher") + prefix, QStringLiteral("选定单项打印"));
        for (QPushButton* b : {print, excel, single}) {
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        groupLayout->addLayout(row);
        layout->addWidget(group, 1);

        // The click handlers capture these copies by value. The table is local to the constructor,
        // so a captured reference to its row would dangle by the time a button is clicked.
        const QString title = QString::fromUtf8(list.title);
        const Voucher voucher = list.voucher;
        onEvent(print, &QPushButton::clicked, this,
                [grid, title] { printgrid(grid, title, QString(), FooterLeft, FooterRight, GridWidths); });
        onEvent(excel, &QPushButton::clicked, this, [grid] { exportgrid(grid); });
        onEvent(single, &QPushButton::clicked, this, [this, grid, voucher] {
            if (gridHasData(grid))
                printVoucher(voucher, grid->dataset(), this);
        });
    }
    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->setDefault(true);
    layout->addLayout(buttonRow({ok}));
    layout->addWidget(m_eid);
    resize(677, 504);
    fixedDialog(this, true);
    onEvent(ok, &QPushButton::clicked, this, [this] { bitbtnokClick(); });
}

// Fields and titles are matched by position, eleven of each, so a new column needs an entry in the
// field list and in both title lists. The requisition flag changes the wording only; the fields
// are the same for the three lists.
DataGrid* Tfrmborall::makeList(Dataset* rows, const QString& name, bool requisition)
{
    auto* grid = named(new DataGrid, name);
    const QStringList fields = {
        QStringLiteral("eid"),           QStringLiteral("borrowname"), QStringLiteral("borcaption"),
        QStringLiteral("aid"),           QStringLiteral("borrowdate"), QStringLiteral("returndate"),
        QStringLiteral("borrownumber"),  QStringLiteral("borrowuse"),  QStringLiteral("AuthorizeMan1"),
        QStringLiteral("AuthorizeMan2"), QStringLiteral("memo")};
    const QStringList titles = requisition
                                   ? QStringList{QStringLiteral("员工编号"),   QStringLiteral("领用员工"),
                                                 QStringLiteral("领出物品"),   QStringLiteral("物品编码号"),
                                                 QStringLiteral("领出日期"),   QStringLiteral("归还日期"),
                                                 QStringLiteral("领出数量"),   QStringLiteral("领出用途"),
                                                 QStringLiteral("领出审核人"), QStringLiteral("归还审核人"),
                                                 QStringLiteral("备注")}
                                   : QStringList{QStringLiteral("员工编号"),   QStringLiteral("借用员工"),
                                                 QStringLiteral("借出物品"),   QStringLiteral("物品编码号"),
                                                 QStringLiteral("借出日期"),   QStringLiteral("归还日期"),
                                                 QStringLiteral("借出数量"),   QStringLiteral("借出用途"),
                                                 QStringLiteral("借出审核人"), QStringLiteral("归还审核人"),
                                                 QStringLiteral("备注")};
    grid->setColumns(fields, titles);
    grid->setReadOnly(true);
    grid->view()->verticalHeader()->setVisible(true);
    grid->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setDataset(rows);
    AssetLink::openOnDoubleClick(grid, QStringLiteral("aid"));
    return grid;
}

// The lists are loaded here and not by a show event, so opening the dialog without run() would
// leave them unfilled. Centring subtracts the dialog's own middle: at 677 x 504 that is (338,
// 251), so on a free area of 1920 x 1080 with centre (959, 539) it moves to (621, 288).
int Tfrmborall::run()
{
    // Centred on the desktop.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    return execModal(this);
}

void Tfrmborall::FormShow()
{
    m_dsempcg->reload();
    const QString text = trimmed(m_eid->text());
    if (text.isEmpty())
        return;
    const QString n = QString::number(toInteger(text));
    // The status codes agree with those TLoanDialog writes: 1 for a loan, 2 for a requisition.
    // Status 0 is a returned record.
    const struct {
        Dataset* rows;
        const char* status;
    } lists[] = {{m_returned, "0"}, {m_requisition, "2"}, {m_onLoan, "1"}};
    for (const auto& list : lists) {
        list.rows->close();
        // Only the status passes through arg(); the number is appended afterwards. Employee 17
        // gives "BorrowStatus=2 and eid=17 order by id" for the requisitions. Converting the text
        // to an integer and back means that only a number enters the statement.
        list.rows->open(QStringLiteral("select *  from isborrow where BorrowStatus=%1 and eid=")
                            .arg(QLatin1String(list.status)) +
                        n + QStringLiteral(" order by id"));
    }
    // The lists print at their own column widths, so they are fitted to their texts.
    for (DataGrid* grid : {m_returnedGrid, m_requisitionGrid, m_onLoanGrid})
        fitcolumns(grid);
}

void Tfrmborall::btnReturnClick()
{
    if (m_onLoanGrid->rowCount() == 0) {
        Messages::warn(QStringLiteral("没有数据，不能归还！"), this);
        return;
    }
    if (!Messages::confirm(QStringLiteral("请确定要归还资产！！"), Title, Messages::Warning, this)) {
        Messages::warn(QStringLiteral("没有归还资产！"), this);
        return;
    }
    // The dialog asks for nothing beyond the confirmation, so returnLoan() gets
    // default-constructed details. It works on m_onLoan itself, and false means that the record
    // was returned already.
    ReturnDetails details;
    if (!returnLoan(m_onLoan, details)) {
        Messages::warn(QStringLiteral("该借用记录已经归还，不能再次归还！"), this);
        return;
    }
    Messages::warn(QStringLiteral("归还成功！"), this);
    // accept() hides the dialog and ends its modal loop, but control comes back here, so the
    // refresh below still runs before run() returns to its caller.
    accept();
    // The tree is not rebuilt here, but the catalogue cursor must not go on showing the old out-count:
    // the asset page and the lend command read their stock from it.
    if (dm->ADOQuery->isOpen())
        dm->ADOQuery->refresh();
}

// Nothing is pending at this point: the grids are read-only and a return is written at once by
// btnReturnClick(), so confirming just closes. Both paths accept, so the result of run() does not
// tell whether something was returned.
void Tfrmborall::bitbtnokClick()
{
    accept();
}
