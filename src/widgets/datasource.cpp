/*
 * Ties editor widgets to columns of a dataset's current row. Moves and field changes in the
 * dataset fill the editors through show, which clears their dirty mark; user input sets the mark,
 * and the post hook stores the marked editors into the dataset. Filling runs with the widget's
 * signals blocked, so that it does not count as input.
 */
#include "widgets/datasource.h"

#include "data/dataset.h"
#include "widgets/picturebox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

// The minimum date stands for an empty one, the reverse of what show puts in, so that day itself
// cannot be entered.
QDate editorDate(const QDateEdit* edit)
{
    return edit->date() == edit->minimumDate() ? QDate() : edit->date();
}

DataSource::DataSource(Dataset* dataset, QObject* parent) : QObject(parent), m_dataset(dataset)
{
    connect(dataset, &Dataset::currentChanged, this, &DataSource::reload);
    connect(dataset, &Dataset::fieldChanged, this, [this](const QString& column) {
        for (Binding& b : m_bindings)
            if (b.column.compare(column, Qt::CaseInsensitive) == 0)
                show(b);
    });
    // A text that does not convert fails the post in the handler that posts, where runGuarded shows it.
    dataset->addPostHook(this, [this] {
        for (Binding& b : m_bindings)
            if (b.dirty)
                store(b);
    });
}

// Line edits use textEdited, which fires for typing only; the other signals also fire for changes
// made by code, which is why show blocks them. Other widget types get no connection.
void DataSource::bind(QWidget* editor, const QString& column)
{
    m_bindings.append(Binding{editor, column, false});
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        connect(e, &QLineEdit::textEdited, this, [this, e] { markDirty(e); });
    else if (auto* p = qobject_cast<QPlainTextEdit*>(editor))
        connect(p, &QPlainTextEdit::textChanged, this, [this, p] { markDirty(p); });
    else if (auto* d = qobject_cast<QDateEdit*>(editor))
        connect(d, &QDateEdit::dateChanged, this, [this, d] { markDirty(d); });
    else if (auto* c = qobject_cast<QComboBox*>(editor))
        connect(c, &QComboBox::editTextChanged, this, [this, c] { markDirty(c); });
    else if (auto* pic = qobject_cast<PictureBox*>(editor))
        connect(pic, &PictureBox::pictureChanged, this, [this, pic] { markDirty(pic); });
    show(m_bindings.last());
}

// The formatted amount is for display only: the editor is read-only and store skips the binding.
void DataSource::bindCurrency(QLineEdit* editor, const QString& column)
{
    editor->setReadOnly(true);
    m_bindings.append(Binding{editor, column, false, true});
    show(m_bindings.last());
}

void DataSource::reload()
{
    if (m_dataset->controlsDisabled())
        return;
    for (Binding& b : m_bindings)
        show(b);
}

void DataSource::markDirty(QWidget* editor)
{
    // No break, as one editor may be bound to several columns.
    for (Binding& b : m_bindings)
        if (b.editor == editor)
            b.dirty = true;
}

void DataSource::show(Binding& b)
{
    b.dirty = false;
    QWidget* w = b.editor;
    if (!w)
        return;
    // A row being inserted counts as present even while recNo is negative.
    const bool hasRow = m_dataset->isOpen() && m_dataset->hasColumn(b.column) &&
                        (m_dataset->state() == Dataset::Insert || m_dataset->recNo() >= 0);
    const QSignalBlocker blocker(w);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (b.currency)
            e->setText(hasRow && !m_dataset->isNull(b.column) ? m_dataset->money(b.column).toCurrencyString()
                                                              : QString());
        else
            e->setText(hasRow ? m_dataset->text(b.column) : QString());
        // A long text shows its beginning instead of its end.
        e->setCursorPosition(0);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(hasRow ? m_dataset->text(b.column) : QString());
    } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
        // An empty date shows blank: the minimum date stands for it.
        const QDate date = hasRow ? m_dataset->date(b.column) : QDate();
        d->setSpecialValueText(QStringLiteral(" "));
        d->setDate(date.isValid() ? date : d->minimumDate());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEditText(hasRow ? m_dataset->text(b.column) : QString());
    } else if (auto* pic = qobject_cast<PictureBox*>(w)) {
        // Outside Browse the picture is read at once through blob, since the deferred read fetches
        // the stored bytes.
        if (hasRow && m_dataset->state() == Dataset::Browse && !pic->isVisible()) {
            // Read when the box is shown or its bytes are needed, not at every move of the cursor.
            const QPointer<Dataset> dataset = m_dataset;
            // The read may happen after the cursor has moved or the dataset has gone, so the row
            // is held by bookmark and the dataset by a guarded pointer.
            const qint64 mark = m_dataset->bookmark();
            const QString column = b.column;
            pic->setBytesLater([dataset, mark, column] {
                return dataset && dataset->isOpen() ? dataset->storedBlob(mark, column) : QByteArray();
            });
        } else {
            pic->setBytes(hasRow ? m_dataset->blob(b.column) : QByteArray());
        }
    }
}

void DataSource::store(Binding& b)
{
    QWidget* w = b.editor;
    if (!w || b.currency)
        return;
    QVariant value;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        value = e->text();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        value = p->toPlainText();
    else if (auto* d = qobject_cast<QDateEdit*>(w))
        value = editorDate(d);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        value = c->currentText();
    else if (auto* pic = qobject_cast<PictureBox*>(w))
        value = pic->bytes();
    // If setValue raises fieldChanged, show runs for this binding and clears its dirty mark, so
    // the mark is set again afterwards.
    m_dataset->setValue(b.column, value);
    // Still the operator's input until the row is written: a post that fails later keeps it for the next.
    b.dirty = true;
}
