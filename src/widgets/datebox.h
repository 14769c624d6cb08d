#pragma once

#include <QDateEdit>

class QLineEdit;

// The date box of every screen: yyyy-MM-dd with a calendar popup. A date is typed whole, "1992-07-08",
// "1992/7/8" or "19920708", however the box got the focus (Tab, a click, a click and Ctrl+A, Home): the
// first key typed after any of these starts the text afresh instead of editing one section of the old date.
// A partial or impossible date is refused when the box is left (or Enter is pressed in it), with a message
// naming the box, and the box keeps the date it had.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    QDateTime dateTimeFromText(const QString& text) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab leaves the box for the next control, as in every other box, instead of stepping through the
    // date's sections.
    bool focusNextPrevChild(bool next) override;

private:
    // Shows the typed text as it stands (the box would otherwise re-read it section by section) and takes
    // the date it names, once it names one.
    void setTyped(const QString& text, int cursor);
    // Takes the typed text as the box's date; false (after the message) when it names no whole date.
    bool takeTyped();

    QLineEdit* m_text;
    bool m_fresh = true;   // the next key typed replaces the whole text
    bool m_typing = false; // typed since the box got the focus, not yet taken
    QDate m_before;        // the date before the typing began
};

// What messages call a box: its accessible name, else the text of the label whose buddy it is (without
// "：" and "[*]"), else its object name.
QString fieldName(const QWidget* box);

// A birthday, a hire or purchase date cannot lie after today: refused with "<box>不能晚于今天！". True when
// the box's date is today or earlier, or blank.
bool notAfterToday(const QDateEdit* box, QWidget* owner);
