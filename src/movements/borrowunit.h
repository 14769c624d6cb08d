#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What tells the lending and requisition dialogs apart; everything else is one design.
struct LoanKind {
    QString objectName;
    QString groupCaption;
    // "借用人[*]：", "借用日期：", "借用用途：", "借用数量：", "借用批复人：", "代借人：" or their
    // requisition words, in this order.
    QStringList labels;
    bool mirror;         // the quantity mirror box exists and the zero test reads it
    QString validation;  // approver, borrower and a non-zero quantity are required
    QString badQuantity; // the quantity is not a whole number of at least 1
    QString overStock;   // the quantity is above the stock; %1 is the stock
    int status;          // borrowstatus written
    bool rebuildTree;    // the new record shows in the asset tree
};

// Hands a quantity of the catalogue cursor's current asset (dm->ADOQuery) to an employee: advances the
// loan counter endid.borrownum, adds the quantity to the asset's borrow and appends the isborrow record,
// all three in one transaction with the stock tested under the asset's lock (data/lending.h).
class TLoanDialog : public QDialog {
    Q_OBJECT
public:
    TLoanDialog(const LoanKind& kind, QWidget* parent);

    // Initialises from the current asset and shows the dialog modally; returns the dialog's result.
    int run();
    const LoanKind& kind() const { return m_kind; }

    // Stock of an asset row: bought, less scrapped, less out.
    static qint64 stockOf(qint64 bought, qint64 scrapped, qint64 out);

public slots:
    void FormShow();
    void Comboboxcount();
    void bitbtnokClick();
    void bitbtncancelClick();
    void pickBorrowerClick();
    void pickProxyClick();

private:
    // The quantity as a whole number of at least 1 and within the stock; 0 after the refusal message.
    int checkedQuantity();

    LoanKind m_kind;
    QGroupBox* m_group;
    QLineEdit* m_borrower;
    QDateEdit* m_date;
    QComboBox* m_purpose;
    QDateEdit* m_returnDate;
    QLineEdit* m_mirror = nullptr;
    QComboBox* m_quantity;
    QLineEdit* m_approver;
    QLineEdit* m_reviewer;
    QLineEdit* m_proxy;
    QPlainTextEdit* m_memo;
    QLabel* m_bound;
    // The picked borrower and proxy; the numbers stay text until the record is written.
    QLineEdit* m_borrowerName;
    QLineEdit* m_borrowerId;
    QLineEdit* m_proxyName;
    QLineEdit* m_proxyId;
};

// Lending of a fixed asset ("借出").
class Tfrmborrow : public TLoanDialog {
    Q_OBJECT
public:
    explicit Tfrmborrow(QWidget* parent = nullptr);
    // The lend command: tests the stock text of the asset page, then shows the dialog. Returns the
    // dialog's result, Rejected when it was not shown.
    int lend(const QString& stockText);
};

// Requisition of a consumable ("领用").
class Tfrmgetuse : public TLoanDialog {
    Q_OBJECT
public:
    explicit Tfrmgetuse(QWidget* parent = nullptr);
};
