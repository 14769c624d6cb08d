#pragma once

#include <QString>
#include <QtGlobal>

class Connection;

// Stocktakes: every asset in scope with the quantity expected on site, counted one scan at a time. Each
// scan is committed to the file before the call returns, so a crash loses none.
namespace Stocktake {

enum class Kind {
    Counted = 0,    // an asset in scope: one more found
    OutOfScope = 1, // an asset of the catalogue outside the scope
    Unknown = 2,    // no asset has that number
    AddedLater = 3, // an asset of the scope that came into it after the stocktake began
    Ignored = -1,   // an empty line or control characters: nothing stored
};

// Longer scans are no asset number: they are stored as unknown, cut to this length, without a look-up.
constexpr int MaxNumberLength = 64;

struct Scan {
    Kind kind = Kind::Ignored;
    QString number;  // as stored in the stocktake (the register's spelling when counted)
    QString caption; // the asset's name, when there is an asset
    qint64 item = 0; // stocktakeitem id when counted
    qint64 found = 0;
    qint64 expected = 0;

    // A scan of an asset found as often as expected already (at least once): most likely scanned twice.
    bool repeated() const { return kind == Kind::Counted && found > qMax<qint64>(expected, 1); }
};

// "盘点开始后新增": how a scan of an asset that came into the scope after the start is named.
QString addedLaterText();

// Records every asset below the scope (a class or subclass row; 0: the whole catalogue) with its quantity
// expected on site, its quantity on loan and the borrowers; returns the new stocktake's id.
qint64 create(Connection& conn, qint64 scope, const QString& scopeName, const QString& memo);
bool isClosed(Connection& conn, qint64 id);
// Counts one scanned text; throws DbError when the stocktake is closed.
Scan scan(Connection& conn, qint64 id, const QString& typed);
// Takes back the latest scan; false when there is none. Throws DbError when the stocktake is closed.
bool undoLast(Connection& conn, qint64 id, Scan* undone = nullptr);

struct Imported {
    int counted = 0;
    int outOfScope = 0;
    int addedLater = 0;
    int unknown = 0;
};
// Every line of a scanner's batch file (UTF-8, any line ends) as a scan, in one transaction. Throws
// FileError when the file cannot be read, DbError when the stocktake is closed.
Imported importFile(Connection& conn, qint64 id, const QString& path);
// No more scans from now on.
void close(Connection& conn, qint64 id);

// The report of a stocktake, one row per line: section, kind, listid, caption, expected, found, diff, onloan,
// borrowers; sections missing, surplus, on loan, out of scope, added after the start, unknown. One parameter:
// the stocktake's id.
QString reportSql();

} // namespace Stocktake
