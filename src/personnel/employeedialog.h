#pragma once

#include <QDialog>
#include <QHash>
#include <optional>

class Dataset;
class PictureBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

// The fields of one employee as the add and the edit dialog show them: one layout for both.
// Every field control is named after its column ("name", "Birthday", "duty"); the department's
// name box is "branchName", its number "branch".
class TEmployeeDialog : public QDialog {
    Q_OBJECT
public:
    TEmployeeDialog(const QString& objectName, const QString& frameCaption, QWidget* parent);

    QLineEdit* textBox(const QString& column) const { return m_texts.value(column.toLower()); }
    QComboBox* list(const QString& column) const { return m_lists.value(column.toLower()); }
    QDateEdit* dateBox(const QString& column) const { return m_dates.value(column.toLower()); }
    PictureBox* photo() const { return m_photo; }

public slots:
    // Fills the job-title list from the lookup values of type 2, nothing selected.
    void comboxslt();
    void bitbtnokClick();
    void spbtnbranchClick();
    void btnpicClick();
    void btnclearClick();

protected:
    virtual void save() = 0;
    // The department list's current department into the department fields.
    void showListDepartment();
    // "工龄：", "试用工资：" and "转正工资：" as integers; a message and nothing when one is not a whole
    // number.
    std::optional<QHash<QString, int>> integerFields();
    // Writes the text, list and date fields (in the column order of the edit dialog) into the row.
    void writeFields(Dataset* row, const QHash<QString, int>& integers);
    QString trimmedText(const QString& column) const;

    QGroupBox* m_frame;
    QHBoxLayout* m_buttons; // the row of dialog buttons; the edit dialog adds its own
    QLineEdit* m_branchName;
    QLineEdit* m_branch;
    PictureBox* m_photo;
    QPushButton* m_ok;
    QPushButton* m_cancel;

private:
    QHash<QString, QLineEdit*> m_texts;
    QHash<QString, QComboBox*> m_lists;
    QHash<QString, QDateEdit*> m_dates;
};

// The column of a dialog field by its label's column, in the order the edit dialog writes them.
extern const QStringList EmployeeTextColumns;
extern const QStringList EmployeeIntegerColumns;
extern const QStringList EmployeeDateColumns;
