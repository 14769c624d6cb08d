/*
 * Keeps the on-site formula in C++ and SQL; a change to one must reach the other.
 */
#include "data/stock.h"

qint64 onSite(qint64 bought, qint64 scrapped, qint64 out)
{
    return bought - scrapped - out;
}

const char* const OnSiteSql = "(coalesce(buynumber,0)-coalesce(badnumber,0)-coalesce(borrow,0))";

const char* const BelowSql = "(ID=?1 or PID=?1 or PID in (select ID from dictionary where PID=?1))";
