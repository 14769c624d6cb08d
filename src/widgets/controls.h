#pragma once

#include <QDate>
#include <QString>
#include <initializer_list>
#include <qnamespace.h>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;

// Gives a new control the object name that handlers and tests find it by.
template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Names and most other words take this many characters in a box.
constexpr int NameLength = 50;
// The characters a box for the column takes (names 50, numbers and codes fewer, an address more).
int textLimit(const QString& column);
// The box takes at most limit characters: typing stops there, and a paste beyond it is refused with a
// message, never cut. A value the program puts in is shown whole. A check the box has already (a number
// box's validator) still applies.
void limitLength(QLineEdit* box, int limit);

// A box that may be written takes textLimit(name) characters; a box named after its column so fits it.
QLineEdit* lineEdit(const QString& name, bool readOnly = false);
QPushButton* button(const QString& name, const QString& text);
// A label in red: the fields the operator must fill, and warnings.
QLabel* redLabel(const QString& text);
// An editable list; what is typed stays the list's text and never becomes an item. It takes textLimit(name)
// characters.
QComboBox* editableList(const QString& name);
// A date box showing yyyy-MM-dd with its calendar popup, at the given date when one is given.
QDateEdit* datePicker(const QString& name, const QDate& start = QDate());
// A read-only box with the "..." button beside it that opens the employee picker.
QWidget* pickerRow(QLineEdit* box, QPushButton* dots);
// A memo box; Tab moves on to the next control instead of typing a tab character.
QPlainTextEdit* memoBox(const QString& name);
// A text box that shows "*" for each character.
QLineEdit* passwordBox(const QString& name);

// The page control draws the caption of its current tab bold in red. Only its tab bar carries the style
// sheet: one on the page control would send every page's controls, and every dialog they open, through
// the style sheet machinery, whose caches grow with each screen opened.
void redCurrentTab(QTabWidget* pages);

// The content inside a frameless scroll area that asks for the content's whole size, and scrolls only where
// its window is given less (a small screen): for the entry pages, the workspace tabs and large dialogs.
QScrollArea* scrolling(QWidget* content);

// A group box with the title, holding the one control (a grid, a page control) over its whole inside.
QGroupBox* framed(const QString& title, QWidget* content);

// The row of buttons under a form, centred (Qt::AlignHCenter) or kept to the right (Qt::AlignRight). Each
// button answers Enter while it has the focus; Enter typed in a box of a dialog presses the dialog's default
// button (its "确定", marked by the screen).
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons, Qt::Alignment align = Qt::AlignHCenter);
// Enter in any text box under the area presses the button, as in a dialog with its default button; for the
// entry pages of the main window, which are no dialogs. Call once the area holds its boxes.
void enterPresses(QWidget* area, QPushButton* button);
// Esc anywhere in the area presses its cancel button (when shown and enabled), as Esc closes a dialog.
void escapePresses(QWidget* area, QPushButton* cancel);
// Enter in a search box runs its query button, and only that: the dialog's default button never sees it.
void searchOnEnter(QLineEdit* box, QPushButton* query);
