/*
 * Keeps stocktakes in the database: a snapshot of expected quantities, the scans counted against
 * it and a query that reports the differences. create copies the assets in scope into
 * stocktakeitem, so later changes to the dictionary don't alter what was expected. scan and
 * importFile both pass their text through count, which raises the item's found and logs the scan
 * in stocktakescan; undoLast takes both back. An item's count and its scan row change in one
 * transaction, which keeps them in step. Once close has set the closed time, scan, importFile,
 * undoLast and close itself throw.
 */
#include "data/stocktake.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/oplog.h"
#include "data/stock.h"
#include "data/text.h"
#include "data/transaction.h"

#include <QDateTime>
#include <QFile>

namespace Stocktake {
namespace {
// Local time as text, in a form whose alphabetical order is also its time order.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Throws for a closed stocktake and, through isClosed, for an id that has no stocktake.
void requireOpen(Connection& conn, qint64 id)
{
    if (isClosed(conn, id))
        throw DbError(QStringLiteral("盘点已完成，不能再扫描！"));
}

// The text of a scan as it is looked up; empty when the scan is to be ignored.
QString scanned(const QString& typed)
{
    // A control character left after trimming, such as a tab between two numbers, discards the
    // whole scan; it isn't cut out, since that would join the parts into another number.
    const QString text = trimmed(typed);
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return QString();
    return text;
}

// Item 0 means no item was matched and is stored as null, so undoLast has no count to lower for
// such a scan.
void store(Connection& conn, qint64 id, const Scan& s)
{
    conn.exec(QStringLiteral("insert into stocktakescan (stocktake, scanned, kind, item, caption, at) "
                             "values (?, ?, ?, ?, ?, ?)"),
              {id, s.number, int(s.kind), s.item ? QVariant(s.item) : QVariant(), s.caption, now()});
}

// Looks the text up and stores the scan; the caller holds the transaction.
Scan count(Connection& conn, qint64 id, const QString& text)
{
    Scan s;
    s.number = text;
    s.kind = Kind::Unknown;
    // Overlong text is not looked up: its beginning is logged as Unknown, so the report groups
    // overlong scans that share that beginning.
    if (text.size() > MaxNumberLength) {
        s.number = text.left(MaxNumberLength);
    } else {
        Dataset item(&conn);
        item.open(QStringLiteral("select id, listid, caption, found, expected from stocktakeitem "
                                 "where stocktake=? and listid=?"),
                  {id, text});
        if (!item.isEmpty()) {
            s.kind = Kind::Counted;
            s.item = item.integer(QStringLiteral("id"));
            s.number = item.text(QStringLiteral("listid"));
            s.caption = item.text(QStringLiteral("caption"));
            // The row was read before the update below, hence the + 1: with 2 found so far, this
            // scan returns 3.
            s.found = item.integer(QStringLiteral("found")) + 1;
            s.expected = item.integer(QStringLiteral("expected"));
            conn.exec(QStringLiteral("update stocktakeitem set found=found+1 where id=?"), {s.item});
        } else {
            // In the scope now but not when the stocktake began: added or moved into it since.
            Dataset take(&conn);
            // The snapshot has no such number, so the live dictionary decides between AddedLater,
            // OutOfScope and, without a row there, Unknown. None of these changes a found count.
            take.open(QStringLiteral("select scope from stocktake where id=?"), {id});
            Dataset asset(&conn);
            // BelowSql refers to ?1, so the scope must stay the first parameter. Scope 0 covers
            // the whole dictionary. If several rows share the number, the one with the lowest ID
            // decides.
            asset.open(QStringLiteral("select listid, caption, (?1=0 or %1) as inscope from dictionary "
                                      "where listid=?2 order by ID limit 1")
                           .arg(QLatin1String(BelowSql)),
                       {take.integer(QStringLiteral("scope")), text});
            if (!asset.isEmpty()) {
                s.kind = asset.integer(QStringLiteral("inscope")) ? Kind::AddedLater : Kind::OutOfScope;
                s.number = asset.text(QStringLiteral("listid"));
                s.caption = asset.text(QStringLiteral("caption"));
            }
        }
    }
    store(conn, id, s);
    return s;
}
} // namespace

QString addedLaterText()
{
    return QStringLiteral("盘点开始后新增");
}

qint64 create(Connection& conn, qint64 scope, const QString& scopeName, const QString& memo)
{
    const Operation operation(QStringLiteral("新建盘点"));
    Transaction unit(conn);
    conn.exec(QStringLiteral("insert into stocktake (created, scope, scopename, memo) values (?, ?, ?, ?)"),
              {now(), scope, scopeName, memo});
    // Must be read before the items are inserted, as that insert changes the last row id.
    const qint64 id = conn.lastInsertRowId();
    // Loans still out, summed per asset with their borrowers; requisitions are not on loan.
    QString sql =
        QStringLiteral(
            "insert or ignore into stocktakeitem (stocktake, listid, caption, expected, onloan, borrowers) "
            "select %1, listid, caption, %2, coalesce(l.quantity, 0), l.names from dictionary "
            "left join (select aid, sum(borrownumber) as quantity, "
            "group_concat(borrowname || '(' || borrownumber || ')', '、') as names "
            "from isborrow where borrowstatus=1 group by aid) as l on l.aid=dictionary.listid "
            "where listid is not null ")
            .arg(id)
            .arg(QLatin1String(OnSiteSql));
    // Without a scope nothing is bound. With one, it is the statement's only parameter and so the
    // ?1 of BelowSql; the stocktake's id is written into the text to leave that number free.
    if (scope != 0)
        sql += QStringLiteral("and %1 ").arg(QLatin1String(BelowSql));
    // Items get their ids in dictionary order, which reportSql follows by sorting on them.
    sql += QStringLiteral("order by ID");
    conn.exec(sql, scope != 0 ? QVariantList{scope} : QVariantList{});
    unit.commit();
    return id;
}

bool isClosed(Connection& conn, qint64 id)
{
    Dataset take(&conn);
    take.open(QStringLiteral("select closed from stocktake where id=?"), {id});
    if (take.isEmpty())
        throw DbError(QStringLiteral("盘点 %1 不存在").arg(id));
    return !take.isNull(QStringLiteral("closed"));
}

Scan scan(Connection& conn, qint64 id, const QString& typed)
{
    const Operation operation(QStringLiteral("盘点扫描"));
    requireOpen(conn, id);
    const QString text = scanned(typed);
    if (text.isEmpty())
        return Scan();
    Transaction unit(conn);
    const Scan s = count(conn, id, text);
    unit.commit();
    return s;
}

// Returns false and leaves undone untouched when there is no scan. Otherwise undone gets the
// stored kind, number, caption and item, but not found or expected.
bool undoLast(Connection& conn, qint64 id, Scan* undone)
{
    const Operation operation(QStringLiteral("撤销盘点扫描"));
    requireOpen(conn, id);
    Dataset last(&conn);
    last.open(QStringLiteral("select id, scanned, kind, item, caption from stocktakescan where stocktake=? "
                             "order by id desc limit 1"),
              {id});
    if (last.isEmpty())
        return false;
    Scan s;
    s.kind = Kind(last.integer(QStringLiteral("kind")));
    s.number = last.text(QStringLiteral("scanned"));
    s.caption = last.text(QStringLiteral("caption"));
    s.item = last.integer(QStringLiteral("item"));
    Transaction unit(conn);
    conn.exec(QStringLiteral("delete from stocktakescan where id=?"), {last.integer(QStringLiteral("id"))});
    if (s.item)
        conn.exec(QStringLiteral("update stocktakeitem set found=found-1 where id=?"), {s.item});
    unit.commit();
    if (undone)
        *undone = s;
    return true;
}

Imported importFile(Connection& conn, qint64 id, const QString& path)
{
    const Operation operation(QStringLiteral("导入盘点扫描"));
    requireOpen(conn, id);
    const QByteArray bytes = readUserFile(path, ImportFileLimit, QStringLiteral("扫描文件"));
    Imported result;
    // One transaction spans the file and is committed only after the last line, so a failure
    // midway doesn't leave half the file counted. A number on three lines counts three times.
    Transaction unit(conn);
    for (const QByteArray& line : bytes.split('\n')) {
        const QString text = scanned(QString::fromUtf8(line));
        if (text.isEmpty())
            continue;
        switch (count(conn, id, text).kind) {
        case Kind::Counted:
            ++result.counted;
            break;
        case Kind::OutOfScope:
            ++result.outOfScope;
            break;
        case Kind::AddedLater:
            ++result.addedLater;
            break;
        default:
            ++result.unknown;
            break;
        }
    }
    unit.commit();
    return result;
}

void close(Connection& conn, qint64 id)
{
    const Operation operation(QStringLiteral("结束盘点"));
    requireOpen(conn, id);
    // requireOpen has refused a second close, so the first closing time is kept.
    conn.exec(QStringLiteral("update stocktake set closed=? where id=?"), {now(), id});
}

// Only builds the text; the caller binds the stocktake's id as ?1. An item with 5 expected, 3
// found and 2 on loan is listed twice: in section 1 with diff -2 and in section 3. One with equal
// counts and no loans is left out.
QString reportSql()
{
    const QString items =
        QStringLiteral("select %1 as section, '%2' as kind, listid, caption, expected, found, "
                       "found-expected as diff, onloan, borrowers, id as seq from stocktakeitem "
                       "where stocktake=?1 and %3 ");
    // The number and name of a group of scans are those of its first scan, read from that scan's row.
    const QString scans =
        QStringLiteral("select %1 as section, '%2' as kind, f.scanned as listid, f.caption, "
                       "null as expected, g.found, null as diff, null as onloan, null as borrowers, g.seq "
                       "from (select count(*) as found, min(id) as seq from stocktakescan where stocktake=?1 "
                       "and kind=%3 group by scanned) g join stocktakescan f on f.id = g.seq ");
    // seq is an item id in sections 1 to 3 and a scan id in 4 to 6; sorting by section first keeps
    // the two from mixing.
    return items.arg(1).arg(QStringLiteral("盘亏"), QStringLiteral("found<expected")) +
           QStringLiteral("union all ") +
           items.arg(2).arg(QStringLiteral("盘盈"), QStringLiteral("found>expected")) +
           QStringLiteral("union all ") +
           items.arg(3).arg(QStringLiteral("借出"), QStringLiteral("onloan>0")) +
           QStringLiteral("union all ") +
           scans.arg(4).arg(QStringLiteral("范围外")).arg(int(Kind::OutOfScope)) +
           QStringLiteral("union all ") + scans.arg(5).arg(addedLaterText()).arg(int(Kind::AddedLater)) +
           QStringLiteral("union all ") +
           scans.arg(6).arg(QStringLiteral("未知编号")).arg(int(Kind::Unknown)) +
           QStringLiteral("order by section, seq");
}

} // namespace Stocktake
