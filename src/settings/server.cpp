/*
 * Shows the suppliers in a grid beside a tree of their categories, with commands to add, edit,
 * delete, print and export. Two data sets shared through dm carry the state: purADOQuery holds the
 * categories that buildTree() turns into nodes, and puralladoq holds the listed suppliers and the
 * current row that editing and deleting act on. FormShow() opens both, and a click in the tree
 * reopens puralladoq for one category or for all. After a list is opened, setTitles() must run to
 * set the columns and select the current row again.
 */
#include "settings/server.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "settings/seradd.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString All = QStringLiteral("全部");
const QString DeleteQuestion = QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
constexpr int OutputFlags = NoDataGuard | StretchRows | PlainHeaderFont;
} // namespace

void openSupplierList(QWidget* owner)
{
    showFilled<Tfrmserver>(owner);
}

Tfrmserver::Tfrmserver(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmserver"));
    setWindowTitle(QStringLiteral("供应商："));

    m_tree = named(new QTreeWidget, QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    auto* refresh = button(QStringLiteral("btnRefresh"), QStringLiteral("刷新"));
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree, 1);
    left->addWidget(refresh);
    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    // The edit dialog binds its fields to this same data set, so the current row here is the one
    // it opens.
    m_grid->setDataset(dm->puralladoq);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(m_grid, 4);

    auto* functions = named(new QGroupBox(QStringLiteral("功能：[增加新类后请刷新，删除用---号]")),
                            QStringLiteral("GroupBox1"));
    auto* buttons = new QHBoxLayout(functions);
    // One entry per command button, in display order. Each handler is a member function without
    // arguments, called on this window when its button is clicked.
    const struct {
        const char* name;
        const char* text;
        void (Tfrmserver::*handler)();
    } commands[] = {{"btnAdd", "增加", &Tfrmserver::btnAddClick},
                    {"btnDelete", "-", &Tfrmserver::btnDeleteClick},
                    {"btnEdit", "修改", &Tfrmserver::btnEditClick},
                    {"btnReport", "报表", &Tfrmserver::btnReportClick},
                    {"btnExport", "导出EXCEL", &Tfrmserver::btnExportClick}};
    for (const auto& c : commands) {
        // The captions are UTF-8 and must be decoded as such; Latin-1 would garble the Chinese
        // text. The object names are plain ASCII.
        auto* b = button(QLatin1String(c.name), QString::fromUtf8(c.text));
        // Push buttons in a QDialog are auto-default, so Enter could press one of them. Switched
        // off here, so that Enter does not start a command such as deleting.
        b->setAutoDefault(false);
        if (c.handler == &Tfrmserver::btnDeleteClick)
            b->setToolTip(QStringLiteral("删除"));
        // Copied because c refers to an array that is gone once the constructor returns, while the
        // click comes later.
        const auto handler = c.handler;
        onEvent(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(functions);
    resize(900, 520);

    onEvent(refresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    onEvent(m_tree, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    // A single click on a row already opens the edit dialog.
    onEvent(m_grid->view(), &QTableView::clicked, this, [this] { btnEditClick(); });
    // The add dialog stays open for the next supplier and re-runs the list behind it at each save: the
    // columns are fitted to the new values there and then, not only once the dialog is closed.
    onEvent(dm->puralladoq, &Dataset::dataChanged, this, [this] {
        // The data set is shared, so it may change while this window is hidden. Fitting is skipped
        // then; FormShow() does it at the next opening through setTitles().
        if (isVisible())
            fitcolumns(m_grid);
    });
}

void Tfrmserver::FormShow()
{
    // Must be open before buildTree(), which reads the categories from it. Likewise the suppliers
    // are opened before setTitles(), which selects their current row.
    dm->purADOQuery->open(SupplierCategorySql);
    buildTree();
    dm->puralladoq->open(QStringLiteral("select * from purvey  order by type, rowid"));
    setTitles();
}

// "全部" with one node per category, in the order of the open category query.
void Tfrmserver::buildTree()
{
    // Deletes the old nodes, so no pointer to a tree item may be kept across a rebuild.
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, {All});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    Dataset* categories = dm->purADOQuery;
    for (int row = 0; row < categories->recordCount(); ++row) {
        auto* node = new QTreeWidgetItem(root, {categories->textAt(row, 0)});
        node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    }
    m_tree->expandAll();
}

void Tfrmserver::setTitles()
{
    // Names and titles are matched by position. This order is the grid's own and differs from that
    // of the dialogs.
    m_grid->setColumns({"inc", "type", "name", "sex", "tel", "handset", "email", "fax", "qq", "msn", "post",
                        "address", "memo", "duty"},
                       {QStringLiteral("公司"), QStringLiteral("类型"), QStringLiteral("姓名"),
                        QStringLiteral("性别"), QStringLiteral("电话"), QStringLiteral("手机"),
                        QStringLiteral("电子邮件"), QStringLiteral("传真"), QStringLiteral("QQ"),
                        QStringLiteral("MSN"), QStringLiteral("邮编"), QStringLiteral("地址"),
                        QStringLiteral("备注"), QStringLiteral("职务")});
    fitcolumns(m_grid);
    // New columns leave the grid without a current row; show the one the commands work on.
    if (dm->puralladoq->recNo() >= 0)
        m_grid->view()->selectRow(dm->puralladoq->recNo());
}

void Tfrmserver::TreeView1Click()
{
    // There may be no current item, for example after the tree has been rebuilt.
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    const QString category = trimmed(node->text(0));
    // The root is known only by its caption, so it has to be compared with the same constant that
    // buildTree() used for it.
    if (category == All)
        dm->puralladoq->open(QStringLiteral("select *  from purvey  order by type"));
    else
        dm->puralladoq->open(QStringLiteral("select * from purvey where type=? order by type"), {category});
    // Moves to the first supplier before setTitles(), which selects whatever row is current.
    dm->puralladoq->first();
    setTitles();
}

void Tfrmserver::btnRefreshClick()
{
    // Refreshing keeps the query that was opened last, so a chosen category still limits the list.
    // The categories must be refreshed before buildTree() reads them.
    dm->puralladoq->refresh();
    dm->purADOQuery->refresh();
    buildTree();
    fitcolumns(m_grid);
}

// The dialogs re-run the list's query; its columns are fitted again so new values are not cut off.
void Tfrmserver::btnAddClick()
{
    // The result of find() is used without a test, so the add dialog must be registered before
    // this window is used; the same goes for the edit dialog below.
    Registry::find<TFrmseradd>()->run();
    fitcolumns(m_grid);
}

void Tfrmserver::btnEditClick()
{
    // Returns only when the dialog is closed, so the fitting below already sees the saved values.
    Registry::find<Tfrmseredit>()->run();
    fitcolumns(m_grid);
}

void Tfrmserver::btnDeleteClick()
{
    const Operation operation(QStringLiteral("删除供应商"));
    // Asked before anything is touched: any answer but yes leaves the supplier in place.
    if (!Messages::confirm(DeleteQuestion, QStringLiteral("重要提示"), Messages::Information, this))
        return;
    // Removes the current row of the shared list, the one setTitles() or a later click selected.
    dm->puralladoq->remove();
}

void Tfrmserver::btnReportClick()
{
    // Printing and exporting work from the grid, so they cover the category on display, not the
    // whole table.
    printgrid(m_grid, QStringLiteral("[供应商相关清单]"), QString(), QString(), QString(), OutputFlags);
}

void Tfrmserver::btnExportClick()
{
    exportgrid(m_grid, NoDataGuard);
}
