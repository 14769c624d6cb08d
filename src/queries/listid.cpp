#include "queries/listid.h"

#include "assets/labeldialog.h"
#include "data/depreciationbook.h"
#include "data/dm.h"
#include "data/text.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// "序号": the cell is cleared and the row's position (the grid's text) written 2 pixels in from its left and
// top edges.
class SequenceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in two passes: the style draws the cell without text, which gives the background and
    // the selection, and then the number is drawn by hand at a fixed offset.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // Without this the style would draw the number too, at its own alignment, and it would
        // appear twice.
        cell.text.clear();
        const QWidget* widget = option.widget;
        // A paint option need not carry a widget; the application's style stands in then.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        // The view uses the same painter for other cells, so the pen set below must not outlast
        // this one.
        painter->save();
        painter->setPen(cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
        // Moves only the left and top edges: a 60 by 20 cell at (0, 0) becomes a 58 by 18 box at
        // (2, 2).
        const QRect box = option.rect.adjusted(2, 2, 0, 0);
        // The text is read from the index again because the copy in cell was cleared above.
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        painter->restore();
    }
};

// The depreciation terms, the last columns of the list.
constexpr int TermColumns = 7;

// Builds the LIKE argument for a match anywhere in the value: " PC " becomes "%PC%". An empty box
// gives "%%", which matches every value except null. The wildcards % and _ keep their meaning when
// typed.
QString pattern(const QLineEdit* box)
{
    return QStringLiteral("%") + trimmed(box->text()) + QStringLiteral("%");
}
} // namespace

TFRMLISTID::TFRMLISTID(QWidget* parent) : QWidget(parent), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("FRMLISTID"));
    setWindowTitle(QStringLiteral("资产查询"));

    m_name = lineEdit(QStringLiteral("edtName"));
    m_listid = lineEdit(QStringLiteral("edtListid"));
    limitLength(m_listid, textLimit(QStringLiteral("listid")));
    auto* byName = button(QStringLiteral("btnName"), QStringLiteral("查询"));
    auto* byListid = button(QStringLiteral("btnListid"), QStringLiteral("查询"));
    auto* all = button(QStringLiteral("btnAll"), QStringLiteral("全部查询"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* labels = button(QStringLiteral("btnLabels"), QStringLiteral("打印标签"));
    // Each box takes an asset number whole (prefix, "-", the zeros and a four-digit sequence); the buttons
    // have a row of their own, so a narrow window never squeezes the boxes.
    for (QLineEdit* box : {m_name, m_listid})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("PC-0000001000")) + 16);
    auto* search = new QGroupBox(QStringLiteral("资产查询"));
    auto* searchLayout = new QVBoxLayout(search);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(new QLabel(QStringLiteral("资产名称")));
    boxes->addWidget(m_name, 1);
    boxes->addWidget(byName);
    boxes->addSpacing(12);
    boxes->addWidget(new QLabel(QStringLiteral("资产编号")));
    boxes->addWidget(m_listid, 1);
    boxes->addWidget(byListid);
    searchLayout->addLayout(boxes);
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    commands->addWidget(all);
    commands->addWidget(print);
    commands->addWidget(exportXls);
    commands->addWidget(labels);
    searchLayout->addLayout(commands);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->addRowNumberColumn(QStringLiteral("序号"));
    const char* const columns[][2] = {
        {"caption", "资产名称"},
        {"listid", "资产编号"},
        {"config", "配置"},
        {"buyman", "供应商"},
        {"buydate", "购买日期"},
        {"buynumber", "数量"},
        {"buyprice", "价格"},
        {"buymoney", "初次总额"},
        {"purpose", "用途"},
        {"room", "存放部门"},
        {"unit", "计量单位"},
        {"sn", "产品原始号"},
        {"memo", "备注"},
        {"warranty", "保修截止日期"},
        {"servicecycle", "保养周期"},
        {"lastservice", "上次保养日期"},
        {"minstock", "库存下限"},
        {"typename", "类型"},
        {"subclassname", "小类"},
        // The depreciation terms under the titles the import maps, so that an exported list imports back.
        {"dmethodname", "折旧方法"},
        {"dlife", "预计使用月数"},
        {"dratetext", "预计净残值率"},
        {"dstart", "开始使用日期"},
        {"dopening", "期初累计折旧"},
        {"dworkload", "预计总工作量"},
        {"dworkunit", "工作量单位"},
    };
    for (const auto& c : columns)
        m_grid->addColumn(QLatin1String(c[0]), QString::fromUtf8(c[1]));
    // The terms are for the export alone: the list on screen and on paper keeps its columns.
    for (int c = m_grid->columnCount() - TermColumns; c < m_grid->columnCount(); ++c)
        m_grid->setColumnHidden(c, true);
    m_grid->setFooterCount(QStringLiteral("listid"));
    m_grid->setFooterSum(QStringLiteral("buymoney"));
    m_grid->view()->setItemDelegateForColumn(0, new SequenceDelegate(m_grid));
    m_grid->setDataset(m_result);
    AssetLink::openOnDoubleClick(m_grid, QStringLiteral("listid"));
    QGroupBox* details = framed(QStringLiteral("详细情况："), m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(details, 1);

    onEvent(byName, &QPushButton::clicked, this, [this] { btnnameClick(); });
    onEvent(byListid, &QPushButton::clicked, this, [this] { btnlistidClick(); });
    searchOnEnter(m_name, byName);
    searchOnEnter(m_listid, byListid);
    onEvent(all, &QPushButton::clicked, this, [this] { btnallClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnprintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnexportClick(); });
    onEvent(labels, &QPushButton::clicked, this, [this] { btnlabelsClick(); });
}

