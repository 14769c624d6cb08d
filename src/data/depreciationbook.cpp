/*
 * Keeps the depreciation register in the database: it reads assets and booked positions, has the
 * pure rules work out a month, and stores or reports the result. Preview and booking share
 * computeMonth, so a month is booked with the figures its preview gives for the same data. A
 * booked month leaves one row per listed asset in depreciation, carrying the position from which
 * the next month continues, and one row in deprmonth, which decides what counts as booked. Months
 * are therefore booked in sequence and undone from the end. The fill functions put their results
 * in temp tables on the caller's connection for queries to read.
 */
#include "data/depreciationbook.h"

#include "data/admin.h"
#include "data/connection.h"
#include "data/convert.h"
#include "data/csv.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/oplog.h"
#include "data/report.h"
#include "data/schemaversion.h"
#include "data/transaction.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <algorithm>

namespace Depreciation {
namespace {
// Every fixed asset with its terms, its department (使用部门, or the older 存放部门 text until a transfer
// set one) and the month's workload. The scrap month is that of the last scrap record of an asset scrapped
// for all its units.
const char AssetColumns[] =
    "select d.ID, d.listid, d.caption, d.PID, coalesce(s.caption, ''), coalesce(u.name, d.room, ''), "
    "d.buymoney, "
    "coalesce(d.dstart, d.buydate), coalesce(d.dmethod, 0), coalesce(d.dlife, 60), coalesce(d.drate, 500), "
    "d.dopening, d.dworkload, "
    "case when d.buynumber > 0 and d.badnumber >= d.buynumber then "
    "(select max(b.buydate) from isbad b where b.DID = d.listid) end, w.workload "
    "from dictionary d left join dictionary s on s.ID = d.PID "
    "left join bra u on u.branch = d.usebranch "
    "left join deprworkload w on w.asset = d.ID and w.month = ? ";
// The month's list reads the assets and the rows of the last booked month each in the order they are
// stored, so that every page is read and decrypted once: a lookup per asset in 资产编号 order jumps across
// both tables, and for 50,000 assets cost more than all the rest. The list's order comes from the 资产编号
// index alone. (The index cannot serve "<>", so the assets are read in the table's order.)
const char AllAssets[] = "where d.listid <> '' and d.type = 0";
// Ranks are only compared, so gaps left by entries that AllAssets does not select do no harm.
const char ListOrder[] = "select ID from dictionary where listid > '' order by listid";
// A booked month's rows were inserted together, so they lie in one range of ids; the range is read in the
// table's order and the rows of other months in it, if any, are skipped.
const char IdsOfMonth[] = "select min(id), max(id) from depreciation where month = ?";
// After asset, the columns stand in the order readPosition expects, so it is called with 1 here
// and with 0 for LatestRowOnly.
const char RowsOfIds[] = "select asset, month, accumulated, used, anchor, anchorsum, anchorwork, terms "
                         "from depreciation where id between ? and ?";
// The bound is exclusive: working out a month never sees that month's own row, only what was
// booked before it.
const char LatestRowOnly[] =
    "select month, accumulated, used, anchor, anchorsum, anchorwork, terms from depreciation "
    "where asset = ? and month < ? order by month desc limit 1";
// Positions in the select list of AssetColumns, the joined workload last; a column added there has
// to be added here in the same place.
enum Col {
    CId,
    CListid,
    CCaption,
    CPid,
    CSubclass,
    CRoom,
    CCost,
    CStart,
    CMethod,
    CLife,
    CRate,
    COpening,
    CWorkload,
    CScrapped,
    WWorkload
};

Money moneyAt(const Statement& stmt, int col)
{
    return Money::fromUnits(stmt.integer(col));
}

// Only the first ten characters count, so a time after the date is ignored. Text that is no ISO
// date gives an invalid QDate, which the callers test for.
QDate dateAt(const Statement& stmt, int col)
{
    return QDate::fromString(stmt.text(col).left(10), Qt::ISODate);
}

// Works only on rows selected with AssetColumns. An unknown method code falls back to straight
// line, and a null opening stays unset, which differs from an entered zero: only the unset one
// lets the rules supply an opening.
Asset readAsset(const Statement& stmt)
{
    Asset a;
    a.cost = moneyAt(stmt, CCost);
    a.terms.method = methodOfCode(stmt.integer(CMethod)).value_or(Method::StraightLine);
    a.terms.lifeMonths = int(stmt.integer(CLife));
    a.terms.residualRate = int(stmt.integer(CRate));
    a.terms.start = dateAt(stmt, CStart);
    if (!stmt.isNull(COpening))
        a.terms.opening = moneyAt(stmt, COpening);
    a.terms.totalWorkload = moneyAt(stmt, CWorkload);
    const QDate scrapped = dateAt(stmt, CScrapped);
    a.scrapMonth = scrapped.isValid() ? monthOf(scrapped) : -1;
    return a;
}

// The position of the row whose columns start at from (month, accumulated, used, anchor, anchorsum,
// anchorwork, terms).
std::optional<Position> readPosition(const Statement& stmt, int from)
{
    if (stmt.isNull(from))
        return std::nullopt;
    Position p;
    // Stored keys are not consecutive across years, serial months are: 202603 becomes 2026 * 12 +
    // 2 = 24314.
    p.month = monthFromKey(int(stmt.integer(from)));
    p.accumulated = moneyAt(stmt, from + 1);
    p.workload = moneyAt(stmt, from + 2);
    p.anchor = Anchor{int(stmt.integer(from + 3)), moneyAt(stmt, from + 4), moneyAt(stmt, from + 5)};
    p.terms = stmt.text(from + 6);
    return p;
}

// min and max over an empty table give a null, which means here that no month is booked yet.
std::optional<int> monthQuery(Connection& conn, const char* sql)
{
    const QVariant v = queryValue(conn, QLatin1String(sql));
    if (v.isNull())
        return std::nullopt;
    return monthFromKey(v.toInt());
}

// The name of a method code column.
QString methodNameSql(const QString& column)
{
    // The index in methodNames() is the stored code, so the names must keep the order of the enum.
    // A code outside the list gives null, as the case has no else. The column goes into the SQL as
    // it stands and must come from code, not from input.
    QString sql = QStringLiteral("case ") + column;
    for (int i = 0; i < methodNames().size(); ++i)
        sql += QStringLiteral(" when %1 then '%2'").arg(i).arg(methodNames().at(i));
    return sql + QStringLiteral(" end");
}

QVariant moneyValue(Money m)
{
    return QVariant::fromValue(m);
}

// The first reason that applies wins, so the order matters: later tests may rely on a valid start
// date and a positive cost. line.opening and line.workload must be set before the call.
QString noteOf(const Line& line, const Asset& a, int month)
{
    if (a.terms.method == Method::None)
        return QStringLiteral("不提折旧");
    if (a.cost.units() <= 0)
        return QStringLiteral("原值为 0，不提折旧");
    if (!a.terms.start.isValid())
        return QStringLiteral("没有开始使用日期，不提折旧");
    // With a start date of 2026-03-15 the first month depreciated is 2026-04, so the asset is
    // listed in March with this note.
    if (month < firstMonth(a))
        return QStringLiteral("当月增加，下月起计提");
    // Tests the opening, not the accumulated sum: with 950.00 to depreciate, the month that goes
    // from 940.00 to 950.00 gets no such note, the month after it does.
    if (line.opening.units() >= depreciableTotal(a).units())
        return QStringLiteral("已提足折旧");
    if (a.terms.method == Method::Workload && !line.workload)
        return QStringLiteral("未录入本月工作量");
    if (a.scrapMonth == month)
        return QStringLiteral("本月报废，照提折旧");
    return QString();
}

// True when the month cannot be worked out without an entered workload. The conditions mirror
// those noteOf passes before it asks for the workload; keep the two in step, or book would refuse
// a month for an asset whose note gives another reason.
bool needsWorkload(const Line& line, const Asset& a, int month)
{
    return a.terms.method == Method::Workload && a.cost.units() > 0 && a.terms.start.isValid() &&
           month >= firstMonth(a) && line.opening.units() < depreciableTotal(a).units();
}

// The lines of the month, each with the asset it was worked out from, by asset number.
QVector<QPair<Line, Asset>> computeMonth(Connection& conn, int month)
{
    const int key = monthKey(month);
    // The last booked month before this one, which need not be the month directly before it.
    const QVariant before =
        queryValue(conn, QStringLiteral("select max(month) from deprmonth where month < %1").arg(key));
    // The size before each insert serves as the rank, so the first asset number gets 0, the next
    // 1.
    QHash<qint64, int> rank;
    eachRow(conn, QLatin1String(ListOrder), {},
            [&](const Statement& stmt) { rank.insert(stmt.integer(0), int(rank.size())); });
    QHash<qint64, Position> last;
    if (!before.isNull()) {
        last.reserve(rank.size());
        QVariantList ids;
        // An aggregate without grouping returns one row even when nothing matches, so ids has both
        // values for the range query.
        eachRow(conn, QLatin1String(IdsOfMonth), {before}, [&](const Statement& stmt) {
            ids = {stmt.integer(0), stmt.integer(1)};
        });
        const int beforeKey = before.toInt();
        eachRow(conn, QLatin1String(RowsOfIds), ids, [&](const Statement& stmt) {
            // Dereferencing is fine here: the month column matched beforeKey and so is not null,
            // the only case in which readPosition returns nothing.
            if (stmt.integer(1) == beforeKey)
                last.insert(stmt.integer(0), *readPosition(stmt, 1));
        });
    }
    QVector<QPair<Line, Asset>> out;
    QVector<QPair<int, int>> order; // rank, index in out
    out.reserve(rank.size());
    order.reserve(rank.size());
    // The key binds to the placeholder in the workload join, so assets without an entry for the
    // month still appear, with a null workload.
    eachRow(conn, QLatin1String(AssetColumns) + QLatin1String(AllAssets), {key}, [&](const Statement& stmt) {
        const Asset a = readAsset(stmt);
        // Scrapped before the month, or not yet in use in it: not in the month's register.
        if ((a.scrapMonth >= 0 && a.scrapMonth < month) ||
            (a.terms.start.isValid() && monthOf(a.terms.start) > month))
            return;
        Line line;
        line.asset = stmt.integer(CId);
        line.listid = stmt.text(CListid);
        line.caption = stmt.text(CCaption);
        line.subclassId = stmt.integer(CPid);
        line.subclass = stmt.text(CSubclass);
        line.room = stmt.text(CRoom);
        // Unset means not entered; an entered 0 is a value and does not hold up the booking.
        if (!stmt.isNull(WWorkload))
            line.workload = moneyAt(stmt, WWorkload);
        // Taken before the append, so the size is the index this line is about to get.
        order.append({rank.value(line.asset), int(out.size())});
        out.append({std::move(line), a});
    });
    for (auto& [line, a] : out) {
        std::optional<Position> from;
        const auto found = last.constFind(line.asset);
        if (found != last.constEnd())
            from = *found;
        // An asset without a row in the last booked month (new in the register, or left out of it) may
        // still have older ones.
        else if (!before.isNull())
            eachRow(conn, QLatin1String(LatestRowOnly), {line.asset, key},
                    [&](const Statement& stmt) { from = readPosition(stmt, 0); });
        line.method = a.terms.method;
        line.cost = a.cost;
        line.residual = residualValue(a);
        // A missing workload is calculated as zero so that the preview can still show the line;
        // the note reports it and book refuses it.
        line.result = Depreciation::month(a, from, month, line.workload.value_or(Money()));
        // Derived backwards, so it holds whatever the calculation started from: 1200.00
        // accumulated less 100.00 for the month gives 1100.00.
        line.opening = line.result.accumulated - line.result.amount;
        // Marks an opening that was neither booked nor entered, and so came from the rules for the
        // months before this one.
        line.openingRuled = !from && !a.terms.opening && !line.opening.isZero();
        line.terms = termsKey(a);
        // Has to come last, since it reads the opening and workload set above.
        line.note = noteOf(line, a, month);
    }
    // Pairs compare by rank first, which gives asset number order; only small pairs are sorted,
    // and each line is then moved once.
    std::sort(order.begin(), order.end());
    QVector<QPair<Line, Asset>> sorted;
    sorted.reserve(out.size());
    for (const auto& [r, i] : order)
        sorted.append(std::move(out[i]));
    return sorted;
}
} // namespace

// No workload is stored under month 0, so the join adds nothing, and readAsset does not read that
// column. The result is empty when the id is unknown, has no asset number or is of another type.
std::optional<Asset> assetOf(Connection& conn, qint64 id)
{
    std::optional<Asset> asset;
    eachRow(conn,
            QLatin1String(AssetColumns) + QStringLiteral("where d.ID = ? and d.type = 0 and d.listid > ''"),
            {0, id}, [&](const Statement& stmt) { asset = readAsset(stmt); });
    return asset;
}

// 999999 lies above the key of every month with a four-digit year (at most 999912), so the
// exclusive bound lets the latest row through.
std::optional<Position> lastPosition(Connection& conn, qint64 id)
{
    std::optional<Position> position;
    eachRow(conn, QLatin1String(LatestRowOnly), {id, 999999},
            [&](const Statement& stmt) { position = readPosition(stmt, 0); });
    return position;
}

// The booked accumulated sum already includes the opening, so the two are alternatives and never
// added. An asset not yet booked and without an entered opening is worth its full cost, as no
// rule-based months are deducted here. An unknown id gives zero.
Money netBookValue(Connection& conn, qint64 id)
{
    const std::optional<Asset> asset = assetOf(conn, id);
    if (!asset)
        return Money();
    const std::optional<Position> last = lastPosition(conn, id);
    return asset->cost - (last ? last->accumulated : asset->terms.opening.value_or(Money()));
}

std::optional<int> startMonth(Connection& conn)
{
    return monthQuery(conn, "select min(month) from deprmonth");
}

// Reads deprmonth rather than the asset rows, so a month booked with no assets counts too.
std::optional<int> lastBookedMonth(Connection& conn)
{
    return monthQuery(conn, "select max(month) from deprmonth");
}

// Adding one works across a year's end because months are serial: 24323 (2026-12) is followed by
// 24324 (2027-01). firstRun is used only while nothing is booked.
int nextMonth(Connection& conn, int firstRun)
{
    const std::optional<int> last = lastBookedMonth(conn);
    return last ? *last + 1 : firstRun;
}

QVector<Line> monthLines(Connection& conn, int month)
{
    QVector<QPair<Line, Asset>> computed = computeMonth(conn, month);
    QVector<Line> lines;
    lines.reserve(computed.size());
    for (auto& [line, asset] : computed)
        lines.append(std::move(line));
    return lines;
}

QVector<Line> fillRun(Connection& conn, int month)
{
    conn.exec(
        QStringLiteral("create temp table if not exists deprrun (asset INTEGER, listid TEXT, caption TEXT, "
                       "subclass TEXT, room TEXT, method TEXT, methodcode INTEGER, cost CURRENCY, "
                       "opening CURRENCY, workload CURRENCY, amount CURRENCY, accumulated CURRENCY, "
                       "net CURRENCY, note TEXT)"));
    // The temp table lasts as long as the connection, so the rows of an earlier call have to go
    // first.
    conn.exec(QStringLiteral("delete from temp.deprrun"));
    const QVector<Line> lines = monthLines(conn, month);
    // One transaction for all inserts, instead of a commit per line.
    Transaction unit(conn);
    for (const Line& l : lines)
        conn.exec(
            QStringLiteral("insert into temp.deprrun values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {l.asset, l.listid, l.caption, l.subclass, l.room, methodName(l.method), int(l.method),
             moneyValue(l.cost), moneyValue(l.opening), l.workload ? moneyValue(*l.workload) : QVariant(),
             moneyValue(l.result.amount), moneyValue(l.result.accumulated), moneyValue(l.net()), l.note});
    unit.commit();
    return lines;
}

// Returns the reason for a refusal, or an empty string once stored.
QString setWorkload(Connection& conn, int month, qint64 asset, Money workload)
{
    const Operation operation(QStringLiteral("录入折旧工作量"));
    const QString refused = checkWorkload(workload);
    if (!refused.isEmpty())
        return refused;
    const std::optional<int> last = lastBookedMonth(conn);
    // Booked amounts were worked out from the workloads of their months, so those are closed:
    // after 2026-03 is booked, March and earlier are refused and April is accepted.
    if (last && month <= *last)
        return QStringLiteral("%1 已经计提，工作量不能再改").arg(monthText(month));
    conn.exec(QStringLiteral("insert or replace into deprworkload (month, asset, workload) values (?, ?, ?)"),
              {monthKey(month), asset, moneyValue(workload)});
    return QString();
}

// Every check comes before the first write, so a refusal, returned as text, leaves the register as
// it was. An empty string means booked.
QString book(Connection& conn, int month, const QString& operatorName)
{
    const Operation operation(QStringLiteral("计提折旧"));
    const std::optional<int> last = lastBookedMonth(conn);
    if (last && month <= *last)
        return QStringLiteral("%1 已经计提过折旧，不能重复计提").arg(monthText(month));
    // Each month starts from the position the one before it left, so none may be skipped. The very
    // first booking may be any month up to the current one.
    if (last && month != *last + 1)
        return QStringLiteral("折旧按月份顺序计提：下一个要计提的月份是 %1").arg(monthText(*last + 1));
    if (month > monthOf(QDate::currentDate()))
        return QStringLiteral("不能计提以后月份（%1）的折旧").arg(monthText(month));
    const QVector<QPair<Line, Asset>> lines = computeMonth(conn, month);
    // A single missing workload refuses the whole month: skipping the asset would leave a gap that
    // cannot be filled once later months are closed to it.
    for (const auto& [line, asset] : lines)
        if (!line.workload && needsWorkload(line, asset, month))
            return QStringLiteral("工作量法资产 %1 %2 没有录入 %3 的工作量")
                .arg(line.listid, line.caption, monthText(month));

    const int key = monthKey(month);
    // Texts and amounts are copied into the row, so later edits of the asset leave its booked
    // months alone; for the subclass the id is stored and its name looked up on reading. The
    // columns from used to terms are what readPosition restores.
    const QString insert =
        QStringLiteral("insert into depreciation (month, asset, listid, caption, subclass, room, method, "
                       "cost, residual, amount, "
                       "accumulated, net, remaining, workload, used, anchor, anchorsum, anchorwork, terms) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The asset rows and the deprmonth row are committed together, so a month does not count as
    // booked with only part of its rows.
    Transaction unit(conn);
    Money total;
    for (const auto& [line, asset] : lines) {
        const Month& m = line.result;
        conn.exec(insert, {key, line.asset, line.listid, line.caption, line.subclassId, line.room,
                           int(line.method), moneyValue(line.cost), moneyValue(line.residual),
                           moneyValue(m.amount), moneyValue(m.accumulated), moneyValue(line.net()),
                           m.remainingMonths, line.workload ? moneyValue(*line.workload) : QVariant(),
                           moneyValue(m.workload), m.anchor.index, moneyValue(m.anchor.accumulated),
                           moneyValue(m.anchor.workload), line.terms});
        total += m.amount;
    }
    // Written even when there are no lines; without this row the sequence check would offer the
    // same month again.
    conn.exec(QStringLiteral(
                  "insert into deprmonth (month, booked, operator, assets, total) values (?, ?, ?, ?, ?)"),
              {key, QDateTime::currentDateTime().toString(Qt::ISODate), operatorName, int(lines.size()),
               moneyValue(total)});
    unit.commit();
    return QString();
}

// Only the last month can be taken back, so no remaining month builds on a removed one. Entered
// workloads stay in deprworkload and can be changed again, since setWorkload goes by the last
// booked month. Returns the month undone, or nothing when none was booked.
std::optional<int> undoLastMonth(Connection& conn)
{
    const Operation operation(QStringLiteral("撤销计提折旧"));
    const std::optional<int> last = lastBookedMonth(conn);
    if (!last)
        return std::nullopt;
    Transaction unit(conn);
    conn.exec(QStringLiteral("delete from depreciation where month = ?"), {monthKey(*last)});
    conn.exec(QStringLiteral("delete from deprmonth where month = ?"), {monthKey(*last)});
    unit.commit();
    return last;
}

// The prefix includes its dot, or is empty. The rate is split with integer arithmetic and the
// decimals padded to two digits: 505 gives 5 and '0' || 5 = '05', so 5.05; 1250 gives 12 and the
// last two of '050', so 12.50.
QString termTextColumns(const QString& prefix)
{
    return methodNameSql(prefix + QStringLiteral("dmethod")) +
           QStringLiteral(
               " as dmethodname, (%1drate / 100) || '.' || substr('0' || (%1drate % 100), -2) as dratetext")
               .arg(prefix);
}

// Takes the month key as its one parameter. writeMonthCsv reads the columns by position, so their
// order is fixed.
QString detailSql()
{
    const QString method = methodNameSql(QStringLiteral("p.method"));
    return QStringLiteral(
               "select p.listid, p.caption, coalesce(s.caption, '') as subclass, p.room, %1 as method, "
               "p.cost, p.amount, p.accumulated, p.net, p.residual, p.remaining "
               "from depreciation p left join dictionary s on s.ID = p.subclass "
               "where p.month = ? order by p.listid")
        .arg(method);
}

// Both months are included. Only the amounts add up over the range; cost, accumulated and net are
// balances and come from the asset's last row in it. With 100.00 booked in each of two months and
// 1200.00 accumulated after the second, the period shows 200.00 and the accumulated sum 1200.00.
// That last row also decides the group of an asset that moved in between.
void fillSummary(Connection& conn, int from, int to, Grouping grouping)
{
    conn.exec(
        QStringLiteral("create temp table if not exists deprsummary (grp TEXT, sub TEXT, cost CURRENCY, "
                       "period CURRENCY, accumulated CURRENCY, net CURRENCY)"));
    conn.exec(QStringLiteral("delete from temp.deprsummary"));
    // Both groupings supply exactly two expressions, to fit grp and sub and the positional group
    // by.
    const QString groups = grouping == Grouping::Subclass
                               ? QStringLiteral("coalesce(c.caption, ''), coalesce(s.caption, '')")
                               : QStringLiteral("e.room, ''");
    // Each asset's sum over the range and its last row in it.
    conn.exec(
        QStringLiteral("insert into temp.deprsummary (grp, sub, cost, period, accumulated, net) "
                       "select %1, sum(e.cost), sum(r.period), sum(e.accumulated), sum(e.net) "
                       "from (select asset, sum(amount) as period, max(month) as last from depreciation "
                       "where month between ? and ? group by asset) r "
                       "join depreciation e on e.month = r.last and e.asset = r.asset "
                       "left join dictionary s on s.ID = e.subclass left join dictionary c on c.ID = s.PID "
                       "group by 1, 2 order by 1, 2")
            .arg(groups),
        {monthKey(from), monthKey(to)});
}

// The table is emptied before the asset is looked up, so an unknown id leaves an empty plan and
// not the previous asset's.
void fillPlan(Connection& conn, qint64 id)
{
    conn.exec(QStringLiteral("create temp table if not exists deprplan (month TEXT, amount CURRENCY, "
                             "accumulated CURRENCY, net CURRENCY, state TEXT)"));
    conn.exec(QStringLiteral("delete from temp.deprplan"));
    const std::optional<Asset> asset = assetOf(conn, id);
    if (!asset)
        return;
    // The order by matters: schedule expects booked months in sequence, and the state below
    // compares with the first of them.
    QVector<BookedMonth> booked;
    eachRow(
        conn,
        QStringLiteral("select month, amount, accumulated from depreciation where asset = ? order by month"),
        {id}, [&](const Statement& stmt) {
            booked.append({monthFromKey(int(stmt.integer(0))), moneyAt(stmt, 1), moneyAt(stmt, 2)});
        });
    // With nothing booked at all, the register is taken to begin in the current month.
    const int firstHere = nextMonth(conn, monthOf(QDate::currentDate()));
    Transaction unit(conn);
    // Unbooked rows before the first booked month stand for its opening, the other unbooked ones
    // are planned; for an asset never booked, every row is planned.
    for (const ScheduleRow& row : schedule(*asset, booked, lastPosition(conn, id), firstHere))
        conn.exec(QStringLiteral("insert into temp.deprplan values (?, ?, ?, ?, ?)"),
                  {monthText(row.month), moneyValue(row.amount), moneyValue(row.accumulated),
                   moneyValue(asset->cost - row.accumulated),
                   row.booked                                              ? QStringLiteral("已计提")
                   : !booked.isEmpty() && row.month < booked.first().month ? QStringLiteral("期初")
                                                                           : QStringLiteral("计划")});
    unit.commit();
}

// Returns false, with nothing written, for a month not booked. A month booked without assets gives
// the header alone.
bool writeMonthCsv(Connection& conn, int month, QIODevice* out)
{
    const QVariant booked = queryValue(
        conn, QStringLiteral("select count(*) from deprmonth where month = %1").arg(monthKey(month)));
    if (booked.toInt() == 0)
        return false;
    // Plain numbers for the file: 1,234.50 becomes 1234.50, so that no separator can be taken for
    // a field boundary.
    const auto amount = [](const Statement& stmt, int col) {
        return moneyAt(stmt, col).toCurrencyString().remove(u'¥').remove(u',');
    };
    // The headings must match the order of the fields below, which is the month followed by the
    // columns of detailSql.
    QByteArray text = csvLine({QStringLiteral("月份"), QStringLiteral("资产编号"), QStringLiteral("资产名称"),
                               QStringLiteral("小类"), QStringLiteral("存放部门"), QStringLiteral("折旧方法"),
                               QStringLiteral("原值"), QStringLiteral("本月折旧"), QStringLiteral("累计折旧"),
                               QStringLiteral("净值"), QStringLiteral("净残值"), QStringLiteral("剩余月数")});
    const QString monthName = monthText(month);
    eachRow(conn, detailSql(), {monthKey(month)}, [&](const Statement& stmt) {
        text += csvLine({monthName, csvText(stmt.text(0)), csvText(stmt.text(1)), csvText(stmt.text(2)),
                         csvText(stmt.text(3)), stmt.text(4), amount(stmt, 5), amount(stmt, 6),
                         amount(stmt, 7), amount(stmt, 8), amount(stmt, 9), stmt.text(10)});
    });
    out->write(text);
    return true;
}

// The month is parsed before the database is opened, so a bad argument throws without touching it.
// The data is opened for writing only when a booking is asked for.
int depreciationCommand(const QString& file, const QString& key, const QString& monthArg, bool bookIt)
{
    const std::optional<int> month = parseMonth(monthArg);
    if (!month)
        throw UsageError(QStringLiteral("--depreciation 后面要一个月份，写作 YYYY-MM，例如 2026-03"));
    const auto report = [&](Connection& conn, QIODevice* out) {
        if (bookIt) {
            const QString refused = book(conn, *month, QStringLiteral("命令行"));
            if (!refused.isEmpty()) {
                printErr(QStringLiteral("brimvale: %1").arg(refused));
                return 1;
            }
        }
        // The export reads the stored rows, also right after booking, so it shows what was booked
        // and not a fresh calculation.
        if (!writeMonthCsv(conn, *month, out)) {
            printErr(QStringLiteral("brimvale: %1 尚未计提折旧").arg(monthText(*month)));
            return 1;
        }
        return 0;
    };
    return reportCommand(file, key, report, bookIt ? Connection::ReadWrite : Connection::ReadOnly);
}

} // namespace Depreciation
