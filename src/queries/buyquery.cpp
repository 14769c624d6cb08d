/*
 * Implements one history dialog that serves three tables, with their differences held in the
 * HistoryKind constants. FormShow loads the product dictionary into m_catalogue and builds the
 * tree from it; selecting a node moves that dataset to the node's row, and the query buttons fill
 * m_result from the table of the kind. The grid shows m_result with a count and a sum in its
 * footer. After a query the columns are fitted to their content and then stretched to the view,
 * and the stretching is repeated when the viewport is resized.
 */
#include "queries/buyquery.h"

#include "data/dm.h"
#include "data/text.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/datasource.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace HistoryKinds {
// Fields and titles are paired by position: the third column shows buynumber under "购买数量". The
// table name goes into the SQL text as it stands, because a table name cannot be a bound
// parameter, so it has to be a fixed name from the program.
const HistoryKind Purchase{
    QStringLiteral("frmbuyquery"),
    QStringLiteral("采购查询"),
    QStringLiteral("isbuy"),
    QStringLiteral("[采购历史清单]"),
    {"ID", "DID", "buynumber", "name", "buyprice", "buydate", "memo", "buymoney"},
    {"流水编号", "资产编号", "购买数量", "名称", "购买价格", "购买日期", "备注", "购买金额"},
    QString(),
};
// The last entry names the column to centre, which the other two kinds leave empty. It must also
// occur among the fields, since the constructor looks up its position there.
const HistoryKind Repair{
    QStringLiteral("frmxiuquery"),
    QStringLiteral("维修查询"),
    QStringLiteral("ismaintain"),
    QStringLiteral("[资产维修清单]"),
    {"ID", "DID", "name", "buynumber", "buyprice", "buydate", "memo", "buymoney"},
    {"流水编号", "资产编号", "名称", "维修数量", "维修价格", "维修日期", "备注", "维修金额"},
    QStringLiteral("name"),
};
const HistoryKind Scrap{
    QStringLiteral("frmbadquery"),
    QStringLiteral("报废查询"),
    QStringLiteral("isbad"),
    QStringLiteral("[报废清单]"),
    {"ID", "DID", "name", "buynumber", "buyprice", "buydate", "memo", "buymoney"},
    {"流水编号", "资产编号", "名称", "报废数量", "价格", "日期", "备注", "金额"},
    QString(),
};
} // namespace HistoryKinds

namespace {
// Role under which a tree item keeps its row number in m_catalogue.
constexpr int RowRole = Qt::UserRole + 1;

class CentredDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

// Counts the steps up to the top: 0 for a top-level item, 1 for its child, 2 for a grandchild.
int treeDepth(const QTreeWidgetItem* item)
{
    int d = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++d;
    return d;
}
} // namespace

