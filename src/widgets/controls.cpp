#include "widgets/controls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QLineEdit* lineEdit(const QString& name, bool readOnly)
{
    auto* edit = named(new QLineEdit, name);
    edit->setReadOnly(readOnly);
    return edit;
}

QLabel* redLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

QComboBox* editableList(const QString& name)
{
    auto* list = named(new QComboBox, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    return list;
}

QDateEdit* datePicker(const QString& name, const QDate& start)
{
    auto* edit = named(new QDateEdit, name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    if (start.isValid())
        edit->setDate(start);
    return edit;
}

QLineEdit* passwordBox(const QString& name)
{
    auto* box = lineEdit(name);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return box;
}

QPushButton* button(const QString& name, const QString& text)
{
    return named(new QPushButton(text), name);
}

QGroupBox* framed(const QString& title, QWidget* content)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons, Qt::Alignment align)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    if (!(align & Qt::AlignRight))
        row->addStretch();
    return row;
}
