#pragma once

#include "data/stocktake.h"

#include <QDialog>
#include <QWidget>

class DataGrid;
class ElidedLabel;
class Dataset;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

// "资产盘点": the stocktakes with their dates, scope and state; the open one's assets with the quantities
// expected and found, counted by scanning their numbers into the scan box.
class Tfrmstocktake : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmstocktake(QWidget* parent = nullptr);

    // The stocktake shown, 0 when none.
    qint64 current() const { return m_id; }
    void openStocktake(qint64 id);
    Dataset* items() const { return m_items; }

public slots:
    void btnNewClick();
    void edtScanEnter();
    void btnUndoClick();
    void btnImportClick();
    void btnFinishClick();
    void btnReportClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLine(const QString& text, const QString& color);
    void showScan(const Stocktake::Scan& scan);
    void refreshTakes();
    void setOpenState(bool open);

    qint64 m_id = 0;
    Dataset* m_takes;
    Dataset* m_items;
    DataGrid* m_takesGrid;
    DataGrid* m_itemsGrid;
    QLineEdit* m_scan;
    ElidedLabel* m_line;
    QListWidget* m_lines;
    QLabel* m_title;
    QPushButton* m_undo;
    QPushButton* m_import;
    QPushButton* m_finish;
    QPushButton* m_report;
};

// "新建盘点": the scope (the whole catalogue, a class or a subclass) and a memo.
class Tfrmnewstocktake : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmnewstocktake(QWidget* parent = nullptr);
    qint64 scope() const;
    QString scopeName() const;
    QString memo() const;

private:
    QTreeWidget* m_tree;
    QLineEdit* m_memo;
};

// "盘点报告": missing, surplus, on loan, out of scope and unknown, printed and exported as the lists are.
class Tfrmstocktakereport : public QDialog {
    Q_OBJECT
public:
    Tfrmstocktakereport(qint64 id, const QString& scopeName, QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }

private:
    Dataset* m_rows;
    DataGrid* m_grid;
};