namespace {
// The assets with their type and subclass in words, so that an exported list imports back as it was: the
// subclass by its number prefix (unique, unlike a name), by its name where it has none.
QString assetListSql(const QString& condition)
{
    return QStringLiteral("select d.*, case d.type when 1 then '消耗品' else '固定资产' end as typename, "
                          "coalesce(nullif(s.autoid, ''), s.caption) as subclassname, ") +
           Depreciation::termTextColumns(QStringLiteral("d.")) +
           QStringLiteral(
               " "
               "from dictionary d left join dictionary s on s.ID = d.PID where d.listid is not null ") +
           condition;
}
} // namespace

void TFRMLISTID::btnnameClick()
{
    m_result->open(assetListSql(QStringLiteral("and d.caption like ?")), {pattern(m_name)});
    fitcolumns(m_grid); // the grid's default widths cut numbers and dates
}

void TFRMLISTID::btnlistidClick()
{
    m_result->open(assetListSql(QStringLiteral("and d.listid like ?")), {pattern(m_listid)});
    fitcolumns(m_grid);
}

void TFRMLISTID::btnallClick()
{
    m_result->open(assetListSql(QString()));
    fitcolumns(m_grid);
}

void TFRMLISTID::btnprintClick()
{
    printgrid(m_grid, QStringLiteral("[资产清单]"));
}

void TFRMLISTID::btnexportClick()
{
    const int first = m_grid->columnCount() - TermColumns;
    for (int c = first; c < m_grid->columnCount(); ++c)
        m_grid->setColumnHidden(c, false);
    const auto hide = qScopeGuard([this, first] {
        for (int c = first; c < m_grid->columnCount(); ++c)
            m_grid->setColumnHidden(c, true);
    });
    fitcolumns(m_grid);
    exportgrid(m_grid);
}

void TFRMLISTID::btnlabelsClick()
{
    // Before the first query the dataset is closed and has no rows to read, so an empty list is
    // handed over instead.
    printLabels(m_result->isOpen() ? assetsOfRows(m_result) : QVector<LabelAsset>(), this);
}
