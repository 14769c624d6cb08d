/*
 * Assembles the main window and turns what the operator does in its trees, menus, toolbar and tabs
 * into calls on the asset, category, return and personnel pages. The constructor creates the
 * widgets and their connections; the trees are filled later, on the first show event. From then on
 * a selection in the asset tree moves the data cursor, a click decides which tree commands are
 * enabled, and a double click opens an entry page on the home tab. Other screens are docked as
 * further workspace tabs. The parts share the data module's dataset, the selected tree node and
 * two flags, for "shown once" and "exiting".
 */
#include "shell/frmmain.h"

#include "data/oplog.h"
#include "widgets/importdialog.h"

#include "assets/assetpage.h"
#include "assets/cardunit.h"
#include "assets/categorypages.h"
#include "assets/labeldialog.h"
#include "data/convert.h"
#include "data/dm.h"
#include "data/reminders.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "movements/returnpage.h"
#include "personnel/emptree.h"
#include "shell/commandmap.h"
#include "widgets/assetlink.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString ExitQuestion = QStringLiteral("请确认是否退出本系统");
const QString ExitTitle = QStringLiteral("提示信息");

template <class View> View* makeTree(const QString& name)
{
    auto* tree = named(new View, name);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree->setUniformRowHeights(true);
    tree->setContextMenuPolicy(Qt::NoContextMenu);
    // Long captions are shown whole and the tree scrolls sideways to them, instead of cutting them off.
    tree->header()->setStretchLastSection(false);
    // The header is hidden but still sets the column's width. Sized to its contents, the column
    // can grow wider than the view, and that is what brings up the horizontal scroll bar.
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setTextElideMode(Qt::ElideNone);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return tree;
}

// The navigation pane's tab: the tree with an empty strip below it.
QWidget* treePage(QTreeView* tree)
{
    // The page has no parent here; the tab widget takes ownership when buildPanes adds it.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree);
    layout->addSpacing(40);
    return page;
}
} // namespace

// The order of the steps matters. bind() finds actions by object name, so the toolbar and the
// menus must exist first, and the personnel tree needs TreeView2 and the second navigation tab
// from buildPanes. Nothing is loaded here: FormShow fills the trees once the window is shown.
Tfrmmain::Tfrmmain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QStringLiteral("Brimvale"));
    resize(1025, 742);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        // Never larger than the screen, so a 1024*768 screen shows the whole window.
        resize(size().boundedTo(screen->availableGeometry().size()));
        move(screen->availableGeometry().center() - rect().center());
    }
    buildToolbar();
    buildMenus();
    CommandMap::bind(this, *this);
    buildPanes();
    buildStatusBar();
    categoryPages = new Tcategorypages(*this, this);
    assetPage = new Tassetpage(*this, this);
    returnPage = new Treturnpage(*this, this);
    auto* personnel = new PersonnelTree(TreeView2, navTabs->widget(1), this);
    // Kept as a function so that FormShow and the refresh command can rebuild the personnel tree
    // without holding a pointer to it.
    buildPersonnelTree = [personnel] { personnel->build(); };
    Registry::add(m_assetTree);
    Registry::add(personnel);
    // With the window as context object the connection ends together with the window, so the
    // captured pointers are not used after it.
    connect(dm, &Tdm::othersChanged, this, [this, personnel](const QVector<RowChange>& changes) {
        runGuarded([&] { othersChanged(changes, personnel); });
    });
    // The own-account screen may rename the operator; the pane then names the stored account.
    SignedIn::onUpdate(this,
                       [this] { operatorPane->setText(QStringLiteral("操作员：") + SignedIn::name()); });
}

Tfrmmain::~Tfrmmain()
{
    // The views are children of the window and go later, in the base class destructors, so the
    // asset tree is deleted while its view still exists.
    delete m_assetTree;
}

// The window owns the action and the object name is its key: CommandMap::bind and findChild look
// it up by that name.
QAction* Tfrmmain::command(const QString& name, const QString& text)
{
    return named(new QAction(text, this), name);
}

