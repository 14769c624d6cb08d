#include "widgets/controls.h"

#include <QLineEdit>
#include <QPushButton>

QLineEdit* lineEdit(const QString& name, bool readOnly)
{
    auto* edit = named(new QLineEdit, name);
    edit->setReadOnly(readOnly);
    return edit;
}

QPushButton* button(const QString& name, const QString& text)
{
    return named(new QPushButton(text), name);
}
