#include "widgets/controls.h"

#include "widgets/datebox.h"
#include "widgets/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace {
// Keeps a box's text within its limit as it is typed: a character beyond it is not taken, and a paste, drop
// or input method text that would go beyond it is refused whole, with a message, rather than cut. Text the
// program sets (a stored value) is never checked, and a longer stored value may still be shortened.
class LengthLimit : public QValidator {
public:
    // inner: the box's own check (a number box's), asked after the length.
    LengthLimit(QLineEdit* box, int limit, const QValidator* inner)
        : QValidator(box), m_box(box), m_limit(limit), m_inner(inner), m_last(box->text().size())
    {
        // The box already holds the changed text while it asks; what it held before is kept here.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { m_last = text.size(); });
    }
    void setLimit(int limit) { m_limit = limit; }
    int limit() const { return m_limit; }

    State validate(QString& input, int& pos) const override
    {
        if (input.size() <= m_limit || input.size() <= m_last)
            return m_inner ? m_inner->validate(input, pos) : Acceptable;
        if (input.size() - m_last > 1) {
            // Told once the box has finished with the change, and only when it was refused: the program's
            // own setText is asked too, but takes effect whatever the answer.
            const QString text =
                QStringLiteral("粘贴的文字太长：这一栏最多 %1 个字符。没有粘贴任何文字。").arg(m_limit);
            QPointer<QLineEdit> box = m_box;
            const qsizetype before = m_last;
            QTimer::singleShot(0, m_box, [box, text, before] {
                if (box && box->text().size() == before)
                    Messages::warn(text, box->window());
            });
        }
        return Invalid;
    }

private:
    QLineEdit* m_box;
    int m_limit;
    QPointer<const QValidator> m_inner;
    qsizetype m_last;
};
} // namespace

int textLimit(const QString& column)
{
    // Numbers and codes are short, an address is long, names and other words take 50 characters.
    static const QHash<QString, int> limits = {
        {QStringLiteral("gid"), 20},      {QStringLiteral("sfid"), 20},     {QStringLiteral("number"), 20},
        {QStringLiteral("tel"), 20},      {QStringLiteral("handset"), 20},  {QStringLiteral("fax"), 20},
        {QStringLiteral("qq"), 20},       {QStringLiteral("post"), 10},     {QStringLiteral("listid"), 30},
        {QStringLiteral("aid"), 30},      {QStringLiteral("did"), 30},      {QStringLiteral("autoid"), 10},
        {QStringLiteral("sn"), 30},       {QStringLiteral("address"), 100}, {QStringLiteral("workyear"), 10},
        {QStringLiteral("temppay"), 10},  {QStringLiteral("pay"), 10},      {QStringLiteral("buynumber"), 10},
        {QStringLiteral("buyprice"), 20}, {QStringLiteral("buymoney"), 20},
    };
    return limits.value(column.toLower(), NameLength);
}

void limitLength(QLineEdit* box, int limit)
{
    const QValidator* current = box->validator();
    if (auto* existing = dynamic_cast<const LengthLimit*>(current)) {
        const_cast<LengthLimit*>(existing)->setLimit(limit);
        return;
    }
    box->setValidator(new LengthLimit(box, limit, current));
}

QLineEdit* lineEdit(const QString& name, bool readOnly)
{
    auto* edit = named(new QLineEdit, name);
    edit->setReadOnly(readOnly);
    if (!readOnly)
        limitLength(edit, textLimit(name));
    return edit;
}

QLabel* redLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

void redCurrentTab(QTabWidget* pages)
{
    pages->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab:selected { color: red; font-weight: bold; }"));
}

QComboBox* editableList(const QString& name)
{
    auto* list = named(new QComboBox, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    limitLength(list->lineEdit(), textLimit(name));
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

namespace {
class WholeScrollArea : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};
} // namespace

QScrollArea* scrolling(QWidget* content)
{
    auto* area = new WholeScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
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

void escapePresses(QWidget* area, QPushButton* cancel)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), area);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, cancel, [cancel] {
        if (cancel->isVisible() && cancel->isEnabled())
            cancel->click();
    });
}

namespace {
// Takes Enter from the box before its dialog does.
class SearchEnter : public QObject {
public:
    SearchEnter(QLineEdit* box, QPushButton* query) : QObject(box), m_query(query)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (m_query && m_query->isEnabled())
            m_query->click();
        return true;
    }

private:
    QPointer<QPushButton> m_query;
};
} // namespace

void searchOnEnter(QLineEdit* box, QPushButton* query)
{
    new SearchEnter(box, query);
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

QWidget* pickerRow(QLineEdit* box, QPushButton* dots)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(box, 1);
    dots->setFixedWidth(28);
    dots->setAutoDefault(false);
    layout->addWidget(dots);
    return row;
}
