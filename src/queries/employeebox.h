#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QLineEdit;
class QPushButton;

// The employee box of the loan and requisition queries: a read-only name, the id in a hidden box and
// the "..." button that fills both from the employee picker (both emptied when it is cancelled).
class EmployeeBox : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeBox(QWidget* parent = nullptr);

    QString name() const;
    QString id() const;

public slots:
    void btnpickClick();

private:
    QLineEdit* m_name;
    QLineEdit* m_id;
    QPushButton* m_pick;
};

// The isborrow rows of one status (1 on loan, 2 taken for use) of the employee in the box; false, opening
// nothing, while no employee is chosen.
bool openEmployeeRecords(Dataset* result, int status, const EmployeeBox* employee);
// The isborrow rows of one status, of every employee.
void openAllRecords(Dataset* result, int status);

// The columns of a result grid over isborrow, titled for loans or for requisitions, with the number of
// rows under the employee number and the sum of the quantities.
void setupLoanGrid(DataGrid* grid, bool requisitions);
