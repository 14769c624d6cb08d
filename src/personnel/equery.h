#pragma once

#include <QWidget>

class Dataset;
class DataGrid;
class QLineEdit;

// The employee record query ("员工档案："), a workspace page: one employee chosen with the picker, or all of
// them, with every column; print and Excel export.
class Tfrmequery : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmequery(QWidget* parent = nullptr);

    DataGrid* grid() const { return m_grid; }

public slots:
    void btnpickClick();
    void btnqueryClick();
    void btnallClick();
    void btnbumenClick();
    void btnprintClick();
    void btnexcelClick();

private:
    Dataset* m_query;
    DataGrid* m_grid;
    QLineEdit* m_name;
    QLineEdit* m_id;
};
