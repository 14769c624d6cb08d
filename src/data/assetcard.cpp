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
#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace AssetCard {
namespace {
// The kinds in the order in which one day's events are listed.
const QStringList Kinds = {QStringLiteral("购买"), QStringLiteral("维修"), QStringLiteral("报废"),
                           QStringLiteral("借出"), QStringLiteral("归还"), QStringLiteral("领用"),
                           QStringLiteral("调拨"), QStringLiteral("盘点")};

QString textAt(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// A stored day; none for an empty or broken one (the card still lists the event).
QDate dayAt(const QString& text)
{
    return QDate::fromString(text, Qt::ISODate);
}

bool isNullAt(sqlite3_stmt* stmt, int column)
{
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

// Steps a statement, one call per row; rows in the statement's order.
void eachRow(Connection* conn, const QString& sql, const QVariantList& params,
             const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* stmt = conn->prepare(sql);
    conn->bind(stmt, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        conn->fail(sql);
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
    eachRow(conn, QStringLiteral("select buyman from dictionary where listid = ? and listid > ''"), {listid},
            [&](sqlite3_stmt* s) { supplier = textAt(s, 0); });

    // Purchase, repair and scrap: date, quantity, amount, memo.
    const struct {
        const char* table;
        int kind;
    } movements[] = {{"isbuy", 0}, {"ismaintain", 1}, {"isbad", 2}};
    for (const auto& m : movements)
        eachRow(conn,
                QStringLiteral("select buydate, buynumber, buymoney, memo from %1 where DID = ? order by ID")
                    .arg(QLatin1String(m.table)),
                {listid}, [&](sqlite3_stmt* s) {
                    Event e{dayAt(textAt(s, 0)),
                            Kinds.at(m.kind),
                            sqlite3_column_int64(s, 1),
                            Money::fromUnits(sqlite3_column_int64(s, 2)),
                            QString(),
                            QString(),
                            textAt(s, 3)};
                    if (m.kind == 0)
                        e.party = supplier;
                    out << e;
                });

    // Loans: the lending of every loan, the return of those returned; requisitions.
    eachRow(
        conn,
        QStringLiteral("select borrowstatus, borrowdate, returndate, borrownumber, borrowname, borrowuse, "
                       "AuthorizeMan1, AuthorizeMan2, id from isborrow where aid = ? order by id"),
        {listid}, [&](sqlite3_stmt* s) {
            const int status = sqlite3_column_int(s, 0);
            const qint64 number = sqlite3_column_int64(s, 3);
            const QString borrower = textAt(s, 4);
            const QString loan = QStringLiteral("单号 %1").arg(sqlite3_column_int64(s, 8));
            const QString approved = textAt(s, 6);
            const QString use = textAt(s, 5);
            QStringList memo{loan};
            if (!use.isEmpty())
                memo << QStringLiteral("用途：%1").arg(use);
            if (!approved.isEmpty())
                memo << QStringLiteral("批复人：%1").arg(approved);
            out << Event{dayAt(textAt(s, 1)), Kinds.at(status == 2 ? 5 : 3),  number, std::nullopt, borrower,
                         QString(),           memo.join(QStringLiteral("，"))};
            if (status == 0) {
                QStringList back{loan};
                if (!isNullAt(s, 7) && !textAt(s, 7).isEmpty())
                    back << QStringLiteral("审核人：%1").arg(textAt(s, 7));
                out << Event{dayAt(textAt(s, 2)),
                             Kinds.at(4),
                             number,
                             std::nullopt,
                             borrower,
                             QString(),
                             back.join(QStringLiteral("，"))};
            }
        });

    eachRow(conn,
            QStringLiteral("select transdate, frombranchname, tobranchname, fromplace, toplace, fromkeeper, "
                           "tokeeper, reason, operator, id from istransfer where listid = ? order by id"),
            {listid}, [&](sqlite3_stmt* s) {
                QStringList memo{QStringLiteral("单号 %1").arg(sqlite3_column_int64(s, 9))};
                for (const QString& c : {change(QStringLiteral("地点"), textAt(s, 3), textAt(s, 4)),
                                         change(QStringLiteral("保管人"), textAt(s, 5), textAt(s, 6))})
                    if (!c.isEmpty())
                        memo << c;
                if (!textAt(s, 7).isEmpty())
                    memo << QStringLiteral("原因：%1").arg(textAt(s, 7));
                out << Event{dayAt(textAt(s, 0)),
                             Kinds.at(6),
                             std::nullopt,
                             std::nullopt,
                             QStringLiteral("%1 → %2").arg(textAt(s, 1), textAt(s, 2)),
                             textAt(s, 8),
                             memo.join(QStringLiteral("，")),
                             sqlite3_column_int64(s, 9)};
            });

    // Closed stocktakes: found on site, or missing.
    eachRow(conn,
            QStringLiteral("select substr(t.closed, 1, 10), i.found, i.expected, t.id from stocktakeitem i "
                           "join stocktake t on t.id = i.stocktake where i.listid = ? and t.closed > '' "
                           "order by t.id"),
            {listid}, [&](sqlite3_stmt* s) {
                const qint64 found = sqlite3_column_int64(s, 1);
                const qint64 expected = sqlite3_column_int64(s, 2);
                const QString verdict = found == 0
                                            ? QStringLiteral("缺失")
                                            : QStringLiteral("找到 %1（应有 %2）").arg(found).arg(expected);
                out << Event{dayAt(textAt(s, 0)),
                             Kinds.at(7),
                             found,
                             std::nullopt,
                             QString(),
                             QString(),
                             QStringLiteral("盘点 %1，%2").arg(sqlite3_column_int64(s, 3)).arg(verdict)};
            });

    // Each source is in writing order already; a stable sort keeps it within a day and kind.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return Kinds.indexOf(a.kind) < Kinds.indexOf(b.kind);
    });
    return out;
}

QVector<Term> depreciationTerms(Connection* conn, const QString& listid)
{
    qint64 id = 0;
    eachRow(conn, QStringLiteral("select ID from dictionary where listid = ? and listid > ''"), {listid},
            [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
    // Fixed assets only: a consumable has no terms.
    const std::optional<Depreciation::Asset> asset = Depreciation::assetOf(*conn, id);
    if (!asset)
        return {};
    const Depreciation::Terms& t = asset->terms;
    QVector<Term> terms{{QStringLiteral("折旧方法"), Depreciation::methodName(t.method)}};
    if (t.method == Depreciation::Method::None)
        return terms;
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
        if (!asset.found) {
            printErr(QStringLiteral("没有编号为 %1 的资产").arg(listid));
            return 1;
        }
        writeCsv(events(&conn, asset.listid), out);
        return 0;
    });
}

} // namespace AssetCard
