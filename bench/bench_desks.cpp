// Times several desks on one server database on loopback, for each number of desks given:
// - movements: every desk a process of its own (the tests' desk driver) doing COUNT random lendings,
//   requisitions and returns on ASSETS assets, all beginning together; the movements a second in total,
//   from the start to the last desk's end; goal >= 500 a second at 8 desks;
// - seen: meanwhile one more desk, as the window has it (the data module listening, the asset tree on a
//   view), sees an asset that a writer in this process changes every 50 ms: the time from the writer's
//   commit to that desk's tree built again with the change, median, 95th percentile and largest;
//   goal <= 1 s at the 95th percentile.
// Usage: bench_desks [DESKS,...] [COUNT] [ASSETS]   (default 1,2,4,8, 500 and 200). Needs a running server:
// the BRIMVALE_PG_* variables that scripts/pgcluster.sh writes (bash scripts/pgcluster.sh start DIR; .
// DIR/env).
#include "benchdb.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/pgdriver.h"
#include "data/serveraddress.h"
#include "data/transaction.h"
#include "widgets/assettree.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
void psql(const QString& sql)
{
    const ServerAddress a = benchServer(QStringLiteral("postgres"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), benchServerPassword());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), a.host, QStringLiteral("-p"),
             QString::number(a.port), QStringLiteral("-U"), a.user, QStringLiteral("-d"),
             QStringLiteral("postgres"), QStringLiteral("-c"), sql});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("psql: %s", p.readAllStandardError().constData());
}

// A class, a subclass "PC", employees 1 to 5 and the assets (every other one a consumable), a thousand
// units each so that the stock lasts.
ServerAddress newDatabase(int assets)
{
    const QString name = QStringLiteral("brimvale_bench_desks");
    psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    psql(QStringLiteral("CREATE DATABASE %1").arg(name));
    const ServerAddress address = benchServer(name);
    createServerDatabase(address, benchServerPassword());
    Connection conn;
    conn.openServer(address, benchServerPassword());
    Transaction t(conn);
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    conn.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 0)"));
    for (int id = 1; id <= 5; ++id)
        conn.exec(QStringLiteral("insert into employee (id, name, status, branch) values (?, ?, 1, 1)"),
                  {id, QStringLiteral("员工%1").arg(id)});
    for (int a = 0; a < assets; ++a)
        conn.exec(
            QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, "
                           "borrow) values (?, 2, ?, ?, ?, 1000, 0, 0)"),
            {3 + a, QStringLiteral("资产%1").arg(a), QStringLiteral("PC-%1").arg(a), a % 2});
    t.commit();
    return address;
}

qint64 percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir ownSettings;
    qputenv("XDG_CONFIG_HOME", ownSettings.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QVector<int> counts;
    for (const QString& n : args.value(1, QStringLiteral("1,2,4,8")).split(u','))
        counts << n.toInt();
    const int each = args.value(2, QStringLiteral("500")).toInt();
    const int assets = args.value(3, QStringLiteral("200")).toInt();
    const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/deskdriver");

    std::printf("desks  movements  seconds  per second  seen: median  95%%  largest (ms, %s)\n", "samples");
    for (const int desks : counts) {
        const ServerAddress address = newDatabase(assets);
        // The desk that watches, as the window: the data module and the asset tree on a view.
        Tdm watcher;
        watcher.openServer(address, benchServerPassword());
        QTreeView view;
        view.resize(400, 600);
        AssetTree tree(&view, watcher.ADOQuery, &watcher.conn);
        tree.build();
        view.show();
        Connection writer;
        writer.openServer(address, benchServerPassword());

        QElapsedTimer clock;
        clock.start();
        int written = 0;
        qint64 committedAt = -1;
        std::vector<qint64> seen;
        QObject::connect(&watcher, &Tdm::othersChanged, &watcher, [&](const QVector<RowChange>& changes) {
            tree.refresh();
            const bool ours = std::any_of(changes.begin(), changes.end(), [](const RowChange& c) {
                return c.table == u"dictionary" && c.rowids.contains(1);
            });
            if (ours && committedAt >= 0 &&
                AssetTree::caption(tree.nodeOfId(1)) == QStringLiteral("办公设备%1").arg(written)) {
                seen.push_back(clock.elapsed() - committedAt);
                committedAt = -1;
            }
        });
        QTimer writes;
        writes.setInterval(50);
        QObject::connect(&writes, &QTimer::timeout, [&] {
            if (committedAt >= 0)
                return; // the last one not seen yet
            writer.exec(QStringLiteral("update dictionary set caption = ? where ID = 1"),
                        {QStringLiteral("办公设备%1").arg(++written)});
            committedAt = clock.elapsed();
        });

        const QTemporaryDir settings;
        const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500;
        std::vector<std::unique_ptr<QProcess>> processes;
        int running = desks;
        qint64 lastEnd = 0;
        for (int d = 0; d < desks; ++d) {
            auto p = std::make_unique<QProcess>();
            QObject::connect(p.get(), &QProcess::finished, [&, raw = p.get()](int code) {
                if (code != 0)
                    qFatal("a desk failed: %s", raw->readAllStandardError().constData());
                lastEnd = QDateTime::currentMSecsSinceEpoch();
                if (--running == 0)
                    app.quit();
            });
            p->setStandardOutputFile(QProcess::nullDevice());
            // Each desk a machine of its own: the log's note of its head goes into that machine's settings,
            // whose lock the desks would otherwise queue for.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.filePath(QString::number(d)));
            p->setProcessEnvironment(env);
            p->start(driver, {serverUri(address), QStringLiteral("mixed"), QString::number(start),
                              QString::number(1000 + d), QString::number(each)});
            if (!p->waitForStarted() || p->write(benchServerPassword().toUtf8() + '\n') < 0 ||
                !p->waitForBytesWritten())
                qFatal("a desk did not start");
            p->closeWriteChannel();
            processes.push_back(std::move(p));
        }
        QTimer::singleShot(std::max<qint64>(0, start - QDateTime::currentMSecsSinceEpoch()),
                           [&] { writes.start(); });
        app.exec();
        writes.stop();
        const double seconds = double(lastEnd - start) / 1000.0;
        std::printf("%5d  %9d  %7.2f  %10.0f  %13lld  %4lld  %7lld  (%zu)\n", desks, desks * each, seconds,
                    desks * each / seconds, percentile(seen, 0.5), percentile(seen, 0.95),
                    percentile(seen, 1.0), seen.size());
        std::fflush(stdout);
    }
    psql(QStringLiteral("DROP DATABASE IF EXISTS brimvale_bench_desks WITH (FORCE)"));
    return 0;
}
