// Writes 100,000 rows x 14 columns of mixed Chinese text, numbers, money and dates through the export's sheet
// writer, as .xls, .xlsx and CSV, and reports time, size and peak memory of each (goal: .xlsx within 3 times
// the .xls).
// Usage: bench_xlswriter [runs] [formats] [output-folder]   (default: 1 run of xls,xlsx,csv into a temporary
// folder, removed afterwards; a single format is handy under a profiler)

#include "data/errors.h"
#include "data/money.h"
#include "data/sheetwriter.h"
#include "memory.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 14;

QVariantList makeRow(int i, const QStringList& names, const QStringList& places)
{
    if (i == 0) {
        QVariantList title;
        for (int c = 0; c < kColumns; ++c)
            title << QString::fromUtf8("列%1").arg(c + 1);
        return title;
    }
    const QDate base(2015, 1, 1);
    return {i,
            QString::fromUtf8("ZC%1").arg(i, 8, 10, QChar('0')),
            names.at(i % names.size()),
            places.at(i % places.size()),
            base.addDays(i % 3650),
            QVariant::fromValue(Money::fromUnits(qint64(i % 1000) * 123456)),
            i % 50,
            QString::fromUtf8("规格型号-%1").arg(i % 97),
            base.addDays((i * 7) % 3650),
            QVariant::fromValue(Money::fromUnits(qint64(i) * 100)),
            i % 3 == 0 ? QVariant() : QVariant(QString::fromUtf8("备注：第%1条记录").arg(i)),
            qlonglong(i) * 100000,
            places.at((i / 7) % places.size()),
            i % 2 == 0};
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList names = {QString::fromUtf8("张三"), QString::fromUtf8("李四"),
                               QString::fromUtf8("王五"), QString::fromUtf8("赵六"),
                               QString::fromUtf8("孙七")};
    const QStringList places = {QString::fromUtf8("一号仓库"), QString::fromUtf8("二号仓库东区"),
                                QString::fromUtf8("办公楼三层"), QString::fromUtf8("Warehouse B")};
    // The rows are made once, so that only the writer is timed.
    QVector<QVariantList> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows << makeRow(i, names, places);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    QTemporaryDir tmp;
    const QStringList formats =
        QString::fromLatin1(argc > 2 ? argv[2] : "xls,xlsx,csv").split(u',', Qt::SkipEmptyParts);
    const QDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) : tmp.path());
    std::printf("rows: %d x %d columns\n", kRows, kColumns);
    for (int run = 0; run < runs; ++run) {
        qint64 xlsMs = 1;
        for (const QString& format : formats) {
            const QString name = QStringLiteral("bench.") + format;
            const QString path = dir.filePath(name);
            resetPeak();
            const long rssBefore = statusKb("VmRSS");
            QElapsedTimer timer;
            timer.start();
            try {
                writeSheetFile(path, sheetFormatOf(path), kRows, QVector<int>(kColumns, 90),
                               [&](SheetWriter& w) {
                                   for (const QVariantList& row : rows)
                                       w.addRow(row);
                               });
            } catch (const FileError& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
                return 1;
            }
            const qint64 ms = std::max<qint64>(1, timer.elapsed());
            if (path.endsWith(QLatin1String(".xls")))
                xlsMs = ms;
            std::printf(
                "%-10s %6lld ms (%5.2f times the .xls), file %6.1f MB, peak %6.1f MB above the rows\n",
                qPrintable(name), static_cast<long long>(ms), double(ms) / xlsMs,
                QFileInfo(path).size() / 1048576.0, (statusKb("VmHWM") - rssBefore) / 1024.0);
        }
    }
    return 0;
}