void Tfrmmain::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The buttons in the order of their places; a new ten of places starts a group behind a separator.
    QVector<const CommandMap::Command*> buttons;
    for (const CommandMap::Command& c : CommandMap::commands()) {
        if (c.button)
            buttons.append(&c);
    }
    // A stable sort keeps rows with equal places in the order of the map. The pointers stay good
    // because commands() returns a reference to the map, not a copy.
    std::stable_sort(
        buttons.begin(), buttons.end(),
        [](const CommandMap::Command* x, const CommandMap::Command* y) { return x->place < y->place; });
    for (int i = 0; i < buttons.size(); ++i) {
        const CommandMap::Command& b = *buttons[i];
        // Integer division gives the group: places 12 and 15 both give 1 and stand together, while
        // 21 gives 2 and gets a separator before it. The first button has no predecessor, hence
        // the check of i.
        if (i > 0 && b.place / 10 != buttons[i - 1]->place / 10)
            bar->addSeparator();
        QAction* action = command(QLatin1String(b.button), QString::fromUtf8(b.buttonText));
        QIcon icon = style()->standardIcon(b.icon);
        // Some standard pictures come only smaller than the bar; drawn small they push their caption up.
        const QSize size = bar->iconSize();
        if (icon.actualSize(size) != size) {
            // The picture is enlarged with its proportions kept and then centred on a transparent
            // square of the full size. A 32*24 picture on a 32*32 square, for instance, is drawn
            // at (0, 4).
            const QPixmap small =
                icon.pixmap(size).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmap full(size);
            full.fill(Qt::transparent);
            QPainter painter(&full);
            painter.drawPixmap((size.width() - small.width()) / 2, (size.height() - small.height()) / 2,
                               small);
            // Painting must be finished before the pixmap is handed to the icon.
            painter.end();
            icon = QIcon(full);
        }
        action->setIcon(icon);
        bar->addAction(action);
    }
    // The button stays in the map and is bound like the others, but is not displayed. The result
    // of findChild is used unchecked, so the map must keep a row with this button name.
    findChild<QAction*>(QStringLiteral("tbBackup"))->setVisible(false);
}

void Tfrmmain::buildMenus()
{
    QMenu* menu = nullptr;
    // Items go into the menu started last, so the first row of the map has to start a menu; a
    // separator or an item before it would use a null pointer. A row with a toolbar button but no
    // item adds nothing here.
    for (const CommandMap::Command& c : CommandMap::commands()) {
        if (c.menu) {
            menu = menuBar()->addMenu(QString::fromUtf8(c.menu));
            // The count is taken after the menu was added, so the names run "menu1", "menu2" and
            // so on. Inserting a menu renames those behind it.
            menu->setObjectName(QStringLiteral("menu") + QString::number(menuBar()->actions().size()));
        } else if (!c.item && !c.button) {
            menu->addSeparator();
        } else if (c.item) {
            menu->addAction(command(QLatin1String(c.item), QString::fromUtf8(c.itemText)));
        }
    }
}

