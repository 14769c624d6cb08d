#pragma once

#include "data/report.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class Connection;
class QIODevice;

// The dates and counts nobody watches: loans overdue, warranties ending, services due and consumables
// running low, as of a day and looking a number of days ahead (the reminder window).
namespace Reminders {

enum class Choice { All, Overdue, Warranty, Service, LowStock };
// The choice's caption, also the 类别 of its rows: "全部", "逾期未还", "保修到期", "保养到期", "库存不足".
QString choiceName(Choice choice);
constexpr int ChoiceCount = 5;

// The list's columns in order. Beside them the statement gives assetid (the asset's catalogue row) and
// loanid (the loan's number), one of them null.
const QVector<ReportColumn>& columns();

// The rows of one choice, most urgent first (fewest days left; a low stock counts as due today).
ReportQuery listQuery(Choice choice, const QDate& today, int window);
// How many rows the whole list has.
int count(Connection& conn, const QDate& today, int window);
void writeCsv(Connection& conn, const QDate& today, int window, QIODevice* out);

// The window kept in the file for every operator, and its bounds.
constexpr int DefaultWindow = 30;
constexpr int MaxWindow = 3650;
int window(Connection& conn);
void setWindow(Connection& conn, int days);

// The command line's report; within replaces the file's window.
int remindersCommand(const QString& file, const QString& key, std::optional<int> within);

// What an asset's page gives for the reminders, as typed (trimmed texts, empty for none).
struct Terms {
    QString warranty;    // 保修截止日期
    QString cycle;       // 保养周期, months
    QString lastService; // 上次保养日期
    QString minStock;    // 库存下限
};
// The values to store, null for an empty field.
struct Values {
    QVariant warranty, cycle, lastService, minStock;
};
// The refusal naming the field when one is not a date or a whole number, or is out of its range (a
// warranty before the purchase, a cycle below 0 or over 240 months, a negative minimum); empty when the
// terms are good, and values then holds them.
QString checkTerms(const Terms& terms, const QDate& purchase, Values* values);
constexpr int MaxCycle = 240;

} // namespace Reminders
