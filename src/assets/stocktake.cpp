/*
 * Runs a stocktake from a tab: the list of takes on top, a scan box in the middle and the counted
 * items below. The id of the open take, m_id, ties the three together: openStocktake sets it,
 * loads the items and enables or locks the controls, and the scan, undo, import, finish and report
 * actions work on that id. Counting itself happens in the Stocktake functions on the database; the
 * tab then reloads the affected rows and shows a coloured line with a beep. Two dialogs complete
 * the cycle, one choosing the scope of a new take and one listing the report of a take.
 */
#include "assets/stocktake.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/text.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/elidedlabel.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The visible lines the scan box keeps below it.
constexpr int KeptLines = 200;

// Pairs of dataset column and heading, shared by the item grid and the report grid. The first
// names must match the columns of the query in openStocktake.
const char* const ItemColumns[][2] = {
    {"listid", "资产编号"}, {"caption", "资产名称"}, {"expected", "应有"},    {"found", "实有"},
    {"diff", "差异"},       {"onloan", "借出"},      {"borrowers", "借用人"},
};

// The array arrives as a pointer to pairs and has lost its length, so the caller passes the count
// with std::size.
void addColumns(DataGrid* grid, const char* const (*columns)[2], int count)
{
    for (int i = 0; i < count; ++i)
        grid->addColumn(QLatin1String(columns[i][0]), QString::fromUtf8(columns[i][1]));
}

// Tells whether a widget needs the keyboard for itself, in which case the focus handler leaves it
// alone. A combo box counts only when editable; a plain drop-down gives the focus back.
bool takesTyping(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable());
}

// Found as expected green, fewer red, more yellow.
QColor stateColor(qint64 diff)
{
    // diff is found minus expected: 3 found of 5 gives -2 and red, 6 found of 5 gives 1 and
    // yellow.
    if (diff == 0)
        return QColor(0xd4, 0xf4, 0xd4);
    return diff < 0 ? QColor(0xf8, 0xd4, 0xd4) : QColor(0xfa, 0xf0, 0xb8);
}
} // namespace

