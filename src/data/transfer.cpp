/*
 * Moves an asset between departments, places and custodians and tells where it stands. transfer()
 * loads the present holding through asset(), lays the requested changes over a copy of it, and
 * either refuses or writes both an istransfer row with the two sides and the new values in
 * dictionary. The names stored in istransfer outlive the department rows: asset() falls back on
 * them, and query() filters by them. query() itself touches no database; it returns SQL with its
 * parameters in placeholder order.
 */
#include "data/transfer.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/oplog.h"
#include "data/text.h"
#include "data/transaction.h"

namespace Transfers {

// A missing row and a row with an empty name both come back empty: transfer() refuses on that,
// asset() turns to the transfer records.
QString departmentName(Connection* conn, qint64 branch)
{
    Dataset bra(conn);
    bra.open(QStringLiteral("select name from bra where branch = ?"), {branch});
    return bra.isEmpty() ? QString() : bra.text(QStringLiteral("name"));
}

Asset asset(Connection* conn, const QString& listid)
{
    Dataset row(conn);
    row.open(QStringLiteral("select listid, caption, buydate, buynumber, badnumber, room, usebranch, place, "
                            "keeper, keeperid from dictionary where listid = ? and listid > ''"),
             {listid});
    Asset a;
    if (row.isEmpty())
        return a;
    a.found = true;
    a.listid = row.text(QStringLiteral("listid"));
    a.caption = row.text(QStringLiteral("caption"));
    a.bought = row.date(QStringLiteral("buydate"));
    const qint64 bought = row.integer(QStringLiteral("buynumber"));
    // Bought 5 and scrapped 5 is scrapped, 5 and 4 is not. Without the first test, 0 bought and 0
    // scrapped would count as scrapped.
    a.scrapped = bought > 0 && row.integer(QStringLiteral("badnumber")) >= bought;
    a.room = row.text(QStringLiteral("room"));
    Holding& h = a.holding;
    h.place = row.text(QStringLiteral("place"));
    h.keeper = row.text(QStringLiteral("keeper"));
    // NULL stays an invalid QVariant, distinct from number 0 and equal to what transfer() sets for
    // a custodian without a number.
    if (!row.isNull(QStringLiteral("keeperid")))
        h.keeperId = row.integer(QStringLiteral("keeperid"));
    if (row.isNull(QStringLiteral("usebranch"))) {
        h.branchName = trimmed(a.room);
        return a;
    }
    h.branch = row.integer(QStringLiteral("usebranch"));
    h.branchName = departmentName(conn, h.branch.toLongLong());
    // The department's row is gone: take the name from the latest transfer into that number, the
    // higher id deciding within one day. With no such transfer the name stays empty.
    if (h.branchName.isEmpty()) {
        Dataset last(conn);
        last.open(QStringLiteral("select tobranchname from istransfer where listid = ? and tobranch = ? "
                                 "order by transdate desc, id desc limit 1"),
                  {a.listid, h.branch});
        if (!last.isEmpty())
            h.branchName = last.text(QStringLiteral("tobranchname"));
    }
    return a;
}

Outcome transfer(Connection* conn, const Request& request, const QDate& today)
{
    const Operation operation(QStringLiteral("资产调拨"));
    const Asset a = asset(conn, request.listid);
    if (!a.found)
        return {Result::NoSuchAsset};
    if (a.scrapped)
        return {Result::Scrapped};
    const Holding& from = a.holding;
    Holding to = from;
    if (request.toBranch) {
        to.branch = *request.toBranch;
        to.branchName = departmentName(conn, *request.toBranch);
        if (to.branchName.isEmpty())
            return {Result::NoDepartment};
    }
    if (request.toPlace)
        to.place = trimmed(*request.toPlace);
    if (request.toKeeper) {
        to.keeper = trimmed(*request.toKeeper);
        // A new custodian without a number clears the old one, so the previous person's number
        // never stays beside the new name.
        to.keeperId = request.toKeeperId.isNull() ? QVariant() : QVariant(request.toKeeperId.toLongLong());
    }
    // A department given by number changes the asset even when its room text spelt the same name.
    const bool sameBranch = from.branch == to.branch;
    // The number counts too: another custodian of the same name is a change.
    const bool sameKeeper = from.keeper == to.keeper && from.keeperId == to.keeperId;
    if (sameBranch && from.place == to.place && sameKeeper)
        return {Result::Unchanged};
    // Both limits are inclusive: today and the purchase day itself pass. Without a valid purchase
    // date there is no lower limit.
    if (request.date > today)
        return {Result::AfterToday};
    if (a.bought.isValid() && request.date < a.bought)
        return {Result::BeforePurchase};

    // An exception from either statement skips commit(), and the destructor then undoes both.
    Transaction unit(*conn);
    conn->exec(
        QStringLiteral("insert into istransfer (listid, caption, transdate, frombranch, frombranchname, "
                       "tobranch, tobranchname, fromplace, toplace, fromkeeper, fromkeeperid, tokeeper, "
                       "tokeeperid, reason, approver, approverid, operator) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {a.listid, a.caption, dateToText(request.date), from.branch, from.branchName, to.branch,
         to.branchName, from.place, to.place, from.keeper, from.keeperId, to.keeper, to.keeperId,
         trimmed(request.reason), trimmed(request.approver), request.approverId, request.operatorName});
    // Read before any further insert on this connection could replace it.
    const qint64 id = conn->lastInsertRowId();
    // All four columns are written; those not asked for get their old values back, since the new
    // holding began as a copy.
    conn->exec(QStringLiteral("update dictionary set usebranch = ?, place = ?, keeper = ?, keeperid = ? "
                              "where listid = ? and listid > ''"),
               {to.branch, to.place, to.keeper, to.keeperId, a.listid});
    unit.commit();
    return {Result::Done, id};
}

qint64 unmatchedRooms(Connection* conn)
{
    // Trimmed as the program trims (codes 0 to 32), which the engine's trim() does not do.
    Dataset rooms(conn);
    rooms.open(
        QStringLiteral("select room from dictionary where listid > '' and usebranch is null and room > ''"));
    qint64 count = 0;
    // A room of two spaces passes the SQL filter but trims to nothing and adds 0.
    for (rooms.first(); !rooms.eof(); rooms.next())
        count += !trimmed(rooms.text(QStringLiteral("room"))).isEmpty();
    return count;
}

Query query(const Criteria& c)
{
    // The constant condition lets each filter below start with "and", whichever come first.
    Query q{QStringLiteral("select id, transdate, listid, caption, frombranchname, fromplace, fromkeeper, "
                           "tobranchname, toplace, tokeeper, reason, approver, operator from istransfer "
                           "where 1=1"),
            {}};
    if (c.from.isValid()) {
        q.sql += QStringLiteral(" and transdate >= ?");
        q.params << dateToText(c.from);
    }
    if (c.to.isValid()) {
        q.sql += QStringLiteral(" and transdate <= ?");
        q.params << dateToText(c.to);
    }
    const QString department = trimmed(c.department);
    if (!department.isEmpty()) {
        q.sql += QStringLiteral(" and (frombranchname = ? or tobranchname = ?)");
        // Bound twice, once for each placeholder.
        q.params << department << department;
    }
    const QString asset = trimmed(c.asset);
    if (!asset.isEmpty()) {
        q.sql += QStringLiteral(" and (listid like ? or caption like ?)");
        const QString pattern = u'%' + asset + u'%';
        q.params << pattern << pattern;
    }
    // The id settles the order within a day, as in asset()'s search for the last transfer.
    q.sql += QStringLiteral(" order by transdate, id");
    return q;
}

} // namespace Transfers
