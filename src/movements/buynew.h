#pragma once

#include <QDialog>
#include <QStringList>

class DataGrid;
class Dataset;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// What tells the purchase, repair and scrap dialogs apart; everything else is one design.
struct MovementKind {
    QString objectName;
    QString table;        // history table
    QString groupCaption; // empty for none
    QString entryTab;
    QString historyTab;
    bool historyFirst;   // the history tab is selected at the first opening
    QStringList labels;  // the entry tab's eight labels, top to bottom
    QStringList titles;  // grid titles after "流水编号"
    QString quantity;    // the quantity box at the first opening
    bool priceKeyFilter; // the price box takes digits, backspace and one "."
    QString question;
    bool irreversible;          // the question defaults to "否": a scrap cannot be undone
    QString zeroMessage;        // empty when a zero quantity or price is allowed
    QString assetColumn;        // dictionary column that grows by the quantity; empty for none
    bool serviceChoice = false; // a choice "维修" / "保养"; a service sets the asset's last service date
};

// A movement of the catalogue cursor's current asset (dm->ADOQuery), recorded in a history table.
class TMovementDialog : public QDialog {
    Q_OBJECT
public:
    TMovementDialog(const MovementKind& kind, QWidget* parent);

    // Loads the current asset and shows the dialog modally; returns the dialog's result.
    int run();

    const MovementKind& kind() const { return m_kind; }
    Dataset* history() const { return m_history; }

public slots:
    void FormShow();
    void bitbtnokClick();
    void bitbtncancelClick();

protected:
    // The amount box becomes quantity × price when both boxes hold a number.
    void moneycount();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MovementKind m_kind;
    Dataset* m_history;
    QGroupBox* m_group;
    QTabWidget* m_pages;
    QLineEdit* m_listid;
    QLineEdit* m_caption;
    QPlainTextEdit* m_config;
    QDateEdit* m_date;
    QComboBox* m_kindChoice = nullptr;
    QLineEdit* m_quantity;
    QLineEdit* m_price;
    QLineEdit* m_amount;
    QPlainTextEdit* m_memo;
    DataGrid* m_grid;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Purchase registration ("采购登记").
class TFrmbuynew : public TMovementDialog {
    Q_OBJECT
public:
    explicit TFrmbuynew(QWidget* parent = nullptr);
public slots:
    void moneycount1() { moneycount(); }
};

// Repair registration ("维修登记").
class Tfrmxiu : public TMovementDialog {
    Q_OBJECT
public:
    explicit Tfrmxiu(QWidget* parent = nullptr);
public slots:
    void moneycountxiu() { moneycount(); }
};

// Scrap registration ("报废登记").
class Tfrmbf : public TMovementDialog {
    Q_OBJECT
public:
    explicit Tfrmbf(QWidget* parent = nullptr);
public slots:
    void moneycountxiu() { moneycount(); }
};
