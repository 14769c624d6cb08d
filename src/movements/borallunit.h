#pragma once

#include <QDialog>

class DataGrid;
class DataSource;
class Dataset;
class QLineEdit;

// The employee asset overview ("员工资产使用一览："): the loan records of the employee held in
// dm->ADOempcg in three lists by status, each printed, exported or printed as a voucher; the on-loan
// list also returns its selected record.
class Tfrmborall : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmborall(QWidget* parent = nullptr);

    // Loads the lists and shows the overview modally.
    int run();

    DataGrid* returnedGrid() const { return m_returnedGrid; }
    DataGrid* requisitionGrid() const { return m_requisitionGrid; }
    DataGrid* onLoanGrid() const { return m_onLoanGrid; }

public slots:
    void FormShow();
    void btnReturnClick();
    void bitbtnokClick();

private:
    DataGrid* makeList(Dataset* rows, const QString& name, bool requisition);

    DataSource* m_dsempcg;
    QLineEdit* m_eid;
    Dataset* m_returned;
    Dataset* m_requisition;
    Dataset* m_onLoan;
    DataGrid* m_returnedGrid;
    DataGrid* m_requisitionGrid;
    DataGrid* m_onLoanGrid;
};
