// Times the asset tree build (until the tree has painted) and its rebuild against a bare in-process read of
// the four catalogue columns and the loans the tree needs, in the same run, with one loan out per ten assets.
// Usage: bench_tree [CASE...]   CASE = ASSETS[p][cN]: p gives every asset a 1 MB BMP picture, cN sets
// borrow and badnumber of every asset to N (default cases: 10000c2 50000c2 200000c2).
// One line per case: "tree assets=... loans=... build_ms=... rebuild_ms=... read_ms=... ratio=...
// rebuild_ratio=... bytes_per_node=...", bytes_per_node being the build's peak memory above that of an empty
// tree's build (what a tree costs whatever it holds: the connection's caches, the model, the first paint).
// Goals: ratio and rebuild_ratio <= 2, bytes_per_node <= 300.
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
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <functional>
#include <sqlite3.h>

#include <cstdio>
#include <malloc.h>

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
                      {++id, classId, QStringLiteral("小类%1-%2").arg(k).arg(s),
                       QStringLiteral("P%1%2").arg(k).arg(s)});
            subclassIds << id;
        }
    }
    for (int a = 0; a < c.assets; ++a) {
        const QString listid = QStringLiteral("A-000000%1").arg(a + 1);
        const QVariantList values = {++id,
                                     subclassIds[a % subclassIds.size()],
                                     QStringLiteral("资产%1").arg(a),
                                     listid,
                                     QStringLiteral("办公用品"),
                                     QStringLiteral("3楼"),
                                     c.counts,
                                     c.counts};
        if (pictureTable || !c.pictures) {
            conn.exec(QStringLiteral(
                          "insert into dictionary (ID, PID, caption, listid, type, purpose, room, buynumber, "
                          "buyprice, buymoney, buydate, borrow, badnumber) "
                          "values (?, ?, ?, ?, 0, ?, ?, 5, 100000, 500000, '2020-01-02', ?, ?)"),
                      values);
            if (c.pictures)
                conn.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"),
                          {id, picture});
        } else {
            conn.exec(QStringLiteral(
                          "insert into dictionary (ID, PID, caption, listid, type, purpose, room, buynumber, "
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

// The reference: a bare read, on a connection of its own, of what the tree needs and nothing more: the
// four catalogue columns and the loans out.
BareRead treeRead(const QString& path)
{
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    return bareRead(conn,
                    {{QStringLiteral("SELECT ID, PID, caption, listid FROM dictionary ORDER BY ID"), {}},
                     {QStringLiteral("select aid, id, borrowname, borrownumber, duedate from isborrow "
                                     "where borrowstatus=1 order by rowid"),
                      {}}});
}

struct Build {
    qint64 first = 0;
    qint64 second = 0;
    long peakKb = 0; // of the first build, above the resident size before it
    int nodes = 0;
};

// From the call until the shown tree has painted, once on a fresh tree and once over the built one.
Build treeBuild(const QString& path, bool twice)
{
    Tdm data;
    data.open(path, defaultDatabasePassword());
    QTreeView tree;
    tree.setUniformRowHeights(true);
    tree.resize(300, 600);
    tree.show();
    QApplication::processEvents();
    AssetTree builder(&tree, data.ADOQuery, &data.conn);
    malloc_trim(0);
    resetPeak();
    const long baseKb = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    builder.build();
    tree.viewport()->repaint();
    Build b;
    b.first = timer.elapsed();
    b.peakKb = statusKb("VmHWM") - baseKb;
    if (twice) {
        timer.restart();
        builder.build();
        tree.viewport()->repaint();
        b.second = timer.elapsed();
    }
    const std::function<int(const QModelIndex&)> count = [&](const QModelIndex& parent) {
        const int rows = tree.model()->rowCount(parent);
        int nodes = rows;
        for (int row = 0; row < rows; ++row)
            nodes += count(tree.model()->index(row, 0, parent));
        return nodes;
    };
    b.nodes = count(QModelIndex());
    return b;
}

QString describe(const Case& c)
{
    return QStringLiteral("%1%2%3")
        .arg(c.assets)
        .arg(c.pictures ? QStringLiteral(" +1MB pic") : QString())
        .arg(c.counts ? QStringLiteral(" counts %1").arg(c.counts) : QString());
}

double ratio(qint64 figure, qint64 reference)
{
    return double(figure) / double(qMax<qint64>(reference, 1));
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
        cases = {{10000, false, 2}, {50000, false, 2}, {200000, false, 2}};

    // The process's first paint of text loads the fonts and fills the glyph cache (about 16 ms and 5 MB
    // here). In the program the login dialog has paid that before the tree is built, so it is paid here
    // before the first case too, and shown apart.
    QElapsedTimer firstText;
    firstText.start();
    {
        QLabel label(QStringLiteral("用户名 密码 资产管理 电脑设备 12)张三[借:1]"));
        label.grab();
    }
    std::printf("# first text paint of the process, before the cases (as the login dialog's in the program): "
                "%lld ms\n",
                firstText.elapsed());
    std::printf(
        "# warm: the file in the page cache; cold: evicted from it with posix_fadvise before each run "
        "(the host may still cache it)\n");
    // The fixed part of a build, measured once on a file without assets.
    long emptyPeakKb = 0;
    {
        QTemporaryDir dir;
        const QString path = createEmptyDatabase(dir);
        treeBuild(path, false);
        emptyPeakKb = treeBuild(path, false).peakKb;
    }
    std::printf("# an empty tree's build peaks %.1f MB above the start\n", emptyPeakKb / 1024.0);
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = createEmptyDatabase(dir);
        {
            Connection conn;
            conn.open(path, defaultDatabasePassword());
            generate(conn, c);
        }
        const int loans = (c.assets + 9) / 10;
        // Warm: one read to fill the page cache, then the reference and the tree.
        treeRead(path);
        const BareRead read = treeRead(path);
        const Build warm = treeBuild(path, true);
        const double bytesPerNode = (warm.peakKb - emptyPeakKb) * 1024.0 / qMax(warm.nodes, 1);
        std::printf("tree assets=%d loans=%d build_ms=%lld rebuild_ms=%lld read_ms=%lld ratio=%.2f "
                    "rebuild_ratio=%.2f bytes_per_node=%.0f\n",
                    c.assets, loans, warm.first, warm.second, read.ms, ratio(warm.first, read.ms),
                    ratio(warm.second, read.ms), bytesPerNode);
        dropCache(path);
        const BareRead coldRead = treeRead(path);
        dropCache(path);
        const Build cold = treeBuild(path, false);
        std::printf("# case %s: nodes %d, peak %.1f MB above the start (read %.1f MB), file %.1f MB; "
                    "cold build %lld ms, cold read %lld ms, ratio %.2f\n",
                    qPrintable(describe(c)), warm.nodes, warm.peakKb / 1024.0, read.peakKb / 1024.0,
                    QFile(path).size() / 1048576.0, cold.first, coldRead.ms, ratio(cold.first, coldRead.ms));
        std::fflush(stdout);
    }
    return 0;
}
