#pragma once

#include <QDialog>

class DataGrid;
class QTreeWidget;

// The employee list by department ("员工查询："): the small department tree and the full list of the chosen
// group (dm->ADOemp), with print and Excel export. Created for each opening.
class Tfrmbumen : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmbumen(QWidget* parent = nullptr);

    // Runs FormShow and shows the dialog modally.
    int run();
    DataGrid* grid() const { return m_grid; }

public slots:
    void FormShow();
    void TreeView1Click();
    void btnprintClick();
    void btnexcelClick();
    void btnrefreshClick();

private:
    QTreeWidget* m_tree;
    DataGrid* m_grid;
};
