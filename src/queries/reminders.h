#pragma once

#include <QWidget>
#include <functional>

class DataGrid;
class Dataset;
class QComboBox;
class QLabel;

// The list "提醒": overdue loans, warranties ending, services due and consumables running low in one grid,
// within the reminder window kept in the file. A double click opens the asset's page, or for a loan the
// overdue list on that loan.
class Tfrmreminders : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmreminders(QWidget* parent = nullptr);

    Dataset* result() const { return m_result; }
    DataGrid* grid() const { return m_grid; }
    // Set by the main window: open an asset (its catalogue row) or a loan (its number).
    std::function<void(qint64 assetId)> onOpenAsset;
    std::function<void(qint64 loanId)> onOpenLoan;

public slots:
    // Reopens the list of the chosen kind as of today.
    void reload();
    void btnPrintClick();
    void btnExportClick();
    void gridDblClick();

protected:
    // Each time the tab comes to the front the list is read afresh: what is due changes by the day and by
    // the other screens' work.
    void showEvent(QShowEvent* event) override;

private:
    Dataset* m_result;
    QComboBox* m_choice;
    QLabel* m_window;
    DataGrid* m_grid;
};
