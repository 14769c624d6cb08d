#pragma once

#include <QDialog>

class DataGrid;
class QTreeWidget;

// "供应商管理" and the toolbar's "供应商": opens the supplier list modally and discards it when it closes.
void openSupplierList(QWidget* owner);

// The supplier list: categories on the left, the suppliers of the chosen one in the grid.
class Tfrmserver : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmserver(QWidget* parent = nullptr);

    DataGrid* grid() const { return m_grid; }

public slots:
    void FormShow();
    void TreeView1Click();
    void btnRefreshClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnEditClick();
    void btnReportClick();
    void btnExportClick();

private:
    void buildTree();
    void setTitles();

    QTreeWidget* m_tree;
    DataGrid* m_grid;
};
