#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QComboBox;

// "折旧明细表": the booked depreciation of one month, per asset.
class Tfrmdeprdetail : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmdeprdetail(QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }
    QComboBox* monthBox() const { return m_month; }

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();

private:
    Dataset* m_rows;
    QComboBox* m_month;
    DataGrid* m_grid;
};

// "折旧汇总表": the booked depreciation of a month or a range of months, by class and subclass or by
// department, with the total in the footer.
class Tfrmdeprsummary : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmdeprsummary(QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }
    QComboBox* fromBox() const { return m_from; }
    QComboBox* toBox() const { return m_to; }
    QComboBox* groupingBox() const { return m_grouping; }

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();

private:
    QString range() const;

    Dataset* m_rows;
    QComboBox* m_from;
    QComboBox* m_to;
    QComboBox* m_grouping;
    DataGrid* m_grid;
};
