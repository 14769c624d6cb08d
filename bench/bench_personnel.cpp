// Times the personnel tree build: departments with their active employees and the departed ones.
// Usage: bench_personnel [--photos] [departments employees]...   (default 200 20000, 50 5000, 500 50000)
// One employee in ten has departed; with --photos every employee has a 100 KB photograph. The reference is a
// bare read of the rows the tree shows; each figure runs until the shown tree has painted.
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
#include <QTreeWidget>
#include <cstdio>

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
        numbers = {200, 20000, 50, 5000, 500, 50000};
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
        const QList<Statement> rows = {
            {QStringLiteral("select branch, name from bra order by branch"), {}},
            {QStringLiteral("select id, gid, name, branch, status from employee"), {}}};
        bareRead(data.conn, rows);
        const BareRead read = bareRead(data.conn, rows);
        QTreeWidget tree;
        tree.resize(300, 600);
        tree.show();
        QApplication::processEvents();
        resetPeak();
        // Until the shown tree has painted, on a fresh tree and again over the built one.
        QElapsedTimer timer;
        timer.start();
        buildemptree(data.braADOQuery, data.ADOQuery1, &tree);
        tree.viewport()->repaint();
        const qint64 first = timer.elapsed();
        timer.restart();
        buildemptree(data.braADOQuery, data.ADOQuery1, &tree);
        tree.viewport()->repaint();
        const qint64 second = timer.elapsed();
        const long peakKb = statusKb("VmHWM");
        for (const auto& [name, ms] : {std::pair{"build", first}, std::pair{"rebuild", second}})
            std::printf("case=%s departments=%d employees=%d%s ms=%lld reference_ms=%lld ratio=%.2f peak_mb=%.1f\n",
                        name, departments, employees, photos ? " photos=100KB" : "", ms, read.ms,
                        double(ms) / double(qMax<qint64>(read.ms, 1)), peakKb / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
