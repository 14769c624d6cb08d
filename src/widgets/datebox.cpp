/*
 * Lets a date be typed as one run of text instead of section by section, and checks it when the
 * typing ends. Key, click and focus events steer two flags: m_fresh makes the next date character
 * replace the text, m_typing marks text not yet taken. While typing, keyPressEvent edits the text
 * itself and setTyped shows it. Leaving the box, Enter or a stepping key sends it through
 * takeTyped, which keeps the date or goes back to m_before. Two free functions name a box in
 * messages and refuse dates after today.
 */
#include "widgets/datebox.h"

#include "data/convert.h"
#include "widgets/datasource.h"
#include "widgets/messages.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>

namespace {
// What may stand in the box while a date is typed.
bool typable(const QString& text)
{
    // Digits, "/" and "-", ten at most, the length of "1992-07-08"; an empty text passes too.
    static const QRegularExpression chars(QStringLiteral("^[0-9/-]{0,10}$"));
    return chars.match(text).hasMatch();
}
} // namespace

DateBox::DateBox(QWidget* parent) : QDateEdit(parent), m_text(lineEdit())
{
    m_text->installEventFilter(this);
}

QValidator::State DateBox::validate(QString& input, int& pos) const
{
    if (!specialValueText().isEmpty() && input == specialValueText())
        return QValidator::Acceptable;
    const QDate typed = typedDate(input);
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate())
        return QValidator::Acceptable;
    // A half-typed date such as "1992-0" must count as Intermediate, or the box would reject it
    // before it is whole.
    if (typable(input))
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

QDateTime DateBox::dateTimeFromText(const QString& text) const
{
    // No range check here: validate and takeTyped compare with the minimum and maximum date.
    const QDate typed = typedDate(text);
    if (typed.isValid())
        return QDateTime(typed, QTime(0, 0), timeSpec());
    return QDateEdit::dateTimeFromText(text);
}

void DateBox::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Focus that returns from a popup such as the calendar is no new visit, so the flags stay as
    // they were.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    m_fresh = true;
    m_typing = false;
}

void DateBox::focusOutEvent(QFocusEvent* event)
{
    // m_typing is tested before takeTyped, so a box left without typing is neither checked nor
    // warned about.
    if (event->reason() != Qt::PopupFocusReason && m_typing && !takeTyped()) {
        // Back into the box for the date to be typed again, once the focus has settled.
        QTimer::singleShot(0, this, [this] {
            // The box may have been hidden with its window before the timer fires.
            if (isVisible()) {
                setFocus(Qt::OtherFocusReason);
                m_text->selectAll();
            }
        });
    }
    QDateEdit::focusOutEvent(event);
}

// A click into the text (not the calendar button) starts the next date afresh.
bool DateBox::eventFilter(QObject* watched, QEvent* event)
{
    // During typing a click only places the cursor, so that a wrong digit can be corrected.
    if (watched == m_text && event->type() == QEvent::MouseButtonPress && !m_typing)
        m_fresh = true;
    return QDateEdit::eventFilter(watched, event);
}

