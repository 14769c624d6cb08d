// Times the personnel tree build: departments with their active employees and the departed ones.
// Usage: bench_personnel [--photos] [departments employees]...   (default 50 10000, 200 50000, 500 200000)
// One employee in ten has departed; with --photos every employee has a 100 KB photograph. The reference is a
// bare read of the rows the tree shows; each figure runs until the shown tree has painted. bytes_per_node is
// the first build's peak memory above that of an empty tree's build, per node.
// Goals: ratio <= 2, bytes_per_node <= 300.
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"
#include "personnel/emptree.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <malloc.h>

namespace {
QByteArray photoBmp()
{
    QImage image(185, 185, QImage::Format_RGB888); // about 100 KB
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

void generate(Connection& conn, int departments, int employees, bool photos)
{
    const QByteArray photo = photos ? photoBmp() : QByteArray();
    conn.exec(QStringLiteral("BEGIN"));
    for (int d = 1; d <= departments; ++d)
        conn.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"),
                  {d, QStringLiteral("部门%1").arg(d)});
    for (int e = 1; e <= employees; ++e) {
        conn.exec(
            QStringLiteral("insert into employee (id, gid, name, status, branch) values (?, ?, ?, ?, ?)"),
            {e, QStringLiteral("G%1").arg(e), QStringLiteral("员工%1").arg(e), e % 10 == 0 ? 0 : 1,
             (e % departments) + 1});
        if (photos)
            conn.exec(QStringLiteral("insert into employee_pic (id, pic) values (?, ?)"), {e, photo});
    }
    conn.exec(QStringLiteral("update endid set branch=?, employee=?"), {departments + 1, employees});
    conn.exec(QStringLiteral("COMMIT"));
}
} // namespace

namespace {
struct Build {
    qint64 first = 0;
    qint64 second = 0;
    long peakKb = 0; // of the first build, above the resident size before it
    int nodes = 0;
};

// Until the shown tree has painted, on a fresh tree and again over the built one.
Build treeBuild(Tdm& data)
{
    QTreeView tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    PersonnelModel model;
    tree.setModel(&model);
    tree.resize(300, 600);
    tree.show();
    QApplication::processEvents();
    malloc_trim(0);
    resetPeak();
    const long baseKb = statusKb("VmRSS");
    Build b;
    QElapsedTimer timer;
    timer.start();
    buildemptree(data.braADOQuery, &model);
    tree.viewport()->repaint();
    b.first = timer.elapsed();
    b.peakKb = statusKb("VmHWM") - baseKb;
    timer.restart();
    buildemptree(data.braADOQuery, &model);
    tree.viewport()->repaint();
    b.second = timer.elapsed();
    b.nodes = model.rowCount();
    for (int i = 0; i < model.rowCount(); ++i)
        b.nodes += model.rowCount(model.index(i, 0));
    return b;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool photos = false;
    QList<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--photos") == 0)
            photos = true;
        else
            numbers << QByteArray(argv[i]).toInt();
    }
    if (numbers.size() < 2)
        numbers = {50, 10000, 200, 50000, 500, 200000};
    // The fixed part of a build, measured on a file without departments or employees.
    long emptyPeakKb = 0;
    {
        QTemporaryDir dir;
        Tdm data;
        data.open(createEmptyDatabase(dir), defaultDatabasePassword());
        treeBuild(data);
        emptyPeakKb = treeBuild(data).peakKb;
    }
    std::printf("# an empty tree's build peaks %.1f MB above the start\n", emptyPeakKb / 1024.0);
    for (int i = 0; i + 1 < numbers.size(); i += 2) {
        const int departments = numbers[i];
        const int employees = numbers[i + 1];
        QTemporaryDir dir;
        const QString path = createEmptyDatabase(dir);
        Tdm data;
        data.open(path, defaultDatabasePassword());
        generate(data.conn, departments, employees, photos);
        // The reference reads what the tree shows: the departments and every employee's number, name,
        // department and status.
        const QList<BareStatement> rows = {
            {QStringLiteral("select branch, name from bra order by branch"), {}},
            {QStringLiteral("select id, gid, name, branch, status from employee"), {}}};
        // The best of five of each, as the smaller cases take a few milliseconds.
        BareRead read = bareRead(data.conn, rows);
        Build b = treeBuild(data);
        for (int run = 0; run < 5; ++run) {
            const BareRead r = bareRead(data.conn, rows);
            if (r.ms < read.ms)
                read = r;
            const Build t = treeBuild(data);
            b.first = qMin(b.first, t.first);
            b.second = qMin(b.second, t.second);
        }
        std::printf("personnel departments=%d employees=%d%s build_ms=%lld rebuild_ms=%lld read_ms=%lld "
                    "ratio=%.2f rebuild_ratio=%.2f bytes_per_node=%.0f\n",
                    departments, employees, photos ? " photos=100KB" : "", b.first, b.second, read.ms,
                    double(b.first) / double(qMax<qint64>(read.ms, 1)),
                    double(b.second) / double(qMax<qint64>(read.ms, 1)),
                    (b.peakKb - emptyPeakKb) * 1024.0 / qMax(b.nodes, 1));
        std::printf("# nodes %d, build peak %.1f MB above the start, read peak %.1f MB\n", b.nodes,
                    b.peakKb / 1024.0, read.peakKb / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
