#pragma once

#include "data/depreciation.h"

#include <QGroupBox>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The depreciation terms of an asset (a page "折旧信息" of the asset page) or a subclass's defaults for its
// new assets
// ("折旧默认值：", method, months and rate only).
class DepreciationTermsBox : public QGroupBox {
    Q_OBJECT
public:
    enum Parts { Defaults, Full };
    explicit DepreciationTermsBox(Parts parts, QWidget* parent = nullptr);

    // Shows the terms; an asset without a start date of its own shows the purchase date.
    void showTerms(const Depreciation::Terms& terms, const QString& unit = QString(),
                   const QDate& purchase = QDate());
    // The terms typed; why they cannot be kept (naming the field) when so, else empty. A start
    // date equal to purchase comes back empty, so that it goes on following the purchase date.
    QString readTerms(Depreciation::Terms* terms, QString* unit, const QDate& purchase) const;
    void setNetValue(const QString& text);

    QComboBox* method;
    QLineEdit* life;
    QLabel* years; // the life in years, beside the months
    QLineEdit* rate;
    QDateEdit* start = nullptr;
    QLineEdit* opening = nullptr;
    QLineEdit* workload = nullptr;
    QLineEdit* workUnit = nullptr;
    QLabel* net = nullptr;
    QPushButton* plan = nullptr; // "折旧计划"

private:
    void showYears();
};

// The terms of the current row of a dataset over dictionary (an asset, or a subclass's defaults).
class Dataset;
Depreciation::Terms depreciationTermsOfRow(const Dataset* row);
// Writes them into the row being edited.
void writeDepreciationTerms(Dataset* row, const Depreciation::Terms& terms, const QString& unit);
void writeDepreciationDefaults(Dataset* row, const Depreciation::Terms& terms);
