// Times the PostgreSQL engine on loopback against the tools of the server itself and against the file:
// - copy: a file of ASSETS assets (an 8 KB picture each, a loan out per ten) copied into an empty server
//   database as --copy-to does (copyDatabase, checked), against psql loading the same rows with COPY;
//   goal <= 2 times;
// - tree: the asset tree of those assets built on the server (until painted), against psql reading the same
//   rows (the four catalogue columns and the loans out); goal <= 2 times;
// - lending: LENDINGS lendings one after the other (the program's lending, one transaction each), on the
//   server against the same on the file; goal <= 3 times.
// Usage: bench_server [ASSETS] [LENDINGS]   (default 50000 and 200). Needs a running server: the
// BRIMVALE_PG_* variables that scripts/pgcluster.sh writes (bash scripts/pgcluster.sh start DIR; . DIR/env).
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/copydb.h"
#include "data/dm.h"
#include "data/lending.h"
#include "data/oplog.h"
#include "data/pgdriver.h"
#include "data/settings.h"
#include "data/transaction.h"
#include "widgets/assettree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace {
// psql on the server with these arguments; its milliseconds from start to end. Its output is shown when asked
// for, and otherwise thrown away.
qint64 psql(const QString& database, const QStringList& args, bool show = false)
{
    const ServerAddress a = benchServer(database);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), benchServerPassword());
    QProcess p;
    p.setProcessEnvironment(env);
    if (show)
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    else
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("psql"),
            QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), a.host, QStringLiteral("-p"),
                        QString::number(a.port), QStringLiteral("-U"), a.user, QStringLiteral("-d"),
                        database} +
                args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("psql: %s", p.readAllStandardError().constData());
    return timer.elapsed();
}

// A new database on the server with the program's layout.
QString newServerDatabase(const QString& name)
{
    psql(QStringLiteral("postgres"),
         {QStringLiteral("-c"), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)});
    psql(QStringLiteral("postgres"), {QStringLiteral("-c"), QStringLiteral("CREATE DATABASE %1").arg(name)});
    createServerDatabase(benchServer(name), benchServerPassword());
    return name;
}

// The catalogue: ten classes of ten subclasses, the assets spread over them with a picture each, a loan out
// per ten assets.
void generate(Connection& conn, int assets)
{
    const QByteArray picture(8192, 'p');
    Transaction t(conn);
    for (int id = 1; id <= 110; ++id)
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (?, ?, ?, ?)"),
                  {id, id <= 10 ? 0 : (id - 11) / 10 + 1, QStringLiteral("类别%1").arg(id),
                   id <= 10 ? QVariant() : QVariant(QStringLiteral("P%1").arg(id))});
    for (int a = 0; a < assets; ++a) {
        const int id = 111 + a;
        const QString listid = QStringLiteral("A-%1").arg(a + 1, 7, 10, QLatin1Char('0'));
        conn.exec(QStringLiteral(
                      "insert into dictionary (ID, PID, caption, listid, type, purpose, room, buynumber, "
                      "buyprice, buymoney, buydate, borrow, badnumber) "
                      "values (?, ?, ?, ?, 0, '办公用品', '3楼', 5, 100000, 500000, '2020-01-02', ?, 0)"),
                  {id, 11 + a % 100, QStringLiteral("资产%1").arg(a), listid, a % 10 == 0 ? 1 : 0});
        conn.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"), {id, picture});
        if (a % 10 == 0)
            conn.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                                     "values (?, ?, '张三', 1, 1)"),
                      {a / 10 + 1, listid});
    }
    t.commit();
}

