#pragma once

#include "data/money.h"

#include <QDate>
#include <QString>
#include <QVariant>

class Dataset;

// One row of an asset's movement history (isbuy, ismaintain, isbad).
struct HistoryRow {
    QString did;
    QString name;
    QDate date;
    int number = 0;
    Money price;
    Money amount;
    QVariant memo; // left unwritten when null
    QVariant kind; // a repair's kind (ismaintain.maintaintype: 0 repair, 1 service); left unwritten when null
};

// Appends the row to the open history dataset and posts it; errors go on to the caller.
void postHistoryRow(Dataset* history, const HistoryRow& row);
