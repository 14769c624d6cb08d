#include "data/overdueloans.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/oplog.h"

#include <QIODevice>

namespace Overdue {
namespace {
// A departed borrower shows the personnel tree's "离职员工"; a borrower no longer on file, nothing.
// Days overdue count from the due date; a loan not yet due is 0 days overdue, one without a due date
// (written before due dates were kept) has none.
const QString Head = QStringLiteral(
    "select b.id, b.aid, b.borcaption, b.borrowname, "
    "case when e.id is null then '' when e.status = 0 then '离职员工' else coalesce(d.name, '') end as dept, "
    "b.borrowdate, b.duedate, "
    "case when b.duedate > '' then max(0, cast(julianday(?) - julianday(b.duedate) as integer)) end as days, "
    "b.borrownumber, b.AuthorizeMan1, b.eid "
    "from isborrow b left join employee e on e.id = b.eid left join bra d on d.branch = e.branch "
    "where b.borrowstatus = 1");
// Loans without a due date last.
const QString Order = QStringLiteral(" order by b.duedate > '' desc, b.duedate, b.id");
// Both bounds on the index's column: an empty due date is never in a range.
const QString DueUpTo = QStringLiteral(" and b.duedate > '' and b.duedate <= ?");
const QString DueFrom = QStringLiteral(" and b.duedate >= ?");
} // namespace

const QVector<Column>& columns()
{
    static const QVector<Column> list = {
        {"id", "单号"},
        {"aid", "资产编号"},
        {"borcaption", "资产名称"},
        {"borrowname", "借用人"},
        {"dept", "部门"},
        {"borrowdate", "借用日期"},
        {"duedate", "拟还日期"},
        {"days", "逾期天数"},
        {"borrownumber", "借用数量"},
        {"AuthorizeMan1", "借用批复人"},
    };
    return list;
}

Query listQuery(Choice choice, const QDate& today, int days)
{
    Query q{Head, {dateToText(today)}};
    switch (choice) {
    case Choice::Overdue:
        q.sql += DueUpTo;
        q.params << dateToText(today.addDays(-1));
        break;
    case Choice::DueSoon:
        q.sql += DueUpTo + DueFrom;
        q.params << dateToText(today.addDays(days)) << dateToText(today);
        break;
    case Choice::AllOut:
        break;
    }
    q.sql += Order;
    return q;
}

Query reportQuery(const QDate& today, std::optional<int> within)
{
    Query q{Head + DueUpTo + Order, {dateToText(today), dateToText(today.addDays(within ? *within : -1))}};
    return q;
}

void writeCsv(Connection* conn, const QDate& today, std::optional<int> within, QIODevice* out)
{
    writeQueryCsv(*conn, reportQuery(today, within), columns(), out);
}

int overdueCommand(const QString& file, const QString& key, std::optional<int> within)
{
    return reportCommand(file, key, [within](Connection& conn, QIODevice* out) {
        writeCsv(&conn, QDate::currentDate(), within, out);
        return 0;
    });
}

Extension extend(Connection* conn, qint64 id, const QDate& due)
{
    const Operation operation(QStringLiteral("借用延期"));
    Dataset loan(conn);
    loan.open(QStringLiteral("select borrowstatus, borrowdate from isborrow where id = ?"), {id});
    if (loan.isEmpty() || loan.integer(QStringLiteral("borrowstatus")) != 1)
        return Extension::NotOnLoan;
    const QDate lent = loan.date(QStringLiteral("borrowdate"));
    if (lent.isValid() && due < lent)
        return Extension::BeforeLending;
    conn->exec(QStringLiteral("update isborrow set duedate = ? where id = ? and borrowstatus = 1"),
               {dateToText(due), id});
    return Extension::Extended;
}
} // namespace Overdue