void Tfrmmain::buildPanes()
{
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);

    navTabs = new QTabWidget;
    navTabs->setObjectName(QStringLiteral("navTabs"));
    navTabs->setFixedWidth(224);
    redCurrentTab(navTabs);
    TreeView1 = makeTree<QTreeView>(QStringLiteral("TreeView1"));
    TreeView2 = makeTree<QTreeView>(QStringLiteral("TreeView2"));
    navTabs->addTab(treePage(TreeView1), QStringLiteral("资产管理"));
    navTabs->addTab(treePage(TreeView2), QStringLiteral("员工管理"));
    layout->addWidget(navTabs);

    workspace = new QTabWidget;
    workspace->setObjectName(QStringLiteral("workspace"));
    redCurrentTab(workspace);
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("homePage"));
    auto* homeLayout = new QVBoxLayout(home);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    redCurrentTab(PageControl1);
    const char* pages[] = {"资产大类", "资产小类", "资产明细:", "归还资产"};
    // The index of a page doubles as its EntryPage value in showEntryPage and entryPage, so this
    // order must agree with that enumeration. The names TabSheet1 to TabSheet4 are also keys in
    // the help table, which leads F1 to the right section.
    for (int i = 0; i < 4; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        // A page larger than the workspace scrolls inside it instead of widening the window.
        PageControl1->addTab(scrolling(page), QString::fromUtf8(pages[i]));
    }
    homeLayout->addWidget(PageControl1);
    workspace->addTab(home, QStringLiteral("首页"));
    // Many tabs scroll in the tab bar rather than widen the window.
    workspace->setUsesScrollButtons(true);
    workspace->setTabsClosable(true);
    // The home tab loses its close button because it holds the entry pages; workspaceTabClose
    // refuses index 0 as well.
    workspace->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    connect(workspace, &QTabWidget::tabCloseRequested, this, [this](int index) { workspaceTabClose(index); });
    connect(workspace, &QTabWidget::currentChanged, this, [this] { showCloseButtonOnCurrentTab(); });
    layout->addWidget(workspace, 1);
    setCentralWidget(central);
    hideEntryPages();

    m_assetTree = new AssetTree(TreeView1, dm->ADOQuery, &dm->conn);
    // Every build follows a change of the catalogue or the loans, which the reminders watch.
    m_assetTree->onBuilt = [this] { showReminders(); };
    // The commands follow the node a save selected, as they follow a clicked one.
    m_assetTree->onSelected = [this](const QModelIndex& node) { setTreeCommands(AssetTree::level(node)); };
    treeMenu = new QMenu(this);
    treeMenu->setObjectName(QStringLiteral("treeMenu"));
    // Each row pairs a member pointer with the action to create for it. The loop fills these
    // members, so it must run before the connections below, which read them.
    const struct {
        QAction** slot;
        const char* name;
        const char* text;
    } commands[] = {
        {&actAddClass, "actAddClass", "添加资产大类"}, {&actModClass, "actModClass", "修改资产大类"},
        {&actDelClass, "actDelClass", "删除资产大类"}, {&actAddSub, "actAddSub", "添加资产小类"},
        {&actModSub, "actModSub", "修改资产小类"},     {&actDelSub, "actDelSub", "删除资产小类"},
        {&actAddAsset, "actAddAsset", "添加资产"},     {&actModAsset, "actModAsset", "修改资产"},
        {&actDelAsset, "actDelAsset", "删除资产"},
    };
    for (const auto& c : commands) {
        *c.slot = command(QLatin1String(c.name), QString::fromUtf8(c.text));
        treeMenu->addAction(*c.slot);
    }
    onEvent(actAddClass, &QAction::triggered, this, [this] { categoryPages->addClass(); });
    onEvent(actModClass, &QAction::triggered, this, [this] { categoryPages->modClass(); });
    onEvent(actAddSub, &QAction::triggered, this, [this] { categoryPages->addSub(); });
    onEvent(actModSub, &QAction::triggered, this, [this] { categoryPages->modSub(); });
    onEvent(actAddAsset, &QAction::triggered, this, [this] { openAssetPage(true); });
    onEvent(actModAsset, &QAction::triggered, this, [this] { openAssetPage(false); });
    // One handler serves all three deletions: the selected node, not the action that was
    // triggered, tells what is deleted.
    for (QAction* del : {actDelClass, actDelSub, actDelAsset})
        onEvent(del, &QAction::triggered, this, [this] { delselect(); });
    treeMenu->addSeparator();
    actPrintLabels = command(QStringLiteral("actPrintLabels"), QStringLiteral("打印标签"));
    treeMenu->addAction(actPrintLabels);
    onEvent(actPrintLabels, &QAction::triggered, this, [this] { printTreeLabels(m_assetTree, this); });
    actImportAssets = command(QStringLiteral("actImportAssets"), QStringLiteral("导入资产"));
    treeMenu->addAction(actImportAssets);
    onEvent(actImportAssets, &QAction::triggered, this, [this] { importAssets(); });
    treeMenu->addSeparator();
    actTransfer = command(QStringLiteral("actTransfer"), QStringLiteral("资产调拨"));
    treeMenu->addAction(actTransfer);
    onEvent(actTransfer, &QAction::triggered, this, [this] { assetPage->transferAsset(); });
    actCard = command(QStringLiteral("actCard"), QStringLiteral("资产卡片"));
    treeMenu->addAction(actCard);
    onEvent(actCard, &QAction::triggered, this, [this] { assetPage->showCard(); });
    AssetLink::setOpener([](const QString& listid, QWidget* parent) { Tfrmcard::showCard(listid, parent); });

    // The cursor follows the selection, not the current item (see AssetTree::selectedNode).
    onEvent(TreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TreeView1Change(m_assetTree->selectedNode()); });
    onEvent(TreeView1, &QTreeView::clicked, this, [this] { TreeView1Click(); });
    onEvent(TreeView1, &QTreeView::doubleClicked, this, [this] { TreeView1DblClick(); });
    onEvent(navTabs, &QTabWidget::currentChanged, this, [this] { navTabsChange(navTabs->currentIndex()); });
    // The right button opens the menu without moving the selection.
    m_treeViewport = TreeView1->viewport();
    m_treeViewport->installEventFilter(this);
}

