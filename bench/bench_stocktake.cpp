// Times the stocktake over a scope of 10,000 assets: creating it, one scan counted and shown in the screen
// (the scan box's Enter until the line and the row are shown), and a 10,000-line scan file imported.
// Goals: create < 1 s, scan < 20 ms, import < 2 s.
// Usage: bench_stocktake [assets]   (default 10000)
#include "benchdb.h"

#include "assets/stocktake.h"
#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
void generate(Connection& conn, int assets)
{
    conn.exec(QStringLiteral("BEGIN"));
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    conn.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    for (int i = 1; i <= assets; ++i) {
        conn.exec(
            QStringLiteral("insert into dictionary (PID, caption, listid, buynumber, badnumber, borrow) "
                           "values (2, ?, ?, 3, 0, ?)"),
            {QStringLiteral("联想笔记本%1").arg(i), QStringLiteral("PC-000000%1").arg(i),
             i % 7 == 0 ? 1 : 0});
        if (i % 7 == 0)
            conn.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                                     "values (?, ?, '张三', 1, 1)"),
                      {i, QStringLiteral("PC-000000%1").arg(i)});
    }
    conn.exec(QStringLiteral("COMMIT"));
}
// Enter, as the scanner sends it after the number.
void pressEnter(QWidget* box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(box, &press);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int assets = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    // A message is answered at once and listed at the end: a box waiting for a click would be timed.
    QStringList messages;
    Messages::setResponder([&messages](const Messages::Message& m) {
        messages << m.text;
        return Messages::AnswerOk;
    });
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    Tdm data;
    data.open(path, defaultDatabasePassword());
    generate(data.conn, assets);

    QElapsedTimer timer;
    timer.start();
    const qint64 id = Stocktake::create(data.conn, 1, QStringLiteral("电脑设备"), QString());
    std::printf("create over %d assets: %lld ms\n", assets, timer.elapsed());

    Tfrmstocktake screen;
    screen.resize(1000, 700);
    screen.show();
    timer.restart();
    screen.openStocktake(id);
    std::printf("open in the screen: %lld ms\n", timer.elapsed());
    auto* box = screen.findChild<QLineEdit*>(QStringLiteral("edtScan"));
    QVector<qint64> times;
    for (int i = 0; i < 50; ++i) {
        box->setText(QStringLiteral("pc-000000%1").arg(1 + (i * 397) % assets));
        timer.restart();
        pressEnter(box);
        QApplication::processEvents(); // the row and the line painted
        times.append(timer.nsecsElapsed() / 1000);
    }
    std::sort(times.begin(), times.end());
    std::printf("scan counted and shown: median %.2f ms, worst %.2f ms (50 scans)\n", times[25] / 1000.0,
                times.last() / 1000.0);
    box->setText(QString(1000, u'X'));
    timer.restart();
    pressEnter(box);
    QApplication::processEvents();
    std::printf("1,000-character scan: %.2f ms\n", timer.nsecsElapsed() / 1e6);

    const QString file = dir.filePath(QStringLiteral("scans.txt"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    for (int i = 0; i < 10000; ++i)
        out.write(QStringLiteral("PC-000000%1\r\n").arg(1 + (i * 7) % (assets + 100)).toUtf8());
    out.close();
    timer.restart();
    const Stocktake::Imported done = Stocktake::importFile(data.conn, id, file);
    std::printf("import of 10,000 lines: %lld ms (%d counted, %d unknown)\n", timer.elapsed(), done.counted,
                done.unknown);
    for (const QString& text : messages)
        std::printf("# message answered: %s\n", qPrintable(text));
    return 0;
}
