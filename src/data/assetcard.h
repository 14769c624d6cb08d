#pragma once

#include "data/money.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

class Connection;
class QIODevice;

// The asset card's data: an asset's whole history, one event per line, oldest first.
namespace AssetCard {

struct Event {
    QDate date;
    QString kind; // 购买, 维修, 报废, 借出, 归还, 领用, 调拨, 盘点
    std::optional<qint64> quantity;
    std::optional<Money> amount;
    QString party; // supplier, borrower, departments
    QString operatorName;
    QString memo;
    qint64 transfer = 0; // a 调拨's record number (its 单号), for its voucher
};

// The events of the asset with this number (without regard to case) in time order; on one day in the
// order of the kinds above, then as they were written.
QVector<Event> events(Connection* conn, const QString& listid);

// A fixed asset's depreciation terms and its net book value as the card shows them, label and value
// ("折旧方法", "预计使用月数", "预计净残值率", "开始使用日期", "累计折旧", "净值"); none for a consumable.
struct Term {
    QString label;
    QString value;
};
QVector<Term> depreciationTerms(Connection* conn, const QString& listid);

// The history's columns as the card, its export and the CSV title them.
QStringList columnTitles();
// An event's cells in the order of the titles: for a file (ISO dates, amounts exact) or for people (short
// dates, amounts with two decimals, as the history grids show them).
enum class CellStyle { File, Shown };
QStringList cells(const Event& event, CellStyle style);

// The history as CSV: a line of the titles, then one line per event, oldest first, dates YYYY-MM-DD.
void writeCsv(const QVector<Event>& events, QIODevice* out);

// The command line's --card: the file opened read-only, the CSV on standard output; 0, or 1 with a
// message on standard error when no asset has that number. Throws DbError.
int cardCommand(const QString& file, const QString& key, const QString& listid);

} // namespace AssetCard