// The stretch on the empty pane takes up the spare width, and the clock is a permanent widget,
// which keeps it at the right end. The warnings and the reminder pane are created before the first
// tick and the first tree build, both of which use panes from here.
void Tfrmmain::buildStatusBar()
{
    operatorPane = new QLabel;
    operatorPane->setObjectName(QStringLiteral("operatorPane"));
    operatorPane->setMinimumWidth(180);
    auto* emptyPane = new QLabel;
    emptyPane->setObjectName(QStringLiteral("emptyPane"));
    clockPane = new QLabel;
    clockPane->setObjectName(QStringLiteral("clockPane"));
    keyWarningPane =
        named(redLabel(QStringLiteral("数据库仍使用默认密码")), QStringLiteral("keyWarningPane"));
    logWarningPane = named(redLabel(QStringLiteral("操作日志校验失败")), QStringLiteral("logWarningPane"));
    logWarningPane->setContentsMargins(12, 0, 0, 0);
    logWarningPane->hide();
    reminderPane = redLabel(QString());
    reminderPane->setObjectName(QStringLiteral("reminderPane"));
    reminderPane->setCursor(Qt::PointingHandCursor);
    // Apart from the pane beside it, which is red too.
    reminderPane->setContentsMargins(0, 0, 12, 0);
    reminderPane->hide();
    reminderPane->installEventFilter(this);
    statusBar()->addWidget(operatorPane);
    statusBar()->addWidget(reminderPane);
    statusBar()->addWidget(keyWarningPane);
    statusBar()->addWidget(logWarningPane);
    statusBar()->addWidget(emptyPane, 1);
    statusBar()->addPermanentWidget(clockPane);
    auto* clock = new QTimer(this);
    // The key can change under the window (password change, restore), so the warning follows the clock.
    const auto tick = [this] {
        clockPane->setText(shortDateTime(QDateTime::currentDateTime()));
        updateKeyWarning();
    };
    connect(clock, &QTimer::timeout, this, tick);
    // Called once by hand so that the clock and the warning are right at once, not a second later.
    tick();
    clock->start(1000);
}

void Tfrmmain::updateKeyWarning()
{
    // The tests run from left to right: without a data module or an open connection the key is not
    // asked for and the warning stays hidden.
    keyWarningPane->setVisible(dm && dm->conn.isOpen() && dm->conn.key() == defaultDatabasePassword());
}

// A count of zero hides the pane. Runs after each build of the asset tree through onBuilt, and on
// its own when only the dates or the window of the reminders changed.
void Tfrmmain::showReminders()
{
    const int count = Reminders::count(dm->conn, QDate::currentDate(), Reminders::window(dm->conn));
    reminderPane->setText(QStringLiteral("提醒：%1 项").arg(count));
    reminderPane->setVisible(count > 0);
}

void Tfrmmain::othersChanged(const QVector<RowChange>& changes, PersonnelTree* personnel)
{
    // True when at least one change concerns one of the named tables. The three tests below are
    // independent, so a change in "isborrow" both reaches the asset tree or page and renews the
    // reminders.
    const auto touched = [&](std::initializer_list<const char*> tables) {
        return std::any_of(changes.begin(), changes.end(), [&](const RowChange& c) {
            return std::any_of(tables.begin(), tables.end(),
                               [&](const char* t) { return c.table == QLatin1String(t); });
        });
    };
    // A row being typed into stays as it is; the page says that the stored one changed.
    if (touched({"dictionary", "isborrow", "isbuy", "isbad", "ismaintain", "istransfer"})) {
        // Either sign of unfinished typing is enough: a dataset that is not just browsing, or a
        // form with changes not yet passed on. A refresh of the tree at that moment could disturb
        // the row being edited, so the page is told instead. Without typing, the tree is
        // refreshed, but not before FormShow has built it for the first time.
        if (dm->ADOQuery->state() != Dataset::Browse || assetPage->DataSource1->isDirty())
            assetPage->othersChanged(changes);
        else if (m_shown)
            m_assetTree->refresh();
    }
    if (touched({"bra", "employee"}) && m_shown)
        personnel->refresh();
    if (touched({"isborrow", "options"}))
        showReminders();
}

