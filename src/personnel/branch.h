#pragma once

#include <QDialog>

class DataGrid;
class Dataset;

// The department list from which the employee dialogs take their department: the row highlighted when
// it closes (by either button) stays its current department until it is opened again.
class Tfrmbranch : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmbranch(QWidget* parent = nullptr);
    int run();

    // None until the list has been opened in this run (or when it was empty).
    bool hasCurrent() const { return m_hasCurrent; }
    QString currentBranch() const { return m_branch; }
    QString currentName() const { return m_name; }

    Dataset* departments() const { return m_departments; }
    DataGrid* grid() const { return m_grid; }

public slots:
    void FormShow();
    void done(int result) override;

private:
    Dataset* m_departments;
    DataGrid* m_grid;
    bool m_hasCurrent = false;
    QString m_branch;
    QString m_name;
};
