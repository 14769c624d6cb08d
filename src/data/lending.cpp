/*
 * Lends assets and takes them back, keeping each asset's count of lent items in step with the loan
 * records. Both directions run in one transaction: the row that decides is read through forUpdate
 * first, then checked, and the writes follow, with commit last. A loan stores the asset's listid,
 * not its ID, and a return finds the asset again by that listid.
 */
#include "data/lending.h"

#include "data/connection.h"
#include "data/counters.h"
#include "data/rowlock.h"
#include "data/stock.h"
#include "data/transaction.h"

namespace {
const QString AssetCounts =
    QStringLiteral("SELECT ID, listid, caption, buynumber, badnumber, borrow FROM dictionary WHERE ");

LockedAsset readLocked(Connection& conn, const QString& condition, const QVariant& key)
{
    LockedAsset a;
    eachRow(conn, conn.forUpdate(AssetCounts + condition), {key}, [&](const Statement& row) {
        // Rows after the first are passed over, so a listid that several assets share gives the
        // first one read.
        if (a.found)
            return;
        a.found = true;
        a.id = row.integer(0);
        a.listid = row.text(1);
        a.caption = row.text(2);
        a.bought = row.integer(3);
        a.scrapped = row.integer(4);
        a.out = row.integer(5);
    });
    return a;
}

// Writes an absolute count worked out from the values in a, so a must have been read in the same
// transaction; an older copy would overwrite another desk's change.
void setOut(Connection& conn, const LockedAsset& a, qint64 out)
{
    conn.execOnRow(QStringLiteral("UPDATE dictionary SET borrow = ? WHERE ID = ?"), {out, a.id},
                   QStringLiteral("dictionary"), a.id);
}

} // namespace

qint64 LockedAsset::stock() const
{
    return onSite(bought, scrapped, out);
}

LockedAsset lockAsset(Connection& conn, qint64 assetId)
{
    return readLocked(conn, QStringLiteral("ID = ?"), assetId);
}

LoanOutcome lendAsset(Connection& conn, const LoanRequest& r)
{
    LoanOutcome outcome;
    Transaction unit(conn);
    const LockedAsset a = lockAsset(conn, r.assetId);
    if (!a.found || r.quantity > a.stock()) {
        outcome.stock = a.found ? a.stock() : 0;
        return outcome;
    }
    // Locked too, so that a desk deleting the borrower waits for this loan and then sees it.
    if (r.borrowerId != 0 &&
        !lockRow(conn, QStringLiteral("SELECT id FROM employee WHERE id = ?"), r.borrowerId)) {
        outcome.borrowerGone = true;
        return outcome;
    }
    // Taken only after both refusals, so a refused loan reaches neither the counter nor any write.
    const qint64 number = takeLoanNumber(conn);
    setOut(conn, a, a.out + r.quantity);
    // The due date fills returndate as well as duedate; a return with details later replaces
    // returndate with its own date.
    conn.exec(
        QStringLiteral("INSERT INTO isborrow (id, aid, borrowname, borcaption, borrowdate, returndate, "
                       "duedate, borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, eid1, "
                       "borrowstatus) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {number, a.listid, r.borrower, a.caption, r.date, r.due, r.due, r.quantity, r.purpose, r.approver,
         r.reviewer, r.memo, r.borrowerId, r.proxyId, r.status});
    unit.commit();
    outcome.number = number;
    return outcome;
}

bool returnLent(Connection& conn, const ReturnRequest& r)
{
    Transaction unit(conn);
    QString aid;
    qint64 quantity = 0;
    bool out = false;
    eachRow(conn,
            conn.forUpdate(
                QStringLiteral("SELECT aid, borrownumber, borrowstatus FROM isborrow WHERE rowid = ?")),
            {r.loanRow}, [&](const Statement& row) {
                // A missing record leaves out false, and so does any status other than 1. A second
                // return of the same loan therefore stops here and cannot take its quantity off
                // twice.
                aid = row.text(0);
                quantity = row.integer(1);
                out = row.integer(2) == 1;
            });
    if (!out)
        return false;
    const auto closeRecord = [&] {
        if (r.withDetails)
            conn.execOnRow(
                QStringLiteral(
                    "UPDATE isborrow SET borrowstatus = 0, memo = ?, returndate = ? WHERE rowid = ?"),
                {r.memo, r.date, r.loanRow}, QStringLiteral("isborrow"), r.loanRow);
        else
            conn.execOnRow(QStringLiteral("UPDATE isborrow SET borrowstatus = 0 WHERE rowid = ?"),
                           {r.loanRow}, QStringLiteral("isborrow"), r.loanRow);
    };
    const auto takeOffAsset = [&] {
        // A renumbered or deleted asset: the record is still returned, no asset row is touched.
        const LockedAsset a = readLocked(conn, QStringLiteral("listid = ?"), aid);
        // With 5 out and a loan of 2, the asset is left with 3 out.
        if (a.found)
            setOut(conn, a, a.out - quantity);
    };
    if (r.recordFirst) {
        closeRecord();
        takeOffAsset();
    } else {
        takeOffAsset();
        closeRecord();
    }
    unit.commit();
    return true;
}