bool DateBox::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (event->matches(QKeySequence::SelectAll) || key == Qt::Key_Home) {
        m_fresh = true;
        QDateEdit::keyPressEvent(event);
        return;
    }
    // Shift and the keypad still count as plain typing; Ctrl, Alt and Meta combinations go on to
    // QDateEdit.
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    const QString typedText = event->text();
    if (plain && typedText.size() == 1 && typable(typedText)) {
        QString text = m_fresh ? QString() : m_text->text();
        int cursor = m_fresh ? 0 : m_text->cursorPosition();
        // The typed character replaces a selection: with "07" selected in "1992-07-08", typing 1
        // gives "1992-1-08" with the cursor at 6.
        if (!m_fresh && m_text->hasSelectedText()) {
            cursor = m_text->selectionStart();
            text.remove(cursor, m_text->selectedText().size());
        }
        text.insert(cursor, typedText);
        // Kept once per run of typing and before setTyped, which may already change the date;
        // Ctrl+A or Home halfway does not replace it.
        if (!m_typing)
            m_before = date();
        m_fresh = false;
        m_typing = true;
        setTyped(text, cursor + 1);
        event->accept();
        return;
    }
    // Edited here because QDateEdit would apply the key to a section: Backspace at the end of
    // "2026-03" leaves "2026-0" with the cursor at 6.
    if (m_typing && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        QString text = m_text->text();
        int cursor = m_text->cursorPosition();
        if (m_text->hasSelectedText()) {
            cursor = m_text->selectionStart();
            text.remove(cursor, m_text->selectedText().size());
        } else if (key == Qt::Key_Backspace && cursor > 0) {
            text.remove(--cursor, 1);
        } else if (key == Qt::Key_Delete) {
            text.remove(cursor, 1);
        }
        setTyped(text, cursor);
        event->accept();
        return;
    }
    if (m_typing && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        m_text->setCursorPosition(m_text->cursorPosition() + (key == Qt::Key_Left ? -1 : 1));
        event->accept();
        return;
    }
    // The typed date is taken first, so the arrow and page keys step from it and not from an older
    // one. On success m_typing is false and the key falls through to QDateEdit below.
    if (m_typing && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
                     key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // Enter on a refused date presses no default button.
        if (!takeTyped()) {
            event->accept();
            return;
        }
    }
    if (m_typing && plain && !typedText.isEmpty() && typedText.at(0).isPrint()) {
        event->accept(); // a letter has no place in a date
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DateBox::setTyped(const QString& text, int cursor)
{
    // The date follows the text as soon as it is whole and in range: "1992/7/1" already sets the
    // first of July, and a further 2 moves it to the twelfth. setDate comes before setText because
    // it rewrites the text in the box's own form.
    const QDate typed = typedDate(text);
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate() && typed != date())
        setDate(typed);
    const QSignalBlocker blocker(m_text);
    m_text->setText(text);
    m_text->setCursorPosition(cursor);
}

bool DateBox::takeTyped()
{
    // Cleared before the warning opens, so a focus change while it shows does not take the same
    // text twice.
    m_typing = false;
    m_fresh = true;
    // Copied now because setDate overwrites the box's text, and the warning quotes what was typed.
    const QString text = m_text->text();
    const QDate typed = typedDate(text);
    QDate taken;
    if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate())
        taken = typed;
    else if (text.trimmed().isEmpty() && !specialValueText().isEmpty())
        taken = minimumDate(); // a box that may be blank
    if (taken.isValid()) {
        setDate(taken);
        // The text shows the date in the box's own form again.
        const QSignalBlocker blocker(m_text);
        m_text->setText(textFromDateTime(dateTime()));
        return true;
    }
    // Typing may have set a date on the way to the refused text, so the earlier one is put back
    // explicitly.
    setDate(m_before);
    {
        const QSignalBlocker blocker(m_text);
        m_text->setText(textFromDateTime(dateTime()));
    }
    Messages::warn(
        QStringLiteral("%1不是完整的日期：“%2”。请按 年-月-日 输入，例如 2026-03-05、2026/3/5 或 20260305。")
            .arg(fieldName(this), text),
        window());
    return false;
}

QString fieldName(const QWidget* box)
{
    // The order of the removals matters: in "日期：[*]" the colon is at the end only once "[*]" is
    // gone. Blanks inside go last, so "姓 名：" becomes "姓名".
    QString name = box->accessibleName();
    if (name.isEmpty()) {
        for (const QLabel* label : box->window()->findChildren<QLabel*>()) {
            if (label->buddy() == box) {
                name = label->text();
                break;
            }
        }
    }
    name.remove(QStringLiteral("[*]"));
    name.remove(QRegularExpression(QStringLiteral("[：:\\s]+$")));
    name.remove(QRegularExpression(QStringLiteral("\\s")));
    return name.isEmpty() ? box->objectName() : name;
}

bool notAfterToday(const QDateEdit* box, QWidget* owner)
{
    // editorDate gives no valid date for a blank box, which therefore passes.
    const QDate day = editorDate(box);
    if (!day.isValid() || day <= QDate::currentDate())
        return true;
    Messages::warn(QStringLiteral("%1不能晚于今天！").arg(fieldName(box)), owner);
    return false;
}
