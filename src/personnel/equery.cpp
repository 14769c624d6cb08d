/*
 * Builds a workspace page that lists employee records in a grid and fills it on request. The
 * search buttons run their queries into m_query, the page's own dataset; the grid shows what that
 * dataset holds, and printing and export work from the grid. The picker is handed both m_name and
 * m_id: the single search looks at the name only to see that someone was picked, and finds the
 * record by the id. The constructor runs no query, so the list waits for the first search.
 */
#include "personnel/equery.h"

#include "data/convert.h"
#include "data/dm.h"
#include "data/text.h"
#include "personnel/bumen.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/depttree.h"
#include "widgets/findemp.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
// The subselect keeps an employee whose branch has no row in bra, with a null department. The text
// ends in a space because the callers append their own where or order by clause straight to it.
const QString EmployeeListSql = QStringLiteral(
    "select e.*, (select name from bra where bra.branch = e.branch) as department from employee e ");
} // namespace

Tfrmequery::Tfrmequery(QWidget* parent) : QWidget(parent), m_query(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmequery"));
    setWindowTitle(QStringLiteral("员工档案："));
    m_query->setObjectName(QStringLiteral("ADOQuery1"));

    auto* label = named(redLabel(QStringLiteral("员工查询：")), QStringLiteral("Label1"));
    m_name = lineEdit(QStringLiteral("edtname"), true);
    m_name->setFixedWidth(160);
    // The "..." button sits at the right end of the name box.
    auto* pick = named(new QToolButton(m_name), QStringLiteral("btnpick"));
    pick->setText(QStringLiteral("..."));
    pick->setCursor(Qt::ArrowCursor);
    auto* pickAction = new QWidgetAction(m_name);
    pickAction->setDefaultWidget(pick);
    m_name->addAction(pickAction, QLineEdit::TrailingPosition);
    // Stays hidden: it holds the id that goes with the name in m_name, and btnqueryClick searches
    // by it.
    m_id = lineEdit(QStringLiteral("edtid"), true);
    m_id->hide();

    auto* query = button(QStringLiteral("btnquery"), QStringLiteral("查询"));
    auto* all = button(QStringLiteral("btnall"), QStringLiteral("全部查询"));
    auto* bumen = button(QStringLiteral("btnbumen"), QStringLiteral("按部门查询"));
    auto* print = button(QStringLiteral("btnprint"), QStringLiteral("打印列表"));
    auto* excel = button(QStringLiteral("btnexcel"), QStringLiteral("导出EXCEL"));
    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->hide();

    auto* selection = named(new QGroupBox(QStringLiteral("查询选择：")), QStringLiteral("GroupBox1"));
    auto* row = new QHBoxLayout(selection);
    row->addWidget(label);
    row->addWidget(m_name);
    row->addWidget(m_id);
    for (QPushButton* b : {query, all, bumen, print, excel, ok})
        row->addWidget(b);
    row->addStretch();

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    setEmployeeListColumns(m_grid);
    // What the import needs beyond the shared list, so that an exported list imports back as it was.
    m_grid->addColumn(QStringLiteral("sfid"), QStringLiteral("身份证号码"));
    m_grid->addColumn(QStringLiteral("department"), QStringLiteral("部门"));
    m_grid->setRowNumbers(true);
    m_grid->setDataset(m_query);
    auto* listFrame = named(framed(QStringLiteral("领用资产："), m_grid), QStringLiteral("GroupBox2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(selection);
    layout->addWidget(listFrame, 1);

    fitcolumns(m_grid);

    onEvent(pick, &QToolButton::clicked, this, [this] { btnpickClick(); });
    onEvent(query, &QPushButton::clicked, this, [this] { btnqueryClick(); });
    searchOnEnter(m_name, query);
    onEvent(all, &QPushButton::clicked, this, [this] { btnallClick(); });
    onEvent(bumen, &QPushButton::clicked, this, [this] { btnbumenClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnprintClick(); });
    onEvent(excel, &QPushButton::clicked, this, [this] { btnexcelClick(); });
    // The hidden "确定" closes the page: the workspace tab goes with its page.
    onEvent(ok, &QPushButton::clicked, this, [this] {
        // Acts only when the parent carries the screenKind property; otherwise the click does
        // nothing. deleteLater lets this handler finish first, since deleting the parent destroys
        // this page and the clicked button with it.
        if (parentWidget() && parentWidget()->property("screenKind").isValid())
            parentWidget()->deleteLater();
    });
}

void Tfrmequery::btnpickClick()
{
    pickEmployeeInto(this, m_name, m_id);
}

// Does nothing while the name box is empty, so the grid keeps its previous rows. With 17 in m_id
// the query ends in "where e.id = ? order by e.id" and 17 is passed beside it as a parameter.
void Tfrmequery::btnqueryClick()
{
    if (trimmed(m_name->text()).isEmpty())
        return;
    const int id = toInteger(trimmed(m_id->text()));
    m_query->open(EmployeeListSql + QStringLiteral("where e.id = ? order by e.id"), {id});
    // Fitted as after "全部查询", so that the one row is readable.
    fitcolumns(m_grid);
}

// Takes no notice of the two boxes: a name picked earlier stays there but does not narrow the
// list.
void Tfrmequery::btnallClick()
{
    m_query->open(EmployeeListSql + QStringLiteral("order by e.id"));
    fitcolumns(m_grid);
}

void Tfrmequery::btnbumenClick()
{
    Tfrmbumen frmbumen(this);
    frmbumen.run();
}

void Tfrmequery::btnprintClick()
{
    printgrid(m_grid, QStringLiteral("[员工清单]"));
}

void Tfrmequery::btnexcelClick()
{
    exportgrid(m_grid);
}
