#pragma once

#include "data/depreciation.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

class Connection;
class QIODevice;

// The register of depreciation: each fixed asset's terms as stored in dictionary, the months booked in
// deprmonth and their rows in depreciation, the workloads entered ahead in deprworkload.
namespace Depreciation {

// The asset as the calculation sees it, read from its dictionary row (a fixed asset only).
std::optional<Asset> assetOf(Connection& conn, qint64 id);
// The position its last booked month left, none before its first.
std::optional<Position> lastPosition(Connection& conn, qint64 id);
// What its life has left to carry: 原值 less what is depreciated (booked, or the entered opening).
Money netBookValue(Connection& conn, qint64 id);

// The register's first month (启用月份) and last booked month, none before the first booking.
std::optional<int> startMonth(Connection& conn);
std::optional<int> lastBookedMonth(Connection& conn);
// The month the next run books: the one after the last booked, or for the first run the given month.
int nextMonth(Connection& conn, int firstRun);

// One fixed asset's line of a month's run.
struct Line {
    qint64 asset = 0;
    QString listid;
    QString caption;
    qint64 subclassId = 0;
    QString subclass;
    QString room; // 存放部门: the 使用部门's name, or the older text
    Method method = Method::StraightLine;
    Money cost;
    Money residual;
    Money opening;             // depreciated before the month (booked or, on the first month, the opening)
    bool openingRuled = false; // an opening the rules gave, not entered
    Month result;
    std::optional<Money> workload; // entered for the month (工作量法)
    QString note;                  // why nothing is depreciated, when that is so
    QString terms;
    Money net() const { return cost - result.accumulated; }
};
// The month's lines of every fixed asset in use in it (not scrapped before it), by asset number.
QVector<Line> monthLines(Connection& conn, int month);

// The month's lines into the temporary table temp.deprrun for the run's list: asset, listid, caption,
// subclass, room, method (name), methodcode, cost, opening, workload, amount, accumulated, net, note.
// Returns the lines.
QVector<Line> fillRun(Connection& conn, int month);

// Keeps the workload of a 工作量法 asset for a month not booked yet. Returns why it is refused, empty when
// kept.
QString setWorkload(Connection& conn, int month, qint64 asset, Money workload);

// Books the month in one transaction: a row per asset, the month in deprmonth. Returns why it is refused
// (not the next month, a 工作量法 asset without its workload), empty when booked.
QString book(Connection& conn, int month, const QString& operatorName);
// Takes the last booked month out again, all its rows; returns it, none when nothing is booked.
std::optional<int> undoLastMonth(Connection& conn);

// The terms of dictionary rows as lists show them, for a select over dictionary (its columns named with
// the prefix, "d." or empty): the method's name as dmethodname, the rate as dratetext ("5.00").
QString termTextColumns(const QString& prefix = QString());

// The booked rows of a month for lists and the command line, with these columns by name: listid,
// caption, subclass, room, method, cost, amount, accumulated, net, residual, remaining.
QString detailSql();
// The 汇总表 over the months from .. to: one row per subclass (grp the class, sub the subclass) or per
// 存放部门 (grp the department), with cost, period, accumulated and net as at the last month of the range
// (its latest row in the range for an asset scrapped inside it). Written into the temporary table
// temp.deprsummary, which lists open as "select * from temp.deprsummary".
enum class Grouping { Subclass, Department };
void fillSummary(Connection& conn, int from, int to, Grouping grouping);

// The asset's 折旧计划, every month of its life, into the temporary table temp.deprplan (month as
// "2026-03", amount, accumulated, net, state "期初" before the register's first booked month, "已计提" or
// "计划"), listed by "select * from temp.deprplan".
void fillPlan(Connection& conn, qint64 asset);

// Writes the booked rows of a month as CSV with a header line, amounts with two decimals; false when the
// month is not booked (nothing written).
bool writeMonthCsv(Connection& conn, int month, QIODevice* out);
// brimvale --depreciation YYYY-MM [--book]: exit status 0, or 1 when the month is not booked (or booking
// is refused, the reason on standard error).
int depreciationCommand(const QString& file, const QString& key, const QString& month, bool book);

} // namespace Depreciation
