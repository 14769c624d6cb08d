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
class QPushButton;
class QWidget;

// Gives a new control the object name that handlers and tests find it by.
template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit* lineEdit(const QString& name, bool readOnly = false);
QPushButton* button(const QString& name, const QString& text);
// A label in red: the fields the operator must fill, and warnings.
QLabel* redLabel(const QString& text);
// An editable list; what is typed stays the list's text and never becomes an item.
QComboBox* editableList(const QString& name);
// A date box showing yyyy-MM-dd with its calendar popup, at the given date when one is given.
QDateEdit* datePicker(const QString& name, const QDate& start = QDate());
// A text box that shows "*" for each character.
QLineEdit* passwordBox(const QString& name);

// A group box with the title, holding the one control (a grid, a page control) over its whole inside.
QGroupBox* framed(const QString& title, QWidget* content);

// The row of buttons under a form, centred (Qt::AlignHCenter) or kept to the right (Qt::AlignRight). None of
// them is an auto-default button, so Enter typed in a box of a dialog presses none of them.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons, Qt::Alignment align = Qt::AlignHCenter);
