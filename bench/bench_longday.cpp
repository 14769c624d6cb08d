// A long day open: the operator's mix through the real dialogs on a database with a long loan history.
// Each round lends one unit through the lending dialog (borrower picked in the employee picker), previews
// a voucher (painted) and closes it, and every tenth round opens the employee asset overview. Every 1,000
// operations it prints the heap in use, the resident size and the mean time of a lending over them.
// Goals: the heap after 10,000 operations within 5 MB of the heap after 1,000; a lending as fast with
// 100,000 old records as with 500 (within 20%).
// Usage: bench_longday [old records] [operations] [mix]   (default 100000, 10000 and "lpo": l lendings,
// p voucher previews, o overviews)
#include "benchdb.h"
#include "memory.h"

#include "data/dm.h"
#include "data/settings.h"
#include "movements/borallunit.h"
#include "movements/borrowunit.h"
#include "movements/prnunit.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {
void generate(Connection& conn, int records)
{
    conn.exec(QStringLiteral("BEGIN"));
    conn.exec(QStringLiteral(
        "insert into employee (id, gid, name, status, branch) values (7, 'G7', '张三', 1, 1)"));
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    conn.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 1)"));
    conn.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, borrow) "
        "values (3, 2, '联想笔记本', 'PC-0000001', 0, 10, 0, 0)"));
    for (int i = 0; i < records; ++i)
        conn.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                           "duedate, borrownumber, borrowuse, AuthorizeMan1, eid, eid1, borrowstatus) values "
                           "(?, 'PC-0000001', '联想笔记本', '张三', '2024-03-01', '2024-03-31', "
                           "'2024-03-31', 1, '出差', '王经理', ?, 0, 0)"),
            {i + 1, 7 + i % 50}); // an office's loans, spread over 50 employees
    conn.exec(QStringLiteral("update endid set borrownum=?"), {records});
    conn.exec(QStringLiteral("COMMIT"));
}

double heapMb()
{
    return mallinfo2().uordblks / 1048576.0;
}

// One lending through the dialog: the picker chooses employee 7, one unit, an approver, confirm.
void lendOne(Tfrmborrow& dialog, Tdm& data)
{
    queueModalAction([&data](QDialog* d) {
        queueModalAction([&data](QDialog* picker) {
            data.ADOemp->locate(QStringLiteral("id"), QStringLiteral("7"));
            picker->findChild<QPushButton*>(QStringLiteral("bitbtnok"))->click();
        });
        d->findChild<QPushButton*>(QStringLiteral("btnPickBorrower"))->click();
        d->findChild<QComboBox*>(QStringLiteral("cbQuantity"))->setEditText(QStringLiteral("1"));
        d->findChild<QLineEdit*>(QStringLiteral("edtApprover"))->setText(QStringLiteral("王经理"));
        d->findChild<QPushButton*>(QStringLiteral("bitbtnok"))->click();
        if (d->isVisible())
            d->reject();
    });
    // The stock stays at 10 (the quantity box lists every unit on hand), as if each loan came back.
    data.conn.exec(QStringLiteral("update dictionary set borrow=0 where ID=3"));
    data.ADOQuery->refresh();
    data.ADOQuery->locate(QStringLiteral("ID"), QStringLiteral("3"));
    dialog.run();
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int operations = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    // Which kinds of operation run: l lending, p voucher preview, o overview (all by default).
    const QByteArray mix = argc > 3 ? QByteArray(argv[3]) : QByteArray("lpo");
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    Tdm data;
    data.open(path, defaultDatabasePassword());
    generate(data.conn, records);
    data.ADOQuery->open(QStringLiteral("select * from dictionary"));
    data.ADOempcg->open(QStringLiteral("select * from employee where id=7"));

    Tfrmborrow dialog;
    Tfrmborall overview;
    QElapsedTimer timer;
    qint64 lendingNs = 0;
    int lendings = 0;
    std::printf("longday records=%d operations=%d\n", records, operations);
    for (int op = 1; op <= operations; ++op) {
        switch (op % 3) {
        case 0:
            if (!mix.contains('l'))
                break;
            timer.start();
            lendOne(dialog, data);
            lendingNs += timer.nsecsElapsed();
            ++lendings;
            break;
        case 1:
            if (!mix.contains('p'))
                break;
            data.ADOlastborrow->open(QStringLiteral("select * from isborrow where id=") +
                                     QString::number(records + 1));
            // Shown and painted (toolbar, page) before it closes, as on the operator's screen.
            queueModalAction([](QDialog* d) {
                QCoreApplication::processEvents();
                d->reject();
            });
            printVoucher(Voucher::LoanReturn, data.ADOlastborrow, nullptr);
            break;
        default:
            if (mix.contains('o') && op % 30 == 2) {
                queueModalAction([](QDialog* d) { d->reject(); });
                overview.run();
            }
            break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (op % 1000 == 0) {
            std::printf("longday ops=%d heap_mb=%.1f rss_mb=%.1f lending_ms=%.2f loans=%d\n", op, heapMb(),
                        statusKb("VmRSS") / 1024.0, lendings ? lendingNs / 1e6 / lendings : 0.0,
                        records + op / 3);
            std::fflush(stdout);
            lendingNs = 0;
            lendings = 0;
        }
    }
    return 0;
}
