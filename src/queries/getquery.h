#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class EmployeeBox;

// The requisition query ("资产领用："): the requisitions of one employee or all of them.
class Tfrmgetquery : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmgetquery(QWidget* parent = nullptr);

    Dataset* result() const { return m_result; }

public slots:
    void btnqueryClick();
    void btnallClick();
    void btnprintClick();
    void btnexportClick();

private:
    Dataset* m_result;
    EmployeeBox* m_employee;
    DataGrid* m_grid;
};
