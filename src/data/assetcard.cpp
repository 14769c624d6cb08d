/*
 * Gathers one asset's purchases, repairs, scrappings, loans, requisitions, transfers and closed
 * stocktakes into a single list of events, and turns that list into table cells or CSV. events()
 * runs one query per source, appends to a shared vector and sorts it at the end, so the queries
 * need not care about each other's dates. cells() and columnTitles() must keep the same column
 * order, since writeCsv() joins them by position alone. The command line path looks the asset up
 * first, then hands its number to events() and the result to writeCsv(). Depreciation terms are
 * read separately and do not enter the history.
 */
#include "data/assetcard.h"

#include "data/admin.h"
#include "data/connection.h"
#include "data/convert.h"
#include "data/csv.h"
#include "data/depreciationbook.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/report.h"
#include "data/schemaversion.h"
#include "data/transfer.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <functional>

namespace AssetCard {
namespace {
// The kinds in the order in which one day's events are listed.
const QStringList Kinds = {QStringLiteral("购买"), QStringLiteral("维修"), QStringLiteral("报废"),
                           QStringLiteral("借出"), QStringLiteral("归还"), QStringLiteral("领用"),
                           QStringLiteral("调拨"), QStringLiteral("盘点")};

// A stored day; none for an empty or broken one (the card still lists the event).
QDate dayAt(const QString& text)
{
    // Text that is not an ISO date gives an invalid QDate rather than an error; Qt orders such a
    // date before all valid ones, so these events head the list.
    return QDate::fromString(text, Qt::ISODate);
}

// "a → b" where a side changed, for the transfer's line.
QString change(const QString& label, const QString& from, const QString& to)
{
    return from == to ? QString() : QStringLiteral("%1：%2 → %3").arg(label, from, to);
}
} // namespace

QVector<Event> events(Connection* conn, const QString& listid)
{
    QVector<Event> out;
    QString supplier;
    // The condition listid > '' keeps an empty number from matching rows without one; the supplier
    // then stays empty.
    eachRow(*conn, QStringLiteral("select buyman from dictionary where listid = ? and listid > ''"), {listid},
            [&](const Statement& s) { supplier = s.text(0); });

    // Purchase, repair and scrap: date, quantity, amount, memo.
    const struct {
        // A table name cannot be a bound parameter, so it is put into the SQL text; it comes from
        // these literals and not from input. The kind is an index into Kinds.
        const char* table;
        int kind;
    } movements[] = {{"isbuy", 0}, {"ismaintain", 1}, {"isbad", 2}};
    for (const auto& m : movements)
        eachRow(*conn,
                QStringLiteral("select buydate, buynumber, buymoney, memo from %1 where DID = ? order by ID")
                    .arg(QLatin1String(m.table)),
                {listid}, [&](const Statement& s) {
                    Event e{dayAt(s.text(0)), Kinds.at(m.kind), s.integer(1), Money::fromUnits(s.integer(2)),
                            QString(),        QString(),        s.text(3)};
                    // The supplier belongs to the purchase alone; repairs and scrappings leave the
                    // party empty.
                    if (m.kind == 0)
                        e.party = supplier;
                    out << e;
                });

    // Loans: the lending of every loan, the return of those returned; requisitions.
    eachRow(
        *conn,
        QStringLiteral("select borrowstatus, borrowdate, returndate, borrownumber, borrowname, borrowuse, "
                       "AuthorizeMan1, AuthorizeMan2, id from isborrow where aid = ? order by id"),
        {listid}, [&](const Statement& s) {
            const int status = int(s.integer(0));
            const qint64 number = s.integer(3);
            const QString borrower = s.text(4);
            const QString loan = QStringLiteral("单号 %1").arg(s.integer(8));
            const QString approved = s.text(6);
            const QString use = s.text(5);
            QStringList memo{loan};
            if (!use.isEmpty())
                memo << QStringLiteral("用途：%1").arg(use);
            if (!approved.isEmpty())
                memo << QStringLiteral("批复人：%1").arg(approved);
            // Status 2 is listed as a requisition (index 5), every other status as a lending
            // (index 3).
            out << Event{dayAt(s.text(1)), Kinds.at(status == 2 ? 5 : 3),  number, std::nullopt, borrower,
                         QString(),        memo.join(QStringLiteral("，"))};
            // Status 0 adds a second event for the same row: a loan of 3 pieces returned later
            // gives a lending of 3 on borrowdate and a return of 3 on returndate. Both memos begin
            // with the loan's number, so the pair can be matched.
            if (status == 0) {
                QStringList back{loan};
                if (!s.isNull(7) && !s.text(7).isEmpty())
                    back << QStringLiteral("审核人：%1").arg(s.text(7));
                out << Event{dayAt(s.text(2)),
                             Kinds.at(4),
                             number,
                             std::nullopt,
                             borrower,
                             QString(),
                             back.join(QStringLiteral("，"))};
            }
        });

    eachRow(*conn,
            QStringLiteral("select transdate, frombranchname, tobranchname, fromplace, toplace, fromkeeper, "
                           "tokeeper, reason, operator, id from istransfer where listid = ? order by id"),
            {listid}, [&](const Statement& s) {
                QStringList memo{QStringLiteral("单号 %1").arg(s.integer(9))};
                // Sides that did not change come back empty and are left out: a move from A to B
                // under the same keeper adds just "地点：A → B".
                for (const QString& c : {change(QStringLiteral("地点"), s.text(3), s.text(4)),
                                         change(QStringLiteral("保管人"), s.text(5), s.text(6))})
                    if (!c.isEmpty())
                        memo << c;
                if (!s.text(7).isEmpty())
                    memo << QStringLiteral("原因：%1").arg(s.text(7));
                // Quantity and amount are unset, not zero, so their cells stay blank. The last
                // value fills Event::transfer, which the other sources leave at 0.
                out << Event{dayAt(s.text(0)),
                             Kinds.at(6),
                             std::nullopt,
                             std::nullopt,
                             QStringLiteral("%1 → %2").arg(s.text(1), s.text(2)),
                             s.text(8),
                             memo.join(QStringLiteral("，")),
                             s.integer(9)};
            });

    // Closed stocktakes: found on site, or missing.
    eachRow(*conn,
            QStringLiteral("select substr(t.closed, 1, 10), i.found, i.expected, t.id from stocktakeitem i "
                           "join stocktake t on t.id = i.stocktake where i.listid = ? and t.closed > '' "
                           "order by t.id"),
            {listid}, [&](const Statement& s) {
                const qint64 found = s.integer(1);
                const qint64 expected = s.integer(2);
                const QString verdict = found == 0
                                            ? QStringLiteral("缺失")
                                            : QStringLiteral("找到 %1（应有 %2）").arg(found).arg(expected);
                // The quantity is the number found. A missing asset therefore shows "0" and not a
                // blank cell, because the optional is set.
                out << Event{dayAt(s.text(0)),
                             Kinds.at(7),
                             found,
                             std::nullopt,
                             QString(),
                             QString(),
                             QStringLiteral("盘点 %1，%2").arg(s.integer(3)).arg(verdict)};
            });

    // Each source is in writing order already; a stable sort keeps it within a day and kind.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) {
        if (a.date != b.date)
            return a.date < b.date;
        // The position in Kinds decides within a day: a purchase (0) comes before a stocktake (7)
        // of the same date.
        return Kinds.indexOf(a.kind) < Kinds.indexOf(b.kind);
    });
    return out;
}

