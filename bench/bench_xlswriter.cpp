// Writes 100,000 rows x 14 columns of mixed Chinese text, numbers and dates and reports time and peak memory.
// Usage: bench_xlswriter [output.xls]   (default: a temporary file, removed afterwards)

#include "data/errors.h"
#include "data/xlswriter.h"
#include "memory.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 14;

QVariantList makeRow(int i, const QStringList& names, const QStringList& places) {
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
            (i % 1000) * 12.3456,
            i % 50,
            QString::fromUtf8("规格型号-%1").arg(i % 97),
            base.addDays((i * 7) % 3650),
            i * 0.01,
            i % 3 == 0 ? QVariant() : QVariant(QString::fromUtf8("备注：第%1条记录").arg(i)),
            qlonglong(i) * 100000,
            places.at((i / 7) % places.size()),
            i % 2 == 0};
}

} // namespace

int main(int argc, char** argv) {
    const QStringList names = {QString::fromUtf8("张三"), QString::fromUtf8("李四"),
                               QString::fromUtf8("王五"), QString::fromUtf8("赵六"),
                               QString::fromUtf8("孙七")};
    const QStringList places = {QString::fromUtf8("一号仓库"), QString::fromUtf8("二号仓库东区"),
                                QString::fromUtf8("办公楼三层"), QString::fromUtf8("Warehouse B")};

    QTemporaryDir dir;
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("bench.xls");
    const long rssBefore = statusKb("VmHWM");

    QElapsedTimer timer;
    timer.start();
    try {
        XlsWriter writer(path, kRows);
        writer.begin();
        for (int i = 0; i < kRows; ++i)
            writer.addRow(makeRow(i, names, places));
        writer.finish();
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const qint64 ms = timer.elapsed();

    std::printf("rows: %d x %d columns\n", kRows, kColumns);
    std::printf("time: %lld ms\n", static_cast<long long>(ms));
    std::printf("file: %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    std::printf("peak memory (VmHWM): %.1f MB (%.1f MB before writing)\n", statusKb("VmHWM") / 1024.0,
                rssBefore / 1024.0);
    return 0;
}
