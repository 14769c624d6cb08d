#pragma once

#include <QDate>
#include <QString>

class Connection;

// Lending, requisition and returns as one transaction each, safe with several desks on one database: the
// asset's counts and the loan's status are read under the row's lock (Connection::forUpdate) in the same
// transaction as the write, so that two desks never both take the last unit or both return one loan. The
// caller names the operation for the log.

// An asset's counts as stored, read under its row's lock inside the caller's transaction.
struct LockedAsset {
    bool found = false;
    qint64 id = 0;
    QString listid;
    QString caption;
    qint64 bought = 0;
    qint64 scrapped = 0;
    qint64 out = 0;
    qint64 stock() const;
};
LockedAsset lockAsset(Connection& conn, qint64 assetId);

struct LoanRequest {
    qint64 assetId = 0; // dictionary.ID
    qint64 quantity = 0;
    int status = 1; // borrowstatus: 1 lent, 2 requisitioned
    QString borrower;
    qint64 borrowerId = 0; // employee.id
    qint64 proxyId = 0;
    QDate date;
    QDate due;
    QString purpose;
    QString approver;
    QString reviewer;
    QString memo;
};

struct LoanOutcome {
    qint64 number = 0;         // the loan number; 0 when refused, with nothing written
    qint64 stock = 0;          // the asset's stock as it stood when refused (0 for a deleted asset)
    bool borrowerGone = false; // refused because the borrower was deleted meanwhile
};

// Takes a loan number, adds the quantity to the asset's out-count and appends the loan record, when at
// least the quantity is on site and the borrower (if one is named) is still in the register.
LoanOutcome lendAsset(Connection& conn, const LoanRequest& request);

struct ReturnRequest {
    qint64 loanRow = 0;       // isborrow's rowid
    bool recordFirst = false; // the record closed before the asset's count is taken down (else after)
    bool withDetails = false; // the return date and the memo written with it
    QDate date;
    QString memo;
};
// Closes the loan and takes its quantity off its asset's out-count (none for an asset renumbered or
// deleted meanwhile); false when the loan is no longer out, with nothing written.
bool returnLent(Connection& conn, const ReturnRequest& request);
