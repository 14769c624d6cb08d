/*
 * Declares a widget whose arrow slots set a status or add conditions, and whose start slot joins
 * both into one query on the dataset that all its queries share.
 */
#pragma once

#include <QVector>
#include <QWidget>
#include <optional>

class DataGrid;
class Dataset;
class EmployeeBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QTabWidget;

// The loan query ("借用查询"): by employee, everything on loan, and the combined-criteria builder.
class Tfrmborquery : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmborquery(QWidget* parent = nullptr);

    // Owned by this widget; the next query replaces its rows.
    Dataset* result() const { return m_result; }

public slots:
    void btnempqueryClick();
    void btnallClick();
    void btntypeClick();
    void btnnumberClick();
    void btnborrowdateClick();
    void btnreturndateClick();
    void bitbtnstartClick();
    void btnprintClick();
    void btnexportClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One comparison of the combined query. column and op become SQL text, value is bound.
    struct Criterion {
        QString column;
        QString op;
        QString value;
        bool number = false; // the value must be a whole number
    };
    void textArrowClick(QLineEdit* box, const QString& column);
    void addCriterion(const Criterion& criterion, const QString& echo);
    void showResult();

    std::optional<int> m_status; // borrowstatus; none after a typed type
    // Joined with "and" in the order they were added.
    QVector<Criterion> m_criteria;

    Dataset* m_result;
    QTabWidget* m_pages;
    EmployeeBox* m_employee;
    QComboBox* m_type;
    QComboBox* m_operator;
    QLineEdit* m_number;
    QDateEdit* m_borrowFrom;
    QDateEdit* m_borrowTo;
    QDateEdit* m_returnFrom;
    QDateEdit* m_returnTo;
    // For display only: the query is built from m_criteria, not from these lines.
    QListWidget* m_echo;
    DataGrid* m_grid;
};
