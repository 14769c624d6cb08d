#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

class Connection;

// Transfers of an asset between departments, places and custodians (istransfer), and where an asset
// stands now (dictionary.usebranch, place, keeper, keeperid).
namespace Transfers {

// Where an asset stands: its department (number, null when it has none, and the name it is known by),
// its place and its custodian.
struct Holding {
    QVariant branch;
    QString branchName;
    QString place;
    QString keeper;
    QVariant keeperId;
};

struct Asset {
    bool found = false;
    QString listid; // as stored
    QString caption;
    QDate bought;
    bool scrapped = false; // its scrap registered for all its units
    QString room;          // the older free text "存放部门"
    Holding holding;
};
// The asset with this number (without regard to case). A department deleted since it was set is known by
// the name the last transfer gave it; an asset without a department by its room text.
Asset asset(Connection* conn, const QString& listid);

// A department's name by number; empty when there is none.
QString departmentName(Connection* conn, qint64 branch);

// What the operator asked for: each of the three is left as it is where not given.
struct Request {
    QString listid;
    std::optional<qint64> toBranch;
    std::optional<QString> toPlace;
    std::optional<QString> toKeeper; // with toKeeperId
    QVariant toKeeperId;
    QDate date;
    QString reason;
    QString approver;
    QVariant approverId;
    QString operatorName;
};

enum class Result {
    Done,
    NoSuchAsset,
    Scrapped,       // "该资产已经报废，不能调拨！"
    Unchanged,      // "调入与调出相同，无需调拨。"
    NoDepartment,   // the department was deleted meanwhile
    AfterToday,     // the date lies after today
    BeforePurchase, // the date lies before the purchase date
};

struct Outcome {
    Result result = Result::Done;
    qint64 id = 0; // the transfer record (its 单号) when done
};

// Checks the request and writes the transfer record and the asset's new values in one Transaction;
// writes nothing when refused. Throws DbError.
Outcome transfer(Connection* conn, const Request& request, const QDate& today);

// Assets whose room text names no department and that have none yet ("未对应部门的存放部门").
qint64 unmatchedRooms(Connection* conn);

// The transfer query: a date range (both days included), a department as it was named on either side,
// and a text found in the asset number or name; empty criteria do not filter.
struct Criteria {
    QDate from;
    QDate to;
    QString department;
    QString asset;
};
struct Query {
    QString sql;
    QVariantList params;
};
Query query(const Criteria& criteria);

} // namespace Transfers