THistoryQuery::THistoryQuery(const HistoryKind& kind, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_catalogue(new Dataset(&dm->conn, this)),
      m_result(new Dataset(&dm->conn, this))
{
    setObjectName(kind.objectName);
    setWindowTitle(QStringLiteral("查询"));
    resize(900, 600);

    m_listidSearch = lineEdit(QStringLiteral("edtListidSearch"));
    limitLength(m_listidSearch, textLimit(QStringLiteral("listid")));
    auto* byListid = button(QStringLiteral("btnListid"), QStringLiteral("查询"));
    m_tree = named(new QTreeWidget, QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    m_caption = lineEdit(QStringLiteral("edtCaption"), true);
    m_listid = lineEdit(QStringLiteral("edtListid"), true);
    m_listid->hide();
    auto* query = button(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    auto* all = button(QStringLiteral("btnAll"), QStringLiteral("全部查询"));

    auto* left = named(new QGroupBox(kind.groupCaption), QStringLiteral("GroupBox1"));
    left->setFixedWidth(250);
    auto* leftLayout = new QVBoxLayout(left);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("产品编号:")));
    searchRow->addWidget(m_listidSearch, 1);
    searchRow->addWidget(byListid);
    leftLayout->addLayout(searchRow);
    leftLayout->addWidget(new QLabel(QStringLiteral("产品名称:")));
    leftLayout->addWidget(m_tree, 1);
    leftLayout->addWidget(m_caption);
    leftLayout->addWidget(m_listid);
    auto* queryRow = new QHBoxLayout;
    queryRow->addWidget(query);
    queryRow->addWidget(all);
    leftLayout->addLayout(queryRow);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns(kind.fields, kind.titles);
    m_grid->setFooterCount(QStringLiteral("ID"));
    m_grid->setFooterSum(QStringLiteral("buymoney"));
    // The viewport is watched rather than the dialog: its width is what the columns have to fill,
    // and it can change while the dialog's does not, as when a scroll bar appears.
    m_gridViewport = m_grid->view()->viewport();
    m_gridViewport->installEventFilter(this);
    if (!kind.centred.isEmpty())
        m_grid->view()->setItemDelegateForColumn(int(kind.fields.indexOf(kind.centred)),
                                                 new CentredDelegate(m_grid));
    m_grid->setMoneyTwoDecimals(true);
    m_grid->setDataset(m_result);
    AssetLink::openOnDoubleClick(m_grid, QStringLiteral("DID"));
    QGroupBox* particulars = framed(QStringLiteral("具体情况："), m_grid);

    auto* top = new QHBoxLayout;
    top->addWidget(left);
    top->addWidget(particulars, 1);
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(print);
    bottom->addWidget(exportXls);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    m_idSource = new DataSource(m_catalogue, this);
    m_idSource->bind(m_listid, QStringLiteral("listid"));

    // Qt changes the current item before it reports the click, so the dataset already stands on
    // the item's row when TreeView1Click runs. The item is null when nothing is current, and the
    // dataset then stays where it is.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_catalogue->setRecNo(item->data(0, RowRole).toInt());
    });
    onEvent(m_tree, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    onEvent(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1Click(); });
    onEvent(byListid, &QPushButton::clicked, this, [this] { btnlistidClick(); });
    searchOnEnter(m_listidSearch, byListid);
    onEvent(query, &QPushButton::clicked, this, [this] { btnqueryClick(); });
    onEvent(all, &QPushButton::clicked, this, [this] { btnallClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnprintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnexportClick(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// The tree items store row numbers of this result set, so the tree must be rebuilt whenever the
// dataset is opened anew.
void THistoryQuery::FormShow()
{
    m_catalogue->open(QStringLiteral("select id,pid,caption,listid from dictionary order by id"));
    buildTree();
}

// Each row is a node under the row whose ID is its PID; rows whose PID names no row are at the top.
void THistoryQuery::buildTree()
{
    m_tree->clear();
    const int rows = m_catalogue->recordCount();
    const int idColumn = m_catalogue->columnIndex(QStringLiteral("id"));
    const int pidColumn = m_catalogue->columnIndex(QStringLiteral("pid"));
    const int captionColumn = m_catalogue->columnIndex(QStringLiteral("caption"));
    QVector<QTreeWidgetItem*> items(rows);
    QHash<qint64, QTreeWidgetItem*> byId;
    byId.reserve(rows);
    // All items exist before any is attached, so a parent may come after its child: with ID 5
    // under PID 9 in row 0 and ID 9 in row 1, the second pass still finds the parent. If an ID
    // occurs twice, the later row takes its place in byId.
    for (int row = 0; row < rows; ++row) {
        auto* item = new QTreeWidgetItem(QStringList(m_catalogue->textAt(row, captionColumn)));
        item->setData(0, RowRole, row);
        items[row] = item;
        byId.insert(m_catalogue->valueAt(row, idColumn).toLongLong(), item);
    }
    QList<QTreeWidgetItem*> top;
    for (int row = 0; row < rows; ++row) {
        const QVariant pid = m_catalogue->valueAt(row, pidColumn);
        QTreeWidgetItem* parent = pid.isNull() ? nullptr : byId.value(pid.toLongLong());
        // A row that names itself stays at the top rather than vanish.
        if (parent && parent != items[row])
            parent->addChild(items[row]);
        else
            top << items[row];
    }
    m_tree->addTopLevelItems(top);
}

// Only an item at depth 2 counts as a product: m_caption is then bound to the current record, and
// later clicks reuse that binding. At any other depth the binding is removed and the box cleared,
// which makes btnqueryClick return at once.
void THistoryQuery::TreeView1Click()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    if (treeDepth(item) == 2) {
        if (!m_captionSource) {
            m_captionSource = new DataSource(m_catalogue, this);
            m_captionSource->bind(m_caption, QStringLiteral("caption"));
        }
    } else {
        delete m_captionSource;
        m_captionSource = nullptr;
        m_caption->clear();
    }
}

void THistoryQuery::btnqueryClick()
{
    if (m_caption->text().isEmpty())
        return;
    const QString listid = m_catalogue->text(QStringLiteral("listid"));
    // A product without a listid has nothing to compare with DID, so the whole table is listed
    // instead.
    if (!listid.isEmpty())
        m_result->open(QStringLiteral("select * from ") + m_kind.table + QStringLiteral(" where DID = ?"),
                       {listid});
    else
        m_result->open(QStringLiteral("select * from ") + m_kind.table);
    fitToGrid();
}

void THistoryQuery::btnallClick()
{
    m_result->open(QStringLiteral("select * from ") + m_kind.table);
    fitToGrid();
}

// Finds a part of the number: "12" is bound as "%12%" and matches 120 as well as 312. An empty box
// gives "%%", which takes each row whose DID is not null.
void THistoryQuery::btnlistidClick()
{
    m_result->open(QStringLiteral("select * from ") + m_kind.table + QStringLiteral(" where DID like ?"),
                   {QStringLiteral("%") + trimmed(m_listidSearch->text()) + QStringLiteral("%")});
    fitToGrid();
}

// Remembers the fitted widths before stretching. Later resizes scale from these and not from
// widths already stretched, so the columns can shrink back when the dialog gets narrower.
void THistoryQuery::fitToGrid()
{
    fitcolumns(m_grid);
    m_fitted.clear();
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_fitted << m_grid->columnWidth(c);
    stretchColumns();
}

// Shares out the room in proportion to the fitted widths: 100, 200 and 100 in a room of 1000
// become 250, 500 and 250. The last column takes what is left, so rounding leaves no gap: three of
// 100 become 333, 333 and 334. If the total is zero or already fills the room, the fitted widths
// are set unchanged.
void THistoryQuery::stretchColumns()
{
    // Setting a width can resize the viewport, by showing or hiding a scroll bar, and so lead back
    // here through eventFilter; the flag stops that.
    if (m_stretching)
        return;
    m_stretching = true;
    // Before the first query nothing has been fitted yet, so the current widths serve as the base.
    if (m_fitted.isEmpty())
        for (int c = 0; c < m_grid->columnCount(); ++c)
            m_fitted << m_grid->columnWidth(c);
    qint64 total = 0;
    for (int w : m_fitted)
        total += w;
    const int room = m_grid->view()->viewport()->width();
    int given = 0;
    for (int c = 0; c < m_fitted.size(); ++c) {
        int width = m_fitted[c];
        if (total > 0 && total < room)
            width = c + 1 < m_fitted.size() ? int(m_fitted[c] * room / total) : room - given;
        m_grid->setColumnWidth(c, width);
        given += width;
    }
    m_stretching = false;
}

// The resize is passed on after the stretching, because the view needs it for its own layout.
bool THistoryQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gridViewport && event->type() == QEvent::Resize)
        stretchColumns();
    return QDialog::eventFilter(watched, event);
}

void THistoryQuery::btnprintClick()
{
    printgrid(m_grid, m_kind.printTitle);
}

void THistoryQuery::btnexportClick()
{
    exportgrid(m_grid);
}
