#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class DataSource;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The suppliers' categories, each once, in the order they first occur among the suppliers.
extern const QString SupplierCategorySql;

// What tells the supplier add and edit dialogs apart; the fields are the same.
struct SupplierFormKind {
    QString objectName;
    QString groupCaption; // empty for none
    QStringList columns;  // purvey columns, top to bottom
    QStringList labels;   // one per column
    bool bound;           // the fields show the list's current supplier row
};

// A supplier's fields: company, category, contact and remarks.
class TSupplierForm : public QDialog {
    Q_OBJECT
public:
    TSupplierForm(const SupplierFormKind& kind, QWidget* parent);

    // Prepares the dialog as every opening does and shows it modally; returns the dialog's result.
    int run();

public slots:
    virtual void FormShow();
    virtual void btnSaveClick() = 0;

protected:
    // The trimmed text of a field.
    QString field(const QString& column) const;
    // "公司与类型不能为空!!" when the company or the category is empty as typed.
    bool refuseEmpty();
    void fillChoices();
    void savedMessage();

    SupplierFormKind m_kind;
    QHash<QString, QWidget*> m_fields; // by column
    QComboBox* m_type;
    QComboBox* m_sex;
    QComboBox* m_duty;
    QPlainTextEdit* m_memo;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

// "供应商信息：" for adding: stays open for the next supplier after each save.
class TFrmseradd : public TSupplierForm {
    Q_OBJECT
public:
    explicit TFrmseradd(QWidget* parent = nullptr);
public slots:
    void btnSaveClick() override;
};

// "供应商信息：" for editing the supplier that is current in the list; cancel discards the changes.
class Tfrmseredit : public TSupplierForm {
    Q_OBJECT
public:
    explicit Tfrmseredit(QWidget* parent = nullptr);
public slots:
    void FormShow() override;
    void btnSaveClick() override;
    void reject() override;

private:
    DataSource* m_source;
};