Tfrmstocktake::Tfrmstocktake(QWidget* parent)
    : QWidget(parent), m_takes(new Dataset(&dm->conn, this)), m_items(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmstocktake"));
    setWindowTitle(QStringLiteral("资产盘点"));

    m_takesGrid = named(new DataGrid, QStringLiteral("gridTakes"));
    const char* const takeColumns[][2] = {{"id", "编号"},   {"created", "开始时间"}, {"scopename", "范围"},
                                          {"memo", "备注"}, {"state", "状态"},       {"closed", "完成时间"}};
    addColumns(m_takesGrid, takeColumns, int(std::size(takeColumns)));
    m_takesGrid->setDataset(m_takes);
    m_takesGrid->setFixedHeight(100);
    auto* create = button(QStringLiteral("btnNew"), QStringLiteral("新建盘点"));
    auto* takesBox = new QGroupBox(QStringLiteral("盘点单："));
    auto* takesLayout = new QHBoxLayout(takesBox);
    takesLayout->addWidget(m_takesGrid, 1);
    auto* takeButtons = new QVBoxLayout;
    takeButtons->addWidget(create);
    takeButtons->addStretch();
    takesLayout->addLayout(takeButtons);

    m_title = named(new QLabel, QStringLiteral("lblTitle"));
    m_scan = lineEdit(QStringLiteral("edtScan"));
    limitLength(m_scan, Stocktake::MaxNumberLength);
    m_scan->setPlaceholderText(QStringLiteral("扫描或输入资产编号，回车"));
    m_undo = button(QStringLiteral("btnUndo"), QStringLiteral("撤销上一次"));
    m_import = button(QStringLiteral("btnImport"), QStringLiteral("导入扫描文件"));
    m_finish = button(QStringLiteral("btnFinish"), QStringLiteral("完成盘点"));
    m_report = button(QStringLiteral("btnReport"), QStringLiteral("盘点报告"));
    m_line = named(new ElidedLabel, QStringLiteral("lblScan"));
    m_line->setMinimumHeight(28);
    m_lines = named(new QListWidget, QStringLiteral("lstScans"));
    m_lines->setFixedHeight(64);
    m_lines->setFocusPolicy(Qt::NoFocus);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(new QLabel(QStringLiteral("资产编号：")));
    scanRow->addWidget(m_scan, 1);
    for (QPushButton* b : {m_undo, m_import, m_finish, m_report}) {
        b->setFocusPolicy(Qt::NoFocus); // the scan box keeps the focus
        scanRow->addWidget(b);
    }
    auto* scanBox = new QGroupBox(QStringLiteral("扫描："));
    auto* scanLayout = new QVBoxLayout(scanBox);
    scanLayout->addWidget(m_title);
    scanLayout->addLayout(scanRow);
    scanLayout->addWidget(m_line);
    scanLayout->addWidget(m_lines);

    m_itemsGrid = named(new DataGrid, QStringLiteral("gridItems"));
    addColumns(m_itemsGrid, ItemColumns, int(std::size(ItemColumns)));
    m_itemsGrid->setFooterCount(QStringLiteral("listid"));
    m_itemsGrid->setFooterSum(QStringLiteral("expected"));
    m_itemsGrid->setFooterSum(QStringLiteral("found"));
    m_itemsGrid->setDataset(m_items);
    AssetLink::openOnDoubleClick(m_itemsGrid, QStringLiteral("listid"));
    // The column is looked up on every call because the dataset is reopened for each take. Without
    // a diff column the row gets an invalid QColor, and no cell is read at a negative index.
    m_itemsGrid->setRowColor([this](int row) {
        const int column = m_items->columnIndex(QStringLiteral("diff"));
        return column < 0 ? QColor() : stateColor(m_items->integerAt(row, column));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(takesBox);
    layout->addWidget(scanBox);
    layout->addWidget(framed(QStringLiteral("盘点明细："), m_itemsGrid), 1);

    onEvent(create, &QPushButton::clicked, this, [this] { btnNewClick(); });
    onEvent(m_scan, &QLineEdit::returnPressed, this, [this] { edtScanEnter(); });
    onEvent(m_undo, &QPushButton::clicked, this, [this] { btnUndoClick(); });
    onEvent(m_import, &QPushButton::clicked, this, [this] { btnImportClick(); });
    onEvent(m_finish, &QPushButton::clicked, this, [this] { btnFinishClick(); });
    onEvent(m_report, &QPushButton::clicked, this, [this] { btnReportClick(); });
    // Moving to another row opens that take. The comparison with m_id ends the circle:
    // openStocktake may itself move the current row, but it has set m_id by then, so the signal
    // finds nothing to do. recNo is below 0 when there is no current row to read.
    onEvent(m_takes, &Dataset::currentChanged, this, [this] {
        if (m_takes->recNo() >= 0 && m_takes->integer(QStringLiteral("id")) != m_id)
            openStocktake(m_takes->integer(QStringLiteral("id")));
    });

    // The takes come newest first, so the latest one is opened at the start; with none, the scan
    // controls stay disabled.
    refreshTakes();
    if (!m_takes->isEmpty())
        openStocktake(m_takes->integer(QStringLiteral("id")));
    else
        setOpenState(false);

    // A scanner types wherever the focus is: while this tab is in front, a click in the trees, the grids, on
    // a tab or a button of the window gives the focus back to the scan box; boxes that take typing keep it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // now is null when no widget of the application has the focus. Dialogs are windows of
        // their own, so the window comparison lets them keep it.
        if (!now || !isVisible() || !m_scan->isEnabled() || now->window() != window() || takesTyping(now))
            return;
        // Waits for the event loop, so that the click that moved the focus is finished first. The
        // tab may have been hidden or the take closed by then, hence the second check. With m_scan
        // as context, the call is dropped if the box is destroyed.
        QTimer::singleShot(0, m_scan, [this] {
            if (isVisible() && m_scan->isEnabled())
                m_scan->setFocus();
        });
    });
}

void Tfrmstocktake::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tab came to the front: the next scan goes into the box.
    if (m_scan->isEnabled())
        m_scan->setFocus();
}

