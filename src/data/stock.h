#pragma once

#include <QtGlobal>

// The quantity of an asset expected on site: bought less scrapped less out (lent or requisitioned).
qint64 onSite(qint64 bought, qint64 scrapped, qint64 out);
// The same as an expression over a dictionary row.
extern const char* const OnSiteSql;
// The rows of dictionary at and below the row numbered by the statement's first parameter (?1): the row,
// its children and their children.
extern const char* const BelowSql;
