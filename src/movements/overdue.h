#pragma once

#include <QWidget>
#include <functional>

class DataGrid;
class Dataset;
class QComboBox;

// The list "逾期未还资产": loans still out by their due date, chased with "延期" (a new due date) and a
// double click that opens the borrower's asset overview.
class Tfrmoverdue : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmoverdue(QWidget* parent = nullptr);

    Dataset* result() const { return m_result; }
    DataGrid* grid() const { return m_grid; }
    // Told after a loan changed through this list (extended, or returned from the overview).
    std::function<void()> onLoansChanged;

public slots:
    // Reopens the list of the chosen kind as of today.
    void reload();
    // The overdue loans with that loan's row current, when it is one of them.
    void showLoan(qint64 id);
    void btnExtendClick();
    void btnPrintClick();
    void btnExportClick();
    void gridDblClick();

private:
    void loansChanged();

    Dataset* m_result;
    QComboBox* m_choice;
    DataGrid* m_grid;
};