// The state is derived from the closing time: a take without one is still in progress. Running the
// query again can move the current row and so open another take through currentChanged; callers
// that want a certain take open it afterwards.
void Tfrmstocktake::refreshTakes()
{
    m_takes->open(
        QStringLiteral("select id, created, scopename, memo, case when closed is null then '进行中' "
                       "else '已完成' end as state, closed from stocktake order by id desc"));
    fitcolumns(m_takesGrid);
}

// Scanning, undo, import and finishing need a take in progress, while the report needs only some
// take, closed or not. m_id must therefore be set before this is called.
void Tfrmstocktake::setOpenState(bool open)
{
    m_scan->setEnabled(open);
    m_undo->setEnabled(open);
    m_import->setEnabled(open);
    m_finish->setEnabled(open);
    m_report->setEnabled(m_id != 0);
    if (open)
        m_scan->setFocus();
}

// Makes a take the current one, whether it was picked in the grid or comes from code that knows
// only its id.
void Tfrmstocktake::openStocktake(qint64 id)
{
    // Set first, because locate below can raise currentChanged, whose handler compares the row
    // with m_id and would otherwise open the take a second time.
    m_id = id;
    m_items->open(
        QStringLiteral("select id, listid, caption, expected, found, found-expected as diff, onloan, "
                       "borrowers from stocktakeitem where stocktake=? order by id"),
        {id});
    fitcolumns(m_itemsGrid);
    // After a refresh the current row may be another take. It has to be the right one before the
    // title below reads its scope name.
    if (m_takes->isOpen() && m_takes->integer(QStringLiteral("id")) != id)
        m_takes->locate(QStringLiteral("id"), QString::number(id));
    // Asked from the database by id, not taken from the state text in the grid.
    const bool open = !Stocktake::isClosed(dm->conn, id);
    // The last two texts go in with one arg call, so a "%3" inside a scope name is not taken for a
    // placeholder.
    m_title->setText(QStringLiteral("盘点 %1：%2%3")
                         .arg(id)
                         .arg(m_takes->text(QStringLiteral("scopename")),
                              open ? QString() : QStringLiteral("（已完成，只读）")));
    // Only the lines on screen go; the item counts were loaded from the database above.
    m_lines->clear();
    m_line->clear();
    setOpenState(open);
}

void Tfrmstocktake::btnNewClick()
{
    Tfrmnewstocktake dialog(this);
    if (execModal(&dialog) != QDialog::Accepted)
        return;
    // The dialog is closed but still exists, so its choices can be read here. The list is
    // refreshed before the take is opened, since openStocktake looks for its row there.
    const qint64 id = Stocktake::create(dm->conn, dialog.scope(), dialog.scopeName(), dialog.memo());
    refreshTakes();
    openStocktake(id);
}

// Shows one result large in the label and adds it on top of the list, with a beep so that the
// operator need not look up. The color goes into a style sheet and a QColor alike, so it must be
// written in a form both read, such as #d4f4d4.
void Tfrmstocktake::showLine(const QString& text, const QString& color)
{
    m_line->setStyleSheet(
        QStringLiteral("QLabel { font-size: 16px; font-weight: bold; padding: 2px; background: %1; }")
            .arg(color));
    m_line->setFullText(text);
    m_lines->insertItem(0, text);
    m_lines->item(0)->setBackground(QColor(color));
    // With 201 lines the oldest is at index 200 and is deleted, which also takes it out of the
    // list. Before that item() returns null, and deleting null does nothing.
    delete m_lines->item(KeptLines);
    QApplication::beep();
}

