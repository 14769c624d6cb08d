#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

// The operation log (admin only): entries found by days, operator, operation and a key, asset number or
// name; the field changes of the selected entry below; the chain check. Nothing here changes an entry.
class Tfrmoplog : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmoplog(QWidget* parent = nullptr);

public slots:
    void btnQueryClick();
    void btnCheckClick();
    void btnPrintClick();
    void btnExportClick();

private:
    void showChanges();

    QDateEdit* m_since;
    QDateEdit* m_until;
    QLineEdit* m_operator;
    QLineEdit* m_operation;
    QLineEdit* m_text;
    DataGrid* m_grid;
    QTableWidget* m_changes;
    Dataset* m_result;
};
