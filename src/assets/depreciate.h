#pragma once

#include <QDialog>
#include <QWidget>

class DataGrid;
class Dataset;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The monthly run "计提折旧": the month's depreciation of every fixed asset, the workloads of the 工作量法
// assets, booking the month and taking the last booked month out again. The first run chooses the
// register's starting month (启用月份) and lists the opening figures for review.
class Tfrmdepreciate : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmdepreciate(QWidget* parent = nullptr);

    DataGrid* grid() const { return m_grid; }
    // The month the list shows: the one the next booking books.
    int month() const;

public slots:
    // Lists the month again (the chosen one on the first run, else the one after the last booked).
    void reload();
    void btnWorkloadClick();
    void btnBookClick();
    void btnUndoClick();
    void btnPrintClick();
    void btnExportClick();

private:
    void showState();

    Dataset* m_rows;
    QComboBox* m_month;
    QLabel* m_state;
    QLineEdit* m_workload;
    QPushButton* m_enterWorkload;
    DataGrid* m_grid;
};

// "折旧计划": every month of one asset's life, booked months as booked and later ones as the rules give them.
class Tfrmdeprplan : public QDialog {
    Q_OBJECT
public:
    Tfrmdeprplan(qint64 asset, QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }

private:
    Dataset* m_rows;
    DataGrid* m_grid;
    QString m_title;
};
