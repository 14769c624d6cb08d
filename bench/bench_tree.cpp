// Times the asset tree build against the engine's own read of the same rows, from the page cache and from
// the disk, with one loan out per ten assets.
// Usage: bench_tree [CASE...]   CASE = ASSETS[p][cN]: p gives every asset a 1 MB BMP picture, cN sets
// borrow and badnumber of every asset to N (default cases: 1000p 1000pc2 10000 50000 50000c2).
// Goals: build <= 2x the engine's read; cold build with pictures < 1 s; pictures and counts of 2 cost
// nothing; peak memory < 150 MB at 50,000 assets.
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/settings.h"
#include "widgets/assettree.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
struct Case {
    int assets = 0;
    bool pictures = false;
    int counts = 0;
};

QByteArray megabyteBmp()
{
    QImage image(592, 592, QImage::Format_RGB888); // 592*592*3 bytes, about 1 MB
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

bool hasTable(Connection& conn, const QString& table)
{
    Dataset d(&conn);
    d.open(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    return d.recordCount() > 0;
}

void generate(Connection& conn, const Case& c)
{
    const QByteArray picture = c.pictures ? megabyteBmp() : QByteArray();
    // The same bench measures files with the picture inside the row and with a picture table.
    const bool pictureTable = hasTable(conn, QStringLiteral("dictionary_pic"));
    const int classes = 10;
    const int subclassesPerClass = 10;
    conn.exec(QStringLiteral("BEGIN"));
    int id = 0;
    QVector<int> subclassIds;
    for (int k = 0; k < classes; ++k) {
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (?, 0, ?)"),
                  {++id, QStringLiteral("类别%1").arg(k)});
        const int classId = id;
        for (int s = 0; s < subclassesPerClass; ++s) {
            conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (?, ?, ?, ?)"),
                      {++id, classId, QStringLiteral("小类%1-%2").arg(k).arg(s), QStringLiteral("P%1%2").arg(k).arg(s)});
            subclassIds << id;
        }
    }
    for (int a = 0; a < c.assets; ++a) {
        const QString listid = QStringLiteral("A-000000%1").arg(a + 1);
        const QVariantList values = {++id,     subclassIds[a % subclassIds.size()], QStringLiteral("资产%1").arg(a),
                                     listid,   QStringLiteral("办公用品"),          QStringLiteral("3楼"),
                                     c.counts, c.counts};
        if (pictureTable || !c.pictures) {
            conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, purpose, room, buynumber, "
                                     "buyprice, buymoney, buydate, borrow, badnumber) "
                                     "values (?, ?, ?, ?, 0, ?, ?, 5, 100000, 500000, '2020-01-02', ?, ?)"),
                      values);
            if (c.pictures)
                conn.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"), {id, picture});
        } else {
            conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, purpose, room, buynumber, "
                                     "buyprice, buymoney, buydate, borrow, badnumber, pic) "
                                     "values (?, ?, ?, ?, 0, ?, ?, 5, 100000, 500000, '2020-01-02', ?, ?, ?)"),
                      values + QVariantList{picture});
        }
        if (a % 10 == 0)
            conn.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                                     "values (?, ?, '张三', 1, 1)"),
                      {a / 10 + 1, listid});
    }
    conn.exec(QStringLiteral("COMMIT"));
}

// Drops the file's pages from the operating system's page cache (no root needed).
void dropFromPageCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The engine's own read of the rows the tree shows, on a connection of its own: every column of every
// catalogue row except the pictures, and the loans out, each value fetched as the shell would print it.
qint64 engineRead(const QString& path)
{
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    QStringList columns;
    {
        Dataset info(&conn);
        info.open(QStringLiteral("PRAGMA table_info(dictionary)"));
        for (info.first(); !info.eof(); info.next())
            if (!info.text(QStringLiteral("type")).contains(QLatin1String("BLOB"), Qt::CaseInsensitive))
                columns << info.text(QStringLiteral("name"));
    }
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    for (const QString& sql : {QStringLiteral("SELECT %1 FROM dictionary ORDER BY ID").arg(columns.join(u',')),
                               QStringLiteral("select aid, id, borrowname, borrownumber from isborrow where borrowstatus=1")}) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(conn.handle(), text.constData(), -1, &stmt, nullptr);
        const int n = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < n; ++i) {
                sqlite3_column_text(stmt, i);
                bytes += sqlite3_column_bytes(stmt, i);
            }
        sqlite3_finalize(stmt);
    }
    const qint64 ms = timer.elapsed();
    if (bytes < 0)
        std::printf("impossible\n");
    return ms;
}

struct Build {
    qint64 first = 0;
    qint64 second = 0;
    int nodes = 0;
};

Build treeBuild(const QString& path, bool twice)
{
    Tdm data;
    data.open(path, defaultDatabasePassword());
    QTreeWidget tree;
    AssetTree builder(&tree, data.ADOQuery, &data.conn);
    QElapsedTimer timer;
    timer.start();
    builder.build();
    Build b;
    b.first = timer.elapsed();
    if (twice) {
        timer.restart();
        builder.build();
        b.second = timer.elapsed();
    }
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++b.nodes;
    return b;
}

QString describe(const Case& c)
{
    return QStringLiteral("%1%2%3")
        .arg(c.assets)
        .arg(c.pictures ? QStringLiteral(" +1MB pic") : QString())
        .arg(c.counts ? QStringLiteral(" counts %1").arg(c.counts) : QString());
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<Case> cases;
    static const QRegularExpression form(QStringLiteral("^(\\d+)(p?)(?:c(\\d+))?$"));
    for (int i = 1; i < argc; ++i) {
        const QRegularExpressionMatch m = form.match(QString::fromLocal8Bit(argv[i]));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "usage: bench_tree [ASSETS[p][cN]...]\n");
            return 2;
        }
        cases << Case{m.captured(1).toInt(), !m.captured(2).isEmpty(), m.captured(3).toInt()};
    }
    if (cases.isEmpty())
        cases = {{1000, true, 0}, {1000, true, 2}, {10000, false, 0}, {50000, false, 0}, {50000, false, 2}};

    std::printf("%-24s %7s | %8s %8s %8s %6s | %9s %9s %6s | %8s\n", "case", "nodes", "build", "rebuild",
                "engine", "ratio", "cold build", "cold eng", "ratio", "peak MB");
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = createEmptyDatabase(dir);
        {
            Connection conn;
            conn.open(path, defaultDatabasePassword());
            generate(conn, c);
        }
        // From the page cache: the engine's read once to warm it, then both.
        engineRead(path);
        const qint64 engine = engineRead(path);
        resetPeak();
        const long baseKb = statusKb("VmRSS");
        const Build warm = treeBuild(path, true);
        const long peakKb = statusKb("VmHWM");
        // From the disk.
        dropFromPageCache(path);
        const qint64 coldEngine = engineRead(path);
        dropFromPageCache(path);
        const Build cold = treeBuild(path, false);
        std::printf("%-24s %7d | %8lld %8lld %8lld %6.2f | %9lld %9lld %6.2f | %8.1f\n", qPrintable(describe(c)),
                    warm.nodes, warm.first, warm.second, engine, engine ? double(warm.first) / engine : 0.0, cold.first,
                    coldEngine, coldEngine ? double(cold.first) / coldEngine : 0.0, peakKb / 1024.0);
        std::printf("%-24s (peak %.1f MB above the %.1f MB before the build; file %.1f MB)\n", "",
                    (peakKb - baseKb) / 1024.0, baseKb / 1024.0, QFile(path).size() / 1048576.0);
        std::fflush(stdout);
    }
    return 0;
}