// The same rows as psql's COPY takes them: a script loading each table's CSV written from the file.
QString copyScript(Connection& file, const QTemporaryDir& dir)
{
    struct Table {
        const char* name;
        const char* columns;
    };
    const Table tables[] = {
        {"dictionary", "ID, PID, caption, autoid, listid, type, purpose, room, buynumber, buyprice, "
                       "buymoney, buydate, borrow, "
                       "badnumber"},
        {"dictionary_pic", "ID, pic"},
        {"isborrow", "id, aid, borrowname, borrownumber, borrowstatus"},
    };
    QString script;
    for (const Table& t : tables) {
        const QString csv = dir.filePath(QStringLiteral("%1.csv").arg(QLatin1String(t.name)));
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(csv));
        eachRow(file,
                QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(t.columns), QLatin1String(t.name)), {},
                [&](const Statement& row) {
                    QByteArray line;
                    for (int i = 0; i < row.columnCount(); ++i) {
                        if (i > 0)
                            line += ',';
                        if (row.type(i) == Statement::Blob)
                            line += "\\x" + row.blob(i).toHex();
                        else if (row.type(i) != Statement::Null)
                            line += '"' + row.text(i).toUtf8().replace('"', "\"\"") + '"';
                    }
                    out.write(line + '\n');
                });
        script += QStringLiteral("\\copy %1 (%2) from '%3' with (format csv)\n")
                      .arg(QLatin1String(t.name), QLatin1String(t.columns), csv);
    }
    const QString path = dir.filePath(QStringLiteral("load.sql"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(script.toUtf8());
    return path;
}

// From the call until the shown tree has painted; the tree's nodes.
qint64 treeBuild(Tdm& data, int* nodes)
{
    QTreeView tree;
    tree.setUniformRowHeights(true);
    tree.resize(300, 600);
    tree.show();
    QApplication::processEvents();
    AssetTree builder(&tree, data.ADOQuery, &data.conn);
    QElapsedTimer timer;
    timer.start();
    builder.build();
    tree.viewport()->repaint();
    const qint64 ms = timer.elapsed();
    // The model's rows at every depth.
    const std::function<int(const QModelIndex&)> count = [&](const QModelIndex& parent) {
        int n = tree.model()->rowCount(parent);
        for (int row = tree.model()->rowCount(parent) - 1; row >= 0; --row)
            n += count(tree.model()->index(row, 0, parent));
        return n;
    };
    *nodes = count(QModelIndex());
    return ms;
}

// Milliseconds of that many lendings of one unit each, the program's lending in a transaction of its own.
double lendings(Connection& conn, int count)
{
    conn.exec(
        QStringLiteral("insert into dictionary (ID, PID, listid, caption, buynumber, borrow, badnumber) "
                       "values (900000, 11, 'L-1', '借出用', 1000000, 0, 0)"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        Operation name(QStringLiteral("资产借出"));
        LoanRequest request;
        request.assetId = 900000;
        request.quantity = 1;
        request.borrower = QStringLiteral("张三");
        request.date = QDate(2027, 1, 3);
        if (lendAsset(conn, request).number == 0)
            qFatal("lending refused");
    }
    return double(timer.elapsed()) / count;
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariable("BRIMVALE_PG_HOST").isEmpty()) {
        std::fprintf(stderr,
                     "bench_server: start a server first: bash scripts/pgcluster.sh start DIR; . DIR/env\n");
        return 2;
    }
    const int assets = argc > 1 ? atoi(argv[1]) : 50000;
    const int count = argc > 2 ? atoi(argv[2]) : 200;
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    {
        Connection file;
        file.open(path, defaultDatabasePassword());
        generate(file, assets);
    }
    std::printf(
        "# %d assets, file %.1f MB; the server's durability (the file commits with synchronous=FULL):\n",
        assets, QFile(path).size() / 1048576.0);
    psql(QStringLiteral("postgres"),
         {QStringLiteral("-c"), QStringLiteral("SELECT name, setting FROM pg_settings WHERE name IN "
                                               "('fsync', 'synchronous_commit', 'full_page_writes')")},
         true);

    // copy-to against psql's COPY of the same rows into a database of the same layout.
    const QString copied = newServerDatabase(QStringLiteral("bench_server_copy"));
    const QString loaded = newServerDatabase(QStringLiteral("bench_server_load"));
    qint64 copyMs = 0;
    {
        Connection file;
        file.open(path, defaultDatabasePassword(), Connection::ReadOnly);
        Connection server;
        server.openServer(benchServer(copied), benchServerPassword());
        QElapsedTimer timer;
        timer.start();
        copyDatabase(file, server);
        copyMs = timer.elapsed();
        timer.restart();
        contentDigests(file);
        const qint64 fileDigest = timer.restart();
        contentDigests(server);
        std::printf(
            "# of which the check reads both sides again: the file's digests %lld ms, the server's %lld ms\n",
            fileDigest, timer.elapsed());
    }
    qint64 loadMs = 0;
    {
        Connection file;
        file.open(path, defaultDatabasePassword(), Connection::ReadOnly);
        const QString script = copyScript(file, dir);
        loadMs = psql(loaded, {QStringLiteral("-1"), QStringLiteral("-f"), script});
    }
    std::printf("copy assets=%d copy_ms=%lld psql_copy_ms=%lld ratio=%.2f\n", assets, copyMs, loadMs,
                ratio(copyMs, loadMs));

    // The tree on the server against psql reading what it reads.
    const QString reads =
        QStringLiteral("SELECT ID, PID, caption, listid FROM dictionary ORDER BY ID; "
                       "SELECT aid, id, borrowname, borrownumber, duedate FROM isborrow WHERE borrowstatus=1 "
                       "ORDER BY rowid");
    {
        Tdm data;
        data.openServer(benchServer(copied), benchServerPassword());
        int nodes = 0;
        treeBuild(data, &nodes);
        for (int round = 1; round <= 3; ++round) {
            const qint64 build = treeBuild(data, &nodes);
            const qint64 read = psql(copied, {QStringLiteral("-c"), reads});
            std::printf("tree assets=%d nodes=%d round=%d build_ms=%lld psql_read_ms=%lld ratio=%.2f\n",
                        assets, nodes, round, build, read, ratio(build, read));
        }
    }

    // Lendings on the server against the same on the file.
    {
        Connection file;
        file.open(path, defaultDatabasePassword());
        Connection server;
        server.openServer(benchServer(copied), benchServerPassword());
        const double onFile = lendings(file, count);
        const double onServer = lendings(server, count);
        std::printf("lending count=%d file_ms=%.2f server_ms=%.2f ratio=%.2f\n", count, onFile, onServer,
                    ratio(onServer, onFile));
    }
    for (const QString& name : {copied, loaded})
        psql(QStringLiteral("postgres"),
             {QStringLiteral("-c"), QStringLiteral("DROP DATABASE %1").arg(name)});
    return 0;
}
