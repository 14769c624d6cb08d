#pragma once

#include <QDialog>

class DataGrid;
class DataSource;
class QComboBox;
class QLineEdit;

// "员工状态管理": every employee with its status; marks one active or departed, or deletes it, as long as
// no loan of an asset to that employee is still out. Works on the shared list dm->EMPADOQuery.
class TFRMstausEMPLOYEE : public QDialog {
    Q_OBJECT
public:
    explicit TFRMstausEMPLOYEE(QWidget* parent = nullptr);
    int run();

    DataGrid* grid() const { return m_grid; }

public slots:
    void FormShow();
    void bitbtnsaveClick();
    void bitbtndelClick();
    // The drop-down follows the status of the current row.
    void statusSelect();

private:
    DataGrid* m_grid;
    DataSource* m_source;
    QLineEdit* m_gid;
    QLineEdit* m_name;
    QComboBox* m_status;
};

// Creates the screen, shows it modally and destroys it.
void openEmployeeStatus(QWidget* parent);
