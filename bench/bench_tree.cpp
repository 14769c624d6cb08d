// Times the full asset tree build for growing catalogues, with one loan out per ten assets.
// Usage: bench_tree [--pictures] [asset counts...]   (default 1000 10000 50000)
// With --pictures every asset carries a 1 MB BMP picture.
#include "memory.h"

#include "assets/assettree.h"
#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {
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

void generate(Connection& conn, int assets, bool pictures)
{
    const QByteArray picture = pictures ? megabyteBmp() : QByteArray();
    const int classes = 10;
    const int subclassesPerClass = 10;
    conn.exec(QStringLiteral("BEGIN"));
    int id = 0;
    QVector<int> subclassIds;
    for (int c = 0; c < classes; ++c) {
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (?, 0, ?)"),
                  {++id, QStringLiteral("类别%1").arg(c)});
        const int classId = id;
        for (int s = 0; s < subclassesPerClass; ++s) {
            conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (?, ?, ?, ?)"),
                      {++id, classId, QStringLiteral("小类%1-%2").arg(c).arg(s), QStringLiteral("P%1%2").arg(c).arg(s)});
            subclassIds << id;
        }
    }
    for (int a = 0; a < assets; ++a) {
        const QString listid = QStringLiteral("A-000000%1").arg(a + 1);
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, buynumber, buyprice) "
                                 "values (?, ?, ?, ?, 0, 5, 100000)"),
                  {++id, subclassIds[a % subclassIds.size()], QStringLiteral("资产%1").arg(a), listid});
        if (pictures)
            conn.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"), {id, picture});
        if (a % 10 == 0)
            conn.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                                     "values (?, ?, '张三', 1, 1)"),
                      {a / 10 + 1, listid});
    }
    conn.exec(QStringLiteral("COMMIT"));
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool pictures = false;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--pictures") == 0)
            pictures = true;
        else
            sizes << QByteArray(argv[i]).toInt();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000, 50000};
    std::printf("%10s %12s %12s %14s\n", "assets", "build ms", "rebuild ms", "peak MB");
    for (int assets : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
        QFile source(QStringLiteral(BRIMVALE_SCHEMA));
        source.open(QIODevice::ReadOnly);
        createDatabase(path, defaultDatabasePassword(), QString::fromUtf8(source.readAll()));
        Tdm data;
        data.open(path, defaultDatabasePassword());
        generate(data.conn, assets, pictures);
        QTreeWidget tree;
        AssetTree builder(&tree, data.ADOQuery, &data.conn);
        QElapsedTimer timer;
        timer.start();
        builder.build();
        const qint64 first = timer.elapsed();
        timer.restart();
        builder.build();
        const qint64 second = timer.elapsed();
        std::printf("%10d %12lld %12lld %14.1f%s\n", assets, first, second, statusKb("VmHWM") / 1024.0,
                    pictures ? "  (1 MB picture per asset)" : "");
        std::fflush(stdout);
    }
    return 0;
}