// Finds the record's ID by its number, since the depreciation functions work on IDs, then builds
// the label and value pairs in display order.
QVector<Term> depreciationTerms(Connection* conn, const QString& listid)
{
    qint64 id = 0;
    eachRow(*conn, QStringLiteral("select ID from dictionary where listid = ? and listid > ''"), {listid},
            [&](const Statement& s) { id = s.integer(0); });
    // Fixed assets only: a consumable has no terms.
    const std::optional<Depreciation::Asset> asset = Depreciation::assetOf(*conn, id);
    if (!asset)
        return {};
    const Depreciation::Terms& t = asset->terms;
    QVector<Term> terms{{QStringLiteral("折旧方法"), Depreciation::methodName(t.method)}};
    // Without a depreciation method the list ends after the method's name; no life, rate or net
    // value is worked out.
    if (t.method == Depreciation::Method::None)
        return terms;
    // Accumulated depreciation is derived from this value as cost minus net, so the two shown
    // figures add up to the cost: 1000 at a net value of 400 shows 600.
    const Money net = Depreciation::netBookValue(*conn, id);
    terms << Term{QStringLiteral("预计使用月数"), QString::number(t.lifeMonths)}
          << Term{QStringLiteral("预计净残值率"),
                  Depreciation::rateText(t.residualRate) + QStringLiteral(" %")}
          << Term{QStringLiteral("开始使用日期"), shortDate(t.start)}
          << Term{QStringLiteral("累计折旧"), (asset->cost - net).toCurrencyString()}
          << Term{QStringLiteral("净值"), net.toCurrencyString()};
    return terms;
}

QStringList columnTitles()
{
    return {QStringLiteral("日期"), QStringLiteral("事件"),   QStringLiteral("数量"), QStringLiteral("金额"),
            QStringLiteral("对方"), QStringLiteral("经办人"), QStringLiteral("说明")};
}

QStringList cells(const Event& e, CellStyle style)
{
    const bool shown = style == CellStyle::Shown;
    // The order here must follow columnTitles(); a column added to one needs its place in the
    // other.
    return {shown ? shortDate(e.date) : dateToText(e.date),
            e.kind,
            e.quantity ? QString::number(*e.quantity) : QString(),
            !e.amount ? QString()
            : shown   ? e.amount->toTwoDecimals()
                      : e.amount->toString(),
            e.party,
            e.operatorName,
            e.memo};
}

void writeCsv(const QVector<Event>& events, QIODevice* out)
{
    // The titles are fixed text and go straight to csvLine(); event cells pass through csvText()
    // one by one before they are joined, because afterwards the cell borders are gone.
    QByteArray text = csvLine(columnTitles());
    for (const Event& e : events) {
        QStringList line = cells(e, CellStyle::File);
        for (QString& cell : line)
            cell = csvText(cell);
        text += csvLine(line);
    }
    out->write(text);
}

int cardCommand(const QString& file, const QString& key, const QString& listid)
{
    return reportCommand(file, key, [&listid](Connection& conn, QIODevice* out) {
        const Transfers::Asset asset = Transfers::asset(&conn, listid);
        // Checked before anything is written, so an unknown number leaves the output without even
        // a title line.
        if (!asset.found) {
            printErr(QStringLiteral("没有编号为 %1 的资产").arg(listid));
            return 1;
        }
        // Uses the number as the lookup returned it, not as it was typed.
        writeCsv(events(&conn, asset.listid), out);
        return 0;
    });
}

} // namespace AssetCard
