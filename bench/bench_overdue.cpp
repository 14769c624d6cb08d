// Times the overdue loans over 100,000 loan records, 30,000 of them out (half of those past their due
// date): the list "已逾期" from the command until it has painted, the CSV report (in the process and, given
// the program, as a whole process of its own), the asset tree's build that carries the reminder's count,
// and the sqlcipher shell reading the same rows as a whole process.
// Goals: list < 200 ms, report process < 300 ms, reminder < 20 ms added to the login.
// Usage: bench_overdue [path/to/brimvale]
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/overdueloans.h"
#include "data/settings.h"
#include "movements/overdue.h"
#include "widgets/assettree.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

namespace {
constexpr int Loans = 100000;
constexpr int Out = 30000;
constexpr int Assets = 2000;

void generate(Connection& conn)
{
    const QDate today = QDate::currentDate();
    conn.exec(QStringLiteral("BEGIN"));
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    conn.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 0)"));
    for (int a = 0; a < Assets; ++a)
        conn.exec(
            QStringLiteral(
                "insert into dictionary (PID, caption, listid, buynumber, borrow) values (2, ?, ?, 100, 15)"),
            {QStringLiteral("联想笔记本%1").arg(a), QStringLiteral("PC-000000%1").arg(a)});
    for (int b = 1; b <= 20; ++b)
        conn.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"),
                  {b, QStringLiteral("部门%1").arg(b)});
    for (int e = 1; e <= 500; ++e)
        conn.exec(
            QStringLiteral("insert into employee (id, gid, name, status, branch) values (?, ?, ?, ?, ?)"),
            {e, QStringLiteral("G%1").arg(e), QStringLiteral("员工%1").arg(e), e % 25 ? 1 : 0, e % 20 + 1});
    for (int i = 0; i < Loans; ++i) {
        // Every third and a bit is out; due dates of the loans out run from 60 days ago to 60 days ahead.
        const bool out = i % 10 < 3;
        const int status = out ? 1 : (i % 10 == 9 ? 2 : 0);
        const QDate lent = today.addDays(-(i % 365) - 61);
        const QDate due = out ? today.addDays(i % 121 - 60) : lent.addDays(30);
        conn.exec(
            QStringLiteral(
                "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, duedate, "
                "borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, eid1, borrowstatus) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, '出差', '王经理', '赵会计', '借时备注', ?, 0, ?)"),
            {i + 1, QStringLiteral("PC-000000%1").arg(i % Assets),
             QStringLiteral("联想笔记本%1").arg(i % Assets), QStringLiteral("员工%1").arg(i % 500 + 1),
             dateToText(lent), dateToText(due), dateToText(due), i % 3 + 1, i % 500 + 1, status});
    }
    conn.exec(QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    {
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        generate(conn);
    }
    Tdm data;
    data.open(path, defaultDatabasePassword());
    const QDate today = QDate::currentDate();
    QElapsedTimer timer;

    // The list: created (which opens "已逾期"), shown and painted.
    for (int run = 0; run < 3; ++run) {
        timer.start();
        auto* list = new Tfrmoverdue;
        list->resize(1000, 600);
        list->show();
        list->repaint();
        list->grid()->repaint();
        const qint64 ms = timer.elapsed();
        std::printf("list 已逾期 %d: %lld ms (%d rows), peak %.1f MB\n", run + 1, ms,
                    list->grid()->rowCount(), statusKb("VmHWM") / 1024.0);
        delete list;
    }

    // The report in this process.
    for (int run = 0; run < 3; ++run) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        timer.start();
        Overdue::writeCsv(&data.conn, today, std::nullopt, &buffer);
        std::printf("report in process %d: %lld ms (%lld bytes)\n", run + 1, timer.elapsed(),
                    qlonglong(buffer.size()));
    }

    // The tree build, which counts the reminder's loans while it reads the loans out anyway; and the part
    // the count adds: the due dates read with them.
    {
        QTreeView widget;
        AssetTree tree(&widget, data.ADOQuery, &data.conn);
        for (int run = 0; run < 3; ++run) {
            timer.start();
            tree.build();
            std::printf("asset tree build %d: %lld ms (%d overdue counted)\n", run + 1, timer.elapsed(),
                        tree.overdueCount());
        }
        for (const char* columns :
             {"aid, id, borrowname, borrownumber", "aid, id, borrowname, borrownumber, duedate"}) {
            timer.start();
            Dataset loans(&data.conn);
            loans.open(QStringLiteral("select %1 from isborrow where borrowstatus=1 order by rowid")
                           .arg(QLatin1String(columns)));
            std::printf("loans out read (%s): %lld ms\n", columns, timer.elapsed());
        }
    }

    // The same rows through the sqlcipher shell, as a whole process.
    const Overdue::Query q = Overdue::reportQuery(today, std::nullopt);
    const QByteArray script = shellScript(q.sql, q.params);
    QByteArray out;
    for (int run = 0; run < 3; ++run) {
        const qint64 ms = runProcess(QStringLiteral("sqlcipher"), {path}, script, &out);
        std::printf("sqlcipher shell %d: %lld ms (%d lines)\n", run + 1, ms, int(out.count('\n')));
    }
    if (argc > 1) {
        const QString program = QString::fromLocal8Bit(argv[1]);
        for (int run = 0; run < 3; ++run) {
            const qint64 ms = runProcess(
                program, {QStringLiteral("--database"), path, QStringLiteral("--overdue")}, {}, &out);
            std::printf("brimvale --overdue %d: %lld ms (%d lines)\n", run + 1, ms, int(out.count('\n')));
        }
    }
    return 0;
}
