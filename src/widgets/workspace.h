#pragma once

#include <QString>
#include <functional>

class AssetTree;
class QWidget;

// What the main window offers the commands, and the screens that open other screens, without them
// reaching into the window itself.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Shows a screen of one kind (its object name) as a workspace tab, reusing the open one.
    virtual QWidget* openAsTab(const QString& kind,
                               const std::function<QWidget*(QWidget* owner)>& create) = 0;
    // The window that owns the modal dialogs.
    virtual QWidget* dialogOwner() = 0;
    // "数据刷新"
    virtual void refreshData() = 0;
    // "退出" and "系统退出", with their question.
    virtual void exitCommand() = 0;
    // Ends the program the normal way, without the question (after the database file was replaced).
    virtual void shutDown() = 0;
};

// What the entry pages of the home tab need of the main window: their place, showing and hiding them,
// the asset tree, and the hooks of the tree's loan nodes.
class EntryPages {
public:
    enum EntryPage { ClassPage = 0, SubclassPage = 1, AssetPage = 2, ReturnPage = 3 };
    virtual ~EntryPages() = default;
    // The home tab's page that an entry page fills.
    virtual QWidget* entryPage(EntryPage page) const = 0;
    // Brings the home tab to the front with this page alone.
    virtual void showEntryPage(EntryPage page) = 0;
    virtual void hideEntryPages() = 0;
    virtual AssetTree* assetTree() const = 0;
    // The window that owns the pages' messages and file dialogs.
    virtual QWidget* dialogOwner() = 0;
    // selected: a loan node became the selection; opened: a loan node was double-clicked.
    virtual void setLoanHooks(std::function<void()> selected, std::function<void()> opened) = 0;
    // An asset's dates or counts changed without a rebuild of the tree: the reminders count again.
    virtual void remindersChanged() = 0;
};
