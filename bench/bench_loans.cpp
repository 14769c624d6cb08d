// Times the loan screens: the voucher preview (page laid out and painted into Qt's print preview) and the
// employee asset overview of one employee with 5,000 loan records in the three states, among the records
// of other employees. Goals: voucher preview < 0.3 s, overview < 0.5 s.
// Usage: bench_loans [records] [voucher.pdf]   (default 5000; with a file name the voucher is also
// written there as PDF, to look at).
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"
#include "movements/borallunit.h"
#include "movements/prnunit.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {
void generate(Connection& conn, int records)
{
    conn.exec(QStringLiteral("BEGIN"));
    conn.exec(QStringLiteral(
        "insert into employee (id, gid, name, status, branch) values (7, 'G7', '张三', 1, 1)"));
    const QString memo = QStringLiteral("借用时外壳完好，附带电源适配器和包。").repeated(3);
    // The employee's records, and as many again of other employees.
    for (int i = 0; i < 2 * records; ++i) {
        const int eid = i % 2 ? 8 + i % 50 : 7;
        conn.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                           "borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, eid1, "
                           "borrowstatus) values (?, ?, ?, '张三', '2024-03-01', '2024-03-31', ?, '出差', "
                           "'王经理', '赵会计', ?, ?, 0, ?)"),
            {i + 1, QStringLiteral("PC-000000%1").arg(i % 400), QStringLiteral("联想笔记本%1").arg(i % 400),
             i % 5 + 1, memo, eid, (i / 2) % 3});
    }
    conn.exec(QStringLiteral("COMMIT"));
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    Tdm data;
    data.open(path, defaultDatabasePassword());
    generate(data.conn, records);

    // Voucher preview: from the command until the preview has painted its page.
    data.ADOlastborrow->open(QStringLiteral("select * from isborrow where id=1"));
    Tfrmprn prn;
    QElapsedTimer timer;
    for (int run = 0; run < 3; ++run) {
        qint64 shown = -1;
        int pages = 0;
        queueModalAction([&](QDialog* d) {
            pages = d->findChild<QPrintPreviewWidget*>()->pageCount();
            shown = timer.elapsed();
            d->reject();
        });
        timer.start();
        prn.preview(nullptr);
        std::printf("voucher preview %d: %lld ms (%d page)\n", run + 1, shown, pages);
    }
    if (argc > 2) {
        renderVoucherPdf(Voucher::LoanReturn, data.ADOlastborrow, QString::fromLocal8Bit(argv[2]));
        std::printf("voucher written to %s\n", argv[2]);
    }

    // Overview: from the command until the dialog runs with its three lists loaded.
    data.ADOempcg->open(QStringLiteral("select * from employee where id=7"));
    Tfrmborall overview;
    for (int run = 0; run < 3; ++run) {
        qint64 shown = -1;
        QString counts;
        queueModalAction([&](QDialog*) {
            shown = timer.elapsed();
            counts = QStringLiteral("%1/%2/%3")
                         .arg(overview.returnedGrid()->rowCount())
                         .arg(overview.requisitionGrid()->rowCount())
                         .arg(overview.onLoanGrid()->rowCount());
            overview.reject();
        });
        timer.start();
        overview.run();
        std::printf("overview of %d records %d: %lld ms (returned/requisitioned/on loan %s), peak %.1f MB\n",
                    records, run + 1, shown, qPrintable(counts), statusKb("VmHWM") / 1024.0);
    }
    return 0;
}