void Tfrmmain::loansChanged()
{
    // No separate call for the reminders is needed, because the finished build runs onBuilt, which
    // counts them.
    m_assetTree->build();
}

void Tfrmmain::remindersChanged()
{
    showReminders();
}

// Selecting the node fires selectionChanged, and TreeView1Change then moves the data cursor to the
// asset. That has to happen before openAssetPage, which opens the page for the current row.
void Tfrmmain::showAsset(qint64 id)
{
    const QModelIndex node = m_assetTree->nodeOfId(id);
    if (!node.isValid())
        return;
    navTabs->setCurrentIndex(0);
    TreeView1->scrollTo(node);
    TreeView1->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
    workspace->setCurrentIndex(0);
    openAssetPage(false);
}

bool Tfrmmain::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the label runs the same command as the menu item. The row is used unchecked, so
    // "mnuReminders" must remain in the command map. Returning true ends the event here.
    if (watched == reminderPane && event->type() == QEvent::MouseButtonRelease) {
        runGuarded([this] { CommandMap::run(*CommandMap::find(QStringLiteral("mnuReminders")), *this); });
        return true;
    }
    if (watched == m_treeViewport && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Swallowing the press keeps the view from selecting the node under the pointer. The
        // menu's commands therefore work on the node selected before, wherever the right button
        // was pressed.
        if (mouse->button() == Qt::RightButton) {
            treeMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events also come when the window is shown again, for example after being hidden. The
    // flag is set before FormShow runs, so neither a nested show event nor an error in the loading
    // starts it a second time.
    if (m_shown)
        return;
    m_shown = true;
    runGuarded([this] { FormShow(); });
}

void Tfrmmain::FormShow()
{
    navTabs->setCurrentIndex(0);
    actAddClass->setEnabled(false);
    m_assetTree->build();
    // Set after the build, so these lines override whatever a node selected during the build had
    // enabled through onSelected. A later click or save sets the commands anew in setTreeCommands.
    for (QAction* a : {actAddClass, actModClass, actDelClass, actAddSub})
        a->setEnabled(true);
    for (QAction* a : {actModSub, actDelSub, actAddAsset, actImportAssets, actModAsset, actDelAsset})
        a->setEnabled(false);
    assetPage->comboxselect();
    assetPage->dbcomboxselect();
    if (buildPersonnelTree)
        buildPersonnelTree();
    // A log that fails its check stops nothing: the status bar says so.
    logWarningPane->setVisible(!OpLog::verify(dm->conn).intact);
}

// Rebuilds the tree of the navigation tab in front, index 0 being the assets. The dataset is
// refreshed in either case, but only while open, and the asset tree ends up collapsed.
void Tfrmmain::tbRefreshClick()
{
    if (navTabs->currentIndex() == 0)
        m_assetTree->build();
    else if (buildPersonnelTree)
        buildPersonnelTree();
    if (dm->ADOQuery->isOpen())
        dm->ADOQuery->refresh();
    TreeView1->update();
    m_assetTree->setAllExpanded(false);
}

void Tfrmmain::N_exitClick()
{
    if (Messages::ask(ExitQuestion, ExitTitle, Messages::Information, this))
        shutDown();
}

// The flag must be set before quit(): Qt 6 closes the windows as part of quitting, and closeEvent
// would otherwise ask the operator again.
void Tfrmmain::shutDown()
{
    m_exiting = true;
    QApplication::quit();
}

void Tfrmmain::closeEvent(QCloseEvent* event)
{
    // Reached from the window's close button and from quit(). When the operator agrees, the flag
    // is set before quit(), so a further close event is accepted without a second question. A
    // refusal ignores the event and the window stays open.
    if (m_exiting || Messages::ask(ExitQuestion, ExitTitle, Messages::Information, this)) {
        m_exiting = true;
        event->accept();
        QApplication::quit();
    } else {
        event->ignore();
    }
}

// Works on the selected node and asks before deleting. The tree is rebuilt after the deletion; if
// deleteSelected throws, the rebuild is skipped and the error goes on.
void Tfrmmain::delselect()
{
    const QModelIndex node = m_assetTree->selectedNode();
    if (!node.isValid())
        return;
    const QString question = QStringLiteral("             确定删除   '") + QStringLiteral("\r\n") +
                             AssetTree::caption(node) +
                             QStringLiteral("'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
    if (!Messages::confirm(question, QStringLiteral("重要提示"), Messages::Information, this))
        return;
    m_assetTree->deleteSelected();
    m_assetTree->build();
}

// An invalid node, as when the selection is cleared, leaves the data cursor where it was. The loan
// hook runs after makeCurrent so that it finds the cursor on the chosen node, and it is tested
// first because calling an empty std::function throws.
void Tfrmmain::TreeView1Change(const QModelIndex& node)
{
    if (!node.isValid())
        return;
    m_assetTree->makeCurrent(node);
    if (AssetTree::level(node) == AssetTree::LoanLevel && onLoanSelected)
        onLoanSelected();
}

bool Tfrmmain::clickable(const QModelIndex& node) const
{
    // A class node with an empty caption counts as no node: clicks on it change neither the
    // commands nor the pages.
    return node.isValid() &&
           !(AssetTree::level(node) == AssetTree::ClassLevel && AssetTree::caption(node).isEmpty());
}

// Each group is enabled on exactly one level. A loan node matches none of the three, so all these
// commands are off there.
void Tfrmmain::setTreeCommands(int level)
{
    for (QAction* a : {actAddClass, actModClass, actDelClass, actAddSub})
        a->setEnabled(level == AssetTree::ClassLevel);
    for (QAction* a : {actModSub, actDelSub, actAddAsset, actImportAssets})
        a->setEnabled(level == AssetTree::SubclassLevel);
    for (QAction* a : {actModAsset, actDelAsset, actTransfer, actCard})
        a->setEnabled(level == AssetTree::AssetLevel);
}

// The data cursor has already moved by now, since the press changed the selection before the click
// was reported. A double click also passes through here first: the pages are hidden, then
// TreeView1DblClick opens the one for the node.
void Tfrmmain::TreeView1Click()
{
    const QModelIndex node = m_assetTree->selectedNode();
    if (!clickable(node))
        return;
    setTreeCommands(AssetTree::level(node));
    hideEntryPages();
}

void Tfrmmain::TreeView1DblClick()
{
    const QModelIndex node = m_assetTree->selectedNode();
    if (!clickable(node))
        return;
    setTreeCommands(AssetTree::level(node));
    switch (AssetTree::level(node)) {
    case AssetTree::ClassLevel:
        categoryPages->modClass();
        break;
    case AssetTree::SubclassLevel:
        categoryPages->modSub();
        break;
    case AssetTree::AssetLevel:
        openAssetPage(false);
        break;
    // Nodes below the asset level, the loans, open the return page through its hook, if one was
    // set.
    default:
        if (onReturnPage)
            onReturnPage();
    }
}

void Tfrmmain::navTabsChange(int index)
{
    // The entry pages belong to the asset tree, so they go when the personnel tab comes to the
    // front. Going back to the assets does not bring them back.
    if (index == 1)
        hideEntryPages();
}

void Tfrmmain::showEntryPage(EntryPage page)
{
    // The entry pages live on the home tab; with a query tab in front the command would show nothing.
    workspace->setCurrentIndex(0);
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, i == page);
    // Hiding tabs can make Qt pick another current tab, so the wished page is made current after
    // the loop.
    PageControl1->setCurrentIndex(page);
    PageControl1->show();
}

void Tfrmmain::hideEntryPages()
{
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
    // The control itself is hidden too, and entryPagesVisible relies on this.
    PageControl1->hide();
}

void Tfrmmain::setLoanHooks(std::function<void()> selected, std::function<void()> opened)
{
    onLoanSelected = std::move(selected);
    onReturnPage = std::move(opened);
}

void Tfrmmain::openAssetPage(bool adding)
{
    // Dropped before the asset page opens, so that half-typed category entries are out of the way
    // when it starts its own work.
    categoryPages->dropTyped();
    if (adding)
        assetPage->addAsset();
    else
        assetPage->modAsset();
}

QWidget* Tfrmmain::tabPage(int index) const
{
    // Valid for tabs from index 1 on, which openAsTab adds inside a scroll area. The home tab at
    // index 0 is a plain widget, and the cast would be wrong for it.
    return static_cast<QScrollArea*>(workspace->widget(index))->widget();
}

bool Tfrmmain::entryPagesVisible() const
{
    // isHidden() tells whether the control was hidden explicitly. isVisible() would also be false
    // while another workspace tab is in front.
    return !PageControl1->isHidden();
}

QWidget* Tfrmmain::entryPage(EntryPage page) const
{
    return static_cast<QScrollArea*>(PageControl1->widget(page))->widget();
}

// Only the current tab carries a close button; "首页" has none.
void Tfrmmain::showCloseButtonOnCurrentTab()
{
    for (int i = 1; i < workspace->count(); ++i) {
        if (QWidget* button = workspace->tabBar()->tabButton(i, QTabBar::RightSide))
            button->setVisible(i == workspace->currentIndex());
    }
}

void Tfrmmain::workspaceTabClose(int index)
{
    if (index <= 0 || index >= workspace->count())
        return;
    QWidget* page = workspace->widget(index);
    // removeTab() takes the page out of the widget without deleting it, hence the delete. Then the
    // left neighbour comes to the front: closing tab 3 shows tab 2, and closing tab 1 shows the
    // home tab.
    workspace->removeTab(index);
    delete page;
    workspace->setCurrentIndex(index - 1);
}

QWidget* Tfrmmain::openAsTab(const QString& kind, const std::function<QWidget*(QWidget* owner)>& create)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out, including the early return and an
    // exception. It checks first, because a screen may have removed the wait cursor itself.
    struct Restore {
        ~Restore()
        {
            if (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    } restore;
    // A screen is recognised by the object name given to it below, so kind must be unique per
    // screen. A tab left empty by a failed creation holds no such child and is passed over.
    for (int i = 1; i < workspace->count(); ++i) {
        QWidget* screen = tabPage(i)->findChild<QWidget*>(kind, Qt::FindDirectChildrenOnly);
        if (!screen)
            continue;
        screen->show();
        screen->raise();
        screen->setFocus();
        // The title may have changed since the tab was opened, so the caption is taken again.
        workspace->setTabText(i, screen->windowTitle());
        workspace->setCurrentIndex(i);
        return screen;
    }
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // A screen larger than the workspace scrolls inside its tab instead of widening the window.
    const int index = workspace->addTab(scrolling(page), QString());
    workspace->setCurrentIndex(index);
    QWidget* screen = nullptr;
    try {
        screen = create(page);
        // Qt::Widget removes the window flags, so that even a dialog is embedded in the page.
        // setParent() also hides the widget, which is why show() follows.
        screen->setParent(page, Qt::Widget);
        screen->setObjectName(kind);
        layout->addWidget(screen);
        // A screen's page control looks like the workspace's own.
        for (QTabWidget* pages : screen->findChildren<QTabWidget*>())
            redCurrentTab(pages);
        workspace->setTabText(index, screen->windowTitle());
        screen->show();
    } catch (...) {
        // Also what a factory created under the tab before it failed.
        delete screen;
        // Looks for direct children only, since each deletes its own descendants; a full search
        // would list widgets that are already gone. The page and its layout remain.
        qDeleteAll(page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        throw;
    }
    return screen;
}

void Tfrmmain::importAssets()
{
    const QModelIndex node = m_assetTree->selectedNode();
    // Checked again although the action is enabled on subclass nodes only, because the slot is
    // public and can be called directly.
    if (!node.isValid() || AssetTree::level(node) != AssetTree::SubclassLevel)
        return;
    // The cursor is placed first, so that the "ID" read next is that of the chosen subclass. A
    // result of zero or less leaves the tree as it is.
    m_assetTree->makeCurrent(node);
    if (runImportDialog(ImportKind::Assets, dm->ADOQuery->integer(QStringLiteral("ID")), QString(), this) > 0)
        m_assetTree->build();
}
