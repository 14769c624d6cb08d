#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QLineEdit;

// The asset list ("资产查询"): assets by name, by number or all, numbered in the "序号" column.
class TFRMLISTID : public QWidget {
    Q_OBJECT
public:
    explicit TFRMLISTID(QWidget* parent = nullptr);

    Dataset* result() const { return m_result; }

public slots:
    void btnnameClick();
    void btnlistidClick();
    void btnallClick();
    void btnprintClick();
    void btnexportClick();
    void btnlabelsClick(); // the rows listed

private:
    Dataset* m_result;
    QLineEdit* m_name;
    QLineEdit* m_listid;
    DataGrid* m_grid;
};
