#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

// "调拨查询": the transfers by date range, department (out or in) and asset number or name, printed,
// exported, their vouchers printed again; a double click opens the asset's card.
class Tfrmtransquery : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmtransquery(QWidget* parent = nullptr);

    Dataset* result() const { return m_result; }
    DataGrid* grid() const { return m_grid; }

public slots:
    void btnQueryClick();
    void btnPrintClick();
    void btnExportClick();
    void btnVoucherClick();

private:
    Dataset* m_result;
    QCheckBox* m_useDates;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_department;
    QLineEdit* m_asset;
    DataGrid* m_grid;
};
