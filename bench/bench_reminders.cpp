// Times the reminders over 50,000 assets (a warranty on a quarter of them, a service cycle on another
// quarter, 5,000 consumables with a minimum stock) and 100,000 loans (30,000 out, half of those overdue):
// the tab "提醒" from the command until it has painted, the count of the status bar's pane (what it adds to
// the login beside the tree build), the CSV report as a whole process of its own (given the program), and
// the sqlcipher shell reading the same rows as a whole process.
// Goals: tab < 300 ms, pane < 20 ms, --reminders process < 400 ms.
// Usage: bench_reminders [path/to/brimvale]
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/reminders.h"
#include "data/settings.h"
#include "queries/reminders.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int Assets = 50000;
constexpr int Loans = 100000;

void generate(Connection& conn)
{
    const QDate today = QDate::currentDate();
    conn.exec(QStringLiteral("BEGIN"));
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    conn.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 0)"));
    for (int a = 0; a < Assets; ++a) {
        // Dates spread over two years around today: about one in eight of each kind is due.
        const QDate bought = today.addDays(-(a % 730));
        const QVariant warranty =
            a % 4 == 0 ? QVariant(dateToText(bought.addDays(365 + a % 97))) : QVariant();
        const QVariant cycle = a % 4 == 1 ? QVariant(6 + a % 7) : QVariant();
        const QVariant last = a % 8 == 1 ? QVariant(dateToText(today.addDays(-(a % 200)))) : QVariant();
        const bool consumable = a % 10 == 2;
        conn.exec(QStringLiteral(
                      "insert into dictionary (PID, caption, listid, type, room, buydate, buynumber, borrow, "
                      "badnumber, warranty, servicecycle, lastservice, minstock) "
                      "values (2, ?, ?, ?, '三楼', ?, 20, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("联想笔记本%1").arg(a), QStringLiteral("PC-000000%1").arg(a),
                   consumable ? 1 : 0, dateToText(bought), a % 20, a % 50 == 0 ? 20 : 0, warranty, cycle,
                   last, consumable ? QVariant(5 + a % 17) : QVariant()});
    }
    for (int i = 0; i < Loans; ++i) {
        const bool out = i % 10 < 3;
        const QDate lent = today.addDays(-(i % 365) - 61);
        const QDate due = out ? today.addDays(i % 121 - 60) : lent.addDays(30);
        conn.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, duedate, "
                           "borrownumber, eid, borrowstatus) values (?, ?, ?, ?, ?, ?, 1, ?, ?)"),
            {i + 1, QStringLiteral("PC-000000%1").arg(i % Assets),
             QStringLiteral("联想笔记本%1").arg(i % Assets), QStringLiteral("员工%1").arg(i % 500 + 1),
             dateToText(lent), dateToText(due), i % 500 + 1, out ? 1 : 0});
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

    for (int run = 0; run < 3; ++run) {
        timer.start();
        auto* list = new Tfrmreminders;
        list->resize(1000, 600);
        list->show();
        list->repaint();
        list->grid()->repaint();
        const qint64 ms = timer.elapsed();
        std::printf("tab 提醒 %d: %lld ms (%d rows), peak %.1f MB\n", run + 1, ms, list->grid()->rowCount(),
                    statusKb("VmHWM") / 1024.0);
        delete list;
    }
    for (int run = 0; run < 3; ++run) {
        timer.start();
        const int n = Reminders::count(data.conn, today, Reminders::window(data.conn));
        std::printf("pane count %d: %lld ms (%d)\n", run + 1, timer.elapsed(), n);
    }

    for (int c = 1; c < Reminders::ChoiceCount; ++c) {
        const ReportQuery part = Reminders::listQuery(Reminders::Choice(c), today, Reminders::DefaultWindow);
        timer.start();
        Dataset rows(&data.conn);
        rows.open(QStringLiteral("select count(*) from (%1)").arg(part.sql), part.params);
        std::printf("part %s alone, counted: %lld ms (%lld)\n",
                    qPrintable(Reminders::choiceName(Reminders::Choice(c))), timer.elapsed(),
                    rows.integerAt(0, 0));
    }

    const ReportQuery q = Reminders::listQuery(Reminders::Choice::All, today, Reminders::DefaultWindow);
    QString sql = q.sql;
    for (int i = q.params.size(); i >= 1; --i)
        sql.replace(QStringLiteral("?%1").arg(i), u'\'' + q.params.at(i - 1).toString() + u'\'');
    const QByteArray script =
        "PRAGMA key = '" + defaultDatabasePassword().replace(u'\'', QStringLiteral("''")).toUtf8() +
        "';\nPRAGMA cipher_compatibility = 3;\n.headers on\n.mode csv\n" + sql.toUtf8() + ";\n";
    QByteArray out;
    for (int run = 0; run < 3; ++run) {
        const qint64 ms = runProcess(QStringLiteral("sqlcipher"), {path}, script, &out);
        std::printf("sqlcipher shell %d: %lld ms (%d lines)\n", run + 1, ms, int(out.count('\n')));
    }
    if (argc > 1) {
        const QString program = QString::fromLocal8Bit(argv[1]);
        for (int run = 0; run < 3; ++run) {
            const qint64 ms = runProcess(
                program, {QStringLiteral("--database"), path, QStringLiteral("--reminders")}, {}, &out);
            std::printf("brimvale --reminders %d: %lld ms (%d lines)\n", run + 1, ms, int(out.count('\n')));
        }
    }
    return 0;
}