// Turns the outcome of one scan into its line. Only a counted scan touches the item grid, and an
// ignored one gives neither line nor beep.
void Tfrmstocktake::showScan(const Stocktake::Scan& scan)
{
    switch (scan.kind) {
    case Stocktake::Kind::Counted: {
        // Only the row that changed is read again, not the whole take; the grid moves to it if it
        // could be reloaded.
        if (m_items->reloadRow(scan.item))
            m_items->gotoBookmark(scan.item);
        const QString line = QStringLiteral("%1 %2：实有 %3，应有 %4")
                                 .arg(scan.number, scan.caption)
                                 .arg(scan.found)
                                 .arg(scan.expected);
        // A repeated scan shows the same numbers as a first one, with a prefix and in orange
        // instead of green.
        if (scan.repeated())
            showLine(QStringLiteral("重复扫描：") + line, QStringLiteral("#f8c890"));
        else
            showLine(line, QStringLiteral("#d4f4d4"));
        break;
    }
    case Stocktake::Kind::OutOfScope:
        showLine(QStringLiteral("范围外：%1 %2").arg(scan.number, scan.caption), QStringLiteral("#faf0b8"));
        break;
    case Stocktake::Kind::AddedLater:
        showLine(QStringLiteral("%1：%2 %3").arg(Stocktake::addedLaterText(), scan.number, scan.caption),
                 QStringLiteral("#e0d4f8"));
        break;
    case Stocktake::Kind::Unknown:
        showLine(QStringLiteral("未知编号：%1").arg(scan.number), QStringLiteral("#f8d4d4"));
        break;
    case Stocktake::Kind::Ignored:
        break;
    }
}

void Tfrmstocktake::edtScanEnter()
{
    // Emptied before any check, so the next scan starts in an empty box even when this one is
    // refused.
    const QString typed = m_scan->text();
    m_scan->clear();
    if (!m_id)
        return;
    // The database is asked at each scan, because the enabled box only reflects the state when the
    // take was opened.
    if (Stocktake::isClosed(dm->conn, m_id)) {
        Messages::warn(QStringLiteral("盘点已完成，不能再扫描！"), this);
        return;
    }
    showScan(Stocktake::scan(dm->conn, m_id, typed));
}

void Tfrmstocktake::btnUndoClick()
{
    Stocktake::Scan undone;
    if (!Stocktake::undoLast(dm->conn, m_id, &undone)) {
        Messages::warn(QStringLiteral("没有可撤销的扫描！"), this);
    } else {
        // A scan without an item changed no row of the grid, so undoing it only adds a line.
        if (undone.item && m_items->reloadRow(undone.item))
            m_items->gotoBookmark(undone.item);
        showLine(QStringLiteral("已撤销：%1").arg(undone.number), QStringLiteral("#e0e0e0"));
    }
    // Brings the focus back in both cases, also after the warning was shown.
    m_scan->setFocus();
}

