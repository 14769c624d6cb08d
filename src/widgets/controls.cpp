#include "widgets/controls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A date typed whole, "1990-03-15", lands in the box as typed: the box starts at the year whichever way it
// got the focus, and the "-" after a section that filled itself (and so moved on) is not taken as a second
// move.
class DateBox : public QDateEdit {
public:
    DateBox() : m_text(lineEdit()) { m_text->installEventFilter(this); }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QDateEdit::focusInEvent(event);
        if (event->reason() != Qt::PopupFocusReason && !isReadOnly())
            setSelectedSection(YearSection);
        m_clickedIn = event->reason() == Qt::MouseFocusReason;
        m_movedOn = false;
    }

    // The click that gave the focus puts the cursor where it landed, in the middle of the date: the box's
    // text takes the click, so it is watched there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_text && event->type() == QEvent::MouseButtonRelease && m_clickedIn) {
            m_clickedIn = false;
            if (!isReadOnly())
                setSelectedSection(YearSection);
        }
        return QDateEdit::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const bool separator = event->text() == QLatin1String("-") || event->text() == QLatin1String("/");
        if (separator && m_movedOn) {
            m_movedOn = false;
            event->accept();
            return;
        }
        const Section before = currentSection();
        QDateEdit::keyPressEvent(event);
        m_movedOn = !separator && event->text().size() == 1 && event->text().at(0).isDigit() &&
                    currentSection() != before;
    }

private:
    QLineEdit* m_text;
    bool m_movedOn = false;
    bool m_clickedIn = false;
};
} // namespace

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
    auto* edit = named(new DateBox, name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    if (start.isValid())
        edit->setDate(start);
    return edit;
}

QPlainTextEdit* memoBox(const QString& name)
{
    auto* box = named(new QPlainTextEdit, name);
    box->setTabChangesFocus(true);
    return box;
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

void enterPresses(QWidget* area, QPushButton* button)
{
    for (QLineEdit* box : area->findChildren<QLineEdit*>())
        QObject::connect(box, &QLineEdit::returnPressed, button, &QPushButton::click);
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons, Qt::Alignment align)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) {
        b->setAutoDefault(true);
        row->addWidget(b);
    }
    if (!(align & Qt::AlignRight))
        row->addStretch();
    return row;
}
