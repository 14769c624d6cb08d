#pragma once

#include <QtGlobal>

class Connection;

// Every number the program hands out from a counter column is taken here, inside the caller's writing
// transaction: the counter's row is advanced first, which locks it to the transaction's end on either
// engine, then read back. Two desks never get the same number, and a transaction rolled back takes none.
// Each throws DbError outside a transaction.

// endid.borrownum holds the last loan number handed out: the new one.
qint64 takeLoanNumber(Connection& conn);
// endid.employee holds the last employee number: the first of `count` new ones.
qint64 takeEmployeeNumbers(Connection& conn, qint64 count = 1);
// endid.branch holds the next department number: the one taken.
qint64 takeDepartmentNumber(Connection& conn);
// A subclass's lastid holds the last serial of its asset numbers: the first of `count` new ones.
qint64 takeAssetSerials(Connection& conn, qint64 subclassId, qint64 count = 1);
