#pragma once

#include "widgets/workspace.h"

#include <QString>
#include <QStyle>
#include <QVector>

class QWidget;

// Creates a screen with the given owner.
using ScreenFactory = QWidget* (*)(QWidget* owner);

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
    const char* itemText = nullptr;       // the menu item's caption
    const char* buttonText = nullptr;     // the toolbar button's caption
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase; // the button's picture
    // The button's place on the toolbar: its tens are the toolbar's groups, with a separator between them;
    // its units order the buttons within a group.
    int place = 0;
    // A row that starts a menu: its title. A row with no menu, item or button is a separator.
    const char* menu = nullptr;
};

// The whole map of the main menu and the toolbar, in the order of the menus.
const QVector<Command>& commands();
// The row of a menu item or toolbar button; nullptr when there is none.
const Command* find(const QString& itemOrButton);

// Carries out one command; errors go on to the caller.
void run(const Command& command, Workspace& workspace);
// Connects every row's menu item and toolbar button (actions under window, found by object name) through
// the general error box.
void bind(QWidget* window, Workspace& workspace, const QVector<Command>& rows = commands());
} // namespace CommandMap
