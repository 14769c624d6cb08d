// Times the label sheets: 1,000 assets rendered to a PDF file, for each sheet and code kind. Goal: < 5 s.
// Usage: bench_labels [labels] [out.pdf]   (default 1000; with a file name the last run is kept there).
#include "assets/labels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    const QString out =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("labels.pdf"));
    LabelJob job;
    job.company = QStringLiteral("青石贸易有限公司");
    for (int i = 1; i <= count; ++i)
        job.assets.append(
            {QStringLiteral("联想笔记本电脑 %1").arg(i), QStringLiteral("PC-000000%1").arg(i), 1});
    const struct {
        LabelCode code;
        const char* name;
    } codes[] = {{LabelCode::Qr, "qr"}, {LabelCode::Code128, "code128"}, {LabelCode::Both, "both"}};
    for (const LabelSheet& sheet : labelSheets()) {
        for (const auto& c : codes) {
            job.sheet = &sheet;
            job.code = c.code;
            QElapsedTimer timer;
            timer.start();
            const QVector<ReportPage> pages = labelPages(job);
            renderReportPdf(pages, ReportValues(), out);
            std::printf("%d labels, sheet %s, %s: %lld ms (%lld pages, %lld KB)\n", count, sheet.key, c.name,
                        timer.elapsed(), qlonglong(pages.size()), QFileInfo(out).size() / 1024);
        }
    }
    return 0;
}
