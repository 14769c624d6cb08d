#pragma once

#include <QString>

class QLineEdit;
class QPushButton;

// Gives a new control the object name that handlers and tests find it by.
template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit* lineEdit(const QString& name, bool readOnly = false);
QPushButton* button(const QString& name, const QString& text);
