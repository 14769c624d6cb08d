#pragma once

#include <QString>
#include <QVector>
#include <functional>

class QWidget;

// Creates a screen with the given owner.
using ScreenFactory = QWidget* (*)(QWidget* owner);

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

namespace CommandMap {
enum class Opens {
    Tab,     // a workspace tab, at most one per kind
    Dialog,  // created, shown modally, destroyed on close
    Action,  // a command of the main window itself
    Nothing, // does nothing on purpose
};
enum class Gate {
    None,
    Admin, // only for an operator with the rights "admin", or while there is no account at all
};

struct Command {
    const char* item;   // menu item's object name, or nullptr
    const char* button; // toolbar button that does the same, or nullptr
    Opens opens;
    Gate gate;
    const char* kind;                     // object name of the screen (Tab, Dialog)
    ScreenFactory create;                 // Tab, Dialog; nullptr while the screen is not built yet
    void (*action)(Workspace&) = nullptr; // Action; nullptr while not built yet
};

// The whole map of the main menu and the toolbar.
const QVector<Command>& commands();
// The row of a menu item or toolbar button; nullptr when there is none.
const Command* find(const QString& itemOrButton);

// Carries out one command; errors go on to the caller.
void run(const Command& command, Workspace& workspace);
// Connects every row's menu item and toolbar button (actions under window, found by object name) through
// the general error box.
void bind(QWidget* window, Workspace& workspace, const QVector<Command>& rows = commands());
} // namespace CommandMap
