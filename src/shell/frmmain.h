#pragma once

#include "shell/commandmap.h"
#include "widgets/workspace.h"

#include <QMainWindow>
#include <QVector>
#include <functional>

class AssetTree;
class PersonnelTree;
struct RowChange;
class Tassetpage;
class Tcategorypages;
class Treturnpage;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeView;
class QModelIndex;

// The main window: toolbar, menus, the navigation trees, the workspace tabs and the status bar.
class Tfrmmain : public QMainWindow, public Workspace, public EntryPages {
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // Entry pages of the home tab.
    void showEntryPage(EntryPage page) override;
    void hideEntryPages() override;
    bool entryPagesVisible() const;
    // The page that holds the screen of a workspace tab (the tab itself scrolls it).
    QWidget* tabPage(int index) const;
    QWidget* entryPage(EntryPage page) const override;
    void setLoanHooks(std::function<void()> selected, std::function<void()> opened) override;

    // Opens a screen of one kind as a workspace tab, reusing the open one. A screen that fails while it
    // is created or docked is destroyed and the error goes on; the new tab stays, empty.
    QWidget* openAsTab(const QString& kind, const std::function<QWidget*(QWidget* owner)>& create) override;
    QWidget* dialogOwner() override { return this; }
    void refreshData() override { tbRefreshClick(); }
    void exitCommand() override { N_exitClick(); }

    AssetTree* assetTree() const override { return m_assetTree; }
    Tcategorypages* categoryPages = nullptr;
    Tassetpage* assetPage = nullptr;
    Treturnpage* returnPage = nullptr;
    QTreeView* TreeView1;              // asset tree
    QObject* m_treeViewport = nullptr; // the filtered viewport, kept for the comparison while the tree goes
    QTreeView* TreeView2;              // personnel tree
    QTabWidget* navTabs;
    QTabWidget* workspace;
    QTabWidget* PageControl1; // the entry pages
    QLabel* operatorPane;
    QLabel* clockPane;
    QLabel* reminderPane;   // "提醒：N 项", shown while anything is due; a click opens the reminders
    QLabel* keyWarningPane; // shown while the database still has the default password
    QLabel* logWarningPane; // shown when the operation log failed its check at start

    // Asset tree context menu.
    QMenu* treeMenu;
    QAction* actAddClass;
    QAction* actModClass;
    QAction* actDelClass;
    QAction* actAddSub;
    QAction* actModSub;
    QAction* actDelSub;
    QAction* actAddAsset;
    QAction* actModAsset;
    QAction* actDelAsset;
    QAction* actPrintLabels;  // every asset below the node
    QAction* actImportAssets; // into the subclass
    QAction* actTransfer;     // "资产调拨" of the asset
    QAction* actCard;         // "资产卡片" of the asset

    // Hooks for the loan node (set by the return page) and the personnel tree.
    std::function<void()> onLoanSelected;
    std::function<void()> onReturnPage;
    std::function<void()> buildPersonnelTree;

public slots:
    void FormShow();
    void tbRefreshClick();
    void N_exitClick();
    void shutDown() override;
    void delselect();
    // "导入资产" on a subclass node: the import dialog, then the tree rebuilt when anything was imported.
    void importAssets();
    void TreeView1Change(const QModelIndex& node);
    void TreeView1Click();
    void TreeView1DblClick();
    void navTabsChange(int index);
    void setTreeCommands(int level);
    // A loan changed elsewhere: the asset tree is rebuilt and the reminders count again.
    void loansChanged();
    // The reminders count again (their window or an asset's dates changed).
    void remindersChanged() override;
    // The asset's page in modify mode, its node selected in the tree; nothing when it is not in the tree.
    void showAsset(qint64 id);
    void updateKeyWarning();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildMenus();
    void buildPanes();
    void buildStatusBar();
    QAction* command(const QString& name, const QString& text);
    bool clickable(const QModelIndex& node) const;
    void workspaceTabClose(int index);
    void showCloseButtonOnCurrentTab();
    void showReminders();
    // Another desk's rows: the trees, the status bar and the open asset page follow them.
    void othersChanged(const QVector<RowChange>& changes, PersonnelTree* personnel);
    // The tree's commands for the asset page: the catalogue pages first drop what was typed into them.
    void openAssetPage(bool adding);

    AssetTree* m_assetTree = nullptr;
    bool m_shown = false;
    bool m_exiting = false;
};
