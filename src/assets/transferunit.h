#pragma once

#include <QDialog>
#include <QString>

class Connection;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
struct ReportPage;
struct ReportValues;

// "资产调拨": moves an asset to another department, place or custodian and prints its voucher.
class Tfrmtransfer : public QDialog {
    Q_OBJECT
public:
    Tfrmtransfer(const QString& listid, QWidget* parent = nullptr);

    // Refuses a scrapped or missing asset with its message; otherwise shows the dialog. Accepted when a
    // transfer was saved.
    static int run(const QString& listid, QWidget* parent);

public slots:
    void FormShow();
    void bitbtnokClick();

private:
    QString m_listid;
    QLineEdit* m_asset;
    QLineEdit* m_now;
    QComboBox* m_branch;
    QComboBox* m_place;
    QLineEdit* m_keeper;
    QLineEdit* m_keeperId;
    QDateEdit* m_date;
    QLineEdit* m_reason;
    QLineEdit* m_approver;
    QLineEdit* m_approverId;
};

// The voucher "资产调拨单" of one transfer record: texts, fields and ruled cells in millimetres on A4.
ReportPage transferVoucherPage();
// The values of the record with that number (read once, when called).
ReportValues transferVoucherValues(Connection* conn, qint64 id);
// Previews the voucher modally; the operator prints from the preview.
void printTransferVoucher(qint64 id, QWidget* parent);