void Tfrmstocktake::btnImportClick()
{
    const QString path = chooseOpenFile(this, QStringLiteral("扫描文件 (*.txt *.csv *.dat);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const Stocktake::Imported done = Stocktake::importFile(dm->conn, m_id, path);
    // An import can change many items, so the whole grid is refreshed instead of single rows.
    m_items->refresh();
    QString added;
    // Assets added after the take began are mentioned only when there are some; otherwise %3 below
    // becomes empty.
    if (done.addedLater)
        added = QStringLiteral("，%1 %2").arg(Stocktake::addedLaterText()).arg(done.addedLater);
    showLine(QStringLiteral("导入完毕：计数 %1，范围外 %2%3，未知编号 %4")
                 .arg(done.counted)
                 .arg(done.outOfScope)
                 .arg(added)
                 .arg(done.unknown),
             QStringLiteral("#d4e4f8"));
    m_scan->setFocus();
}

void Tfrmstocktake::btnFinishClick()
{
    if (!Messages::confirm(QStringLiteral("确定完成本次盘点吗？完成后不能再扫描。"), QStringLiteral("提示"),
                           Messages::Information, this))
        return;
    Stocktake::close(dm->conn, m_id);
    // Refreshing the list can open another take through currentChanged and so overwrite m_id. The
    // copy brings back the take just closed, now read-only, and the report that follows is then
    // about it.
    const qint64 id = m_id;
    refreshTakes();
    openStocktake(id);
    btnReportClick();
}

// The scope name comes from the current row of the take list, which openStocktake keeps on the
// take in m_id.
void Tfrmstocktake::btnReportClick()
{
    Tfrmstocktakereport report(m_id, m_takes->text(QStringLiteral("scopename")), this);
    execModal(&report);
}

Tfrmnewstocktake::Tfrmnewstocktake(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmnewstocktake"));
    setWindowTitle(QStringLiteral("新建盘点"));
    m_tree = named(new QTreeWidget, QStringLiteral("treeScope"));
    m_tree->setHeaderHidden(true);
    auto* all = new QTreeWidgetItem(m_tree, {QStringLiteral("全部资产")});
    // Each item carries its catalogue ID as user data. 0 stands for the whole catalogue, and
    // scope() returns it unchanged.
    all->setData(0, Qt::UserRole, 0);
    // Classes and subclasses: the rows without an asset number, parents before their children.
    Dataset rows(&dm->conn);
    rows.open(QStringLiteral("select ID, PID, caption from dictionary where listid is null order by ID"));
    // Holds the top-level classes only, by ID, so the tree gets two levels below the root.
    QHash<qint64, QTreeWidgetItem*> classes;
    for (rows.first(); !rows.eof(); rows.next()) {
        const qint64 pid = rows.integer(QStringLiteral("PID"));
        // With rows 1 (PID 0) and 5 (PID 1), 1 goes below the root and 5 below 1. A row with PID 5
        // finds no entry, since 5 was never inserted, and is skipped. The order by ID matters too:
        // a subclass read before its class would be skipped in the same way.
        QTreeWidgetItem* parentItem = pid == 0 ? all : classes.value(pid);
        if (!parentItem)
            continue;
        auto* item = new QTreeWidgetItem(parentItem, {rows.text(QStringLiteral("caption"))});
        item->setData(0, Qt::UserRole, rows.integer(QStringLiteral("ID")));
        if (pid == 0)
            classes.insert(rows.integer(QStringLiteral("ID")), item);
    }
    m_tree->expandAll();
    // Preselected, so that confirming without a choice takes stock of everything.
    m_tree->setCurrentItem(all);
    m_memo = lineEdit(QStringLiteral("edtMemo"));
    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("盘点范围："), m_tree);
    form->addRow(QStringLiteral("备注："), m_memo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, cancel}));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The catalogue ID to count below. No current item means 0, the whole catalogue, and scopeName()
// falls back to the matching text.
qint64 Tfrmnewstocktake::scope() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

QString Tfrmnewstocktake::scopeName() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->text(0) : QStringLiteral("全部资产");
}

QString Tfrmnewstocktake::memo() const
{
    return trimmed(m_memo->text());
}

// Lists the result of one take, read once when the dialog is built. The kind column stands in
// front of the columns that the item grid also has.
Tfrmstocktakereport::Tfrmstocktakereport(qint64 id, const QString& scopeName, QWidget* parent)
    : QDialog(parent), m_rows(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmstocktakereport"));
    setWindowTitle(QStringLiteral("盘点报告"));
    resize(820, 520);
    m_grid = named(new DataGrid, QStringLiteral("gridReport"));
    m_grid->addColumn(QStringLiteral("kind"), QStringLiteral("类别"));
    addColumns(m_grid, ItemColumns, int(std::size(ItemColumns)));
    m_grid->setFooterCount(QStringLiteral("listid"));
    m_grid->setDataset(m_rows);
    AssetLink::openOnDoubleClick(m_grid, QStringLiteral("listid"));
    m_rows->open(Stocktake::reportSql(), {id});
    fitcolumns(m_grid);
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* close = button(QStringLiteral("btnClose"), QStringLiteral("关闭"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("盘点 %1：%2").arg(id).arg(scopeName)));
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttonRow({print, exportXls, close}));
    // The same text as the label above the grid, printed with the list. The handler keeps a copy,
    // because this local is gone by the time the button is clicked.
    const QString left = QStringLiteral("盘点 %1：%2").arg(id).arg(scopeName);
    onEvent(print, &QPushButton::clicked, this,
            [this, left] { printgrid(m_grid, QStringLiteral("[盘点报告]"), left); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { exportgrid(m_grid); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
