#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>
#include <algorithm>

class Dataset;
class QDate;
class QDateEdit;
class QLineEdit;
class QWidget;

// The date a bound date edit holds; its minimum date stands for an empty date.
QDate editorDate(const QDateEdit* edit);

// Binds editors to the current row of a dataset: they show the row, and what the operator typed goes
// into the row when a handler posts it. Typing alone never writes anything.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Dataset* dataset, QObject* parent = nullptr);
    Dataset* dataset() const { return m_dataset; }

    // QLineEdit, QPlainTextEdit, QDateEdit, QComboBox (editable) or PictureBox.
    void bind(QWidget* editor, const QString& column);
    // A read-only box that shows a currency column in currency format; it never writes the row.
    void bindCurrency(QLineEdit* editor, const QString& column);
    // Shows the current row in every bound editor again.
    void reload();
    // Whether the operator typed into a box since it last showed the row.
    bool isDirty() const
    {
        return std::any_of(m_bindings.begin(), m_bindings.end(), [](const auto& b) { return b.dirty; });
    }

private:
    struct Binding {
        QPointer<QWidget> editor;
        QString column;
        bool dirty = false;
        bool currency = false;
    };
    void show(Binding& b);
    void store(Binding& b);
    void markDirty(QWidget* editor);

    Dataset* m_dataset;
    QVector<Binding> m_bindings;
};
