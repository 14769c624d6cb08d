// One desk of an office, as a process of its own on a shared database, for the tests of several desks at
// once: it runs the program's own data layer, without a window.
//
//   deskdriver DATABASE MODE START_MS [SEED COUNT]      (the key, or a server's password, on standard input)
//
// DATABASE is a file, or a server's URI (postgresql://...). Every desk waits until the clock reaches
// START_MS (milliseconds since the epoch), so that the desks begin together. Modes:
//   last ASSET_ID     reads the asset and lends one unit of it a moment later, in one transaction: prints
//                     "lent NUMBER" or "refused STOCK"
//   numbers           COUNT times takes a department, an employee and an asset serial of the subclass with
//                     the lowest ID, with their rows, and rolls every third time back; prints the numbers
//                     committed ("department N", "employee N", "serial N")
//   mixed             COUNT random lendings, requisitions and returns on the assets in the database; prints
//                     "lent N" for each loan and requisition taken, "returned ROWID" for each return
// Ends with status 0, or 1 and the error on standard error.

#include "data/connection.h"
#include "data/counters.h"
#include "data/errors.h"
#include "data/lending.h"
#include "data/oplog.h"
#include "data/serveraddress.h"
#include "data/transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QTextStream out(stdout);

QVector<qint64> column(Connection& conn, const QString& sql)
{
    QVector<qint64> values;
    eachRow(conn, sql, {}, [&](const Statement& row) { values.append(row.integer(0)); });
    return values;
}

void lendOne(Connection& conn, qint64 asset, qint64 quantity, int status, qint64 borrower)
{
    const Operation operation(QString::fromUtf8(status == 1 ? "资产借出" : "资产领用"));
    LoanRequest r;
    r.assetId = asset;
    r.quantity = quantity;
    r.status = status;
    r.borrower = QStringLiteral("员工%1").arg(borrower);
    r.borrowerId = borrower;
    r.date = QDate::currentDate();
    r.due = r.date.addDays(30);
    r.approver = QStringLiteral("王经理");
    const LoanOutcome outcome = lendAsset(conn, r);
    if (outcome.number > 0)
        out << "lent " << outcome.number << "\n";
    else
        out << "refused " << outcome.stock << "\n";
}

void lastUnit(Connection& conn, qint64 asset)
{
    // The asset read first and written a moment later in the same transaction, as a screen's unit of
    // work does: every desk has read it before any writes, unless the read holds the others off.
    Transaction unit(conn);
    lockAsset(conn, asset);
    QThread::msleep(100);
    lendOne(conn, asset, 1, 1, 0);
    unit.commit();
}

void numbers(Connection& conn, int count)
{
    const qint64 subclass =
        column(conn,
               QStringLiteral("SELECT min(ID) FROM dictionary WHERE PID > 0 AND coalesce(listid, '') = ''"))
            .value(0);
    for (int i = 0; i < count; ++i) {
        const Operation operation(QStringLiteral("编号"));
        Transaction unit(conn);
        const qint64 department = takeDepartmentNumber(conn);
        QThread::msleep(2); // the others come for the same numbers meanwhile
        conn.exec(QStringLiteral("INSERT INTO bra (branch, name) VALUES (?, ?)"),
                  {department, QStringLiteral("部门%1").arg(department)});
        const qint64 employee = takeEmployeeNumbers(conn);
        conn.exec(QStringLiteral("INSERT INTO employee (id, name, status, branch) VALUES (?, ?, 1, ?)"),
                  {employee, QStringLiteral("员工%1").arg(employee), department});
        const qint64 serial = takeAssetSerials(conn, subclass);
        if (i % 3 == 2)
            continue; // rolled back: none of the three numbers is taken
        unit.commit();
        out << "department " << department << "\nemployee " << employee << "\nserial " << serial << "\n";
    }
}

void mixed(Connection& conn, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    const QVector<qint64> fixed =
        column(conn, QStringLiteral("SELECT ID FROM dictionary WHERE listid > '' AND type = 0 ORDER BY ID"));
    const QVector<qint64> consumables =
        column(conn, QStringLiteral("SELECT ID FROM dictionary WHERE listid > '' AND type = 1 ORDER BY ID"));
    const QVector<qint64> employees = column(conn, QStringLiteral("SELECT id FROM employee ORDER BY id"));
    for (int i = 0; i < count; ++i) {
        // A moment between two movements, as at a real desk, so that the desks take turns.
        QThread::usleep(random.bounded(1500));
        const qint64 borrower = employees.at(int(random.bounded(int(employees.size()))));
        const int what = int(random.bounded(10));
        if (what < 4) {
            lendOne(conn, fixed.at(int(random.bounded(int(fixed.size())))), 1 + random.bounded(2), 1,
                    borrower);
        } else if (what < 6) {
            lendOne(conn, consumables.at(int(random.bounded(int(consumables.size())))), 1 + random.bounded(3),
                    2, borrower);
        } else {
            // Any desk's loan: two desks often go for the same one.
            const QVector<qint64> open = column(
                conn, QStringLiteral("SELECT rowid FROM isborrow WHERE borrowstatus = 1 ORDER BY rowid"));
            if (open.isEmpty())
                continue;
            const Operation operation(QStringLiteral("资产归还"));
            ReturnRequest r;
            r.loanRow = open.at(int(random.bounded(int(open.size()))));
            r.recordFirst = what % 2 == 0;
            r.withDetails = r.recordFirst;
            r.date = QDate::currentDate();
            if (returnLent(conn, r))
                out << "returned " << r.loanRow << "\n";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::cerr << "usage: deskdriver DATABASE MODE START_MS [ARG] [SEED COUNT]\n";
        return 2;
    }
    std::string secret;
    std::getline(std::cin, secret);
    try {
        Connection conn;
        const QString database = args.at(1);
        if (database.startsWith(QLatin1String("postgresql:")))
            conn.openServer(parseServerUri(database), QString::fromStdString(secret));
        else
            conn.open(database, QString::fromStdString(secret));
        const qint64 start = args.at(3).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < start)
            QThread::msleep(1);
        const QString mode = args.at(2);
        if (mode == QLatin1String("last"))
            lastUnit(conn, args.value(4).toLongLong());
        else if (mode == QLatin1String("numbers"))
            numbers(conn, args.value(5).toInt());
        else if (mode == QLatin1String("mixed"))
            mixed(conn, args.value(4).toUInt(), args.value(5).toInt());
        else
            throw UsageError(QStringLiteral("unknown mode ") + mode);
        out.flush();
    } catch (const AppError& e) {
        out.flush();
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
