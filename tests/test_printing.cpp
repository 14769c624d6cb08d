// Printing to real queues: a print server of the test's own (cupsd with its own configuration; each job's
// document, the PDF the queue receives, kept in its spool), one queue whose default paper is US Letter and
// one A4 queue, both with the 4.23 mm (12 pt) unprintable edges of an office laser printer. Label sheets keep
// their die-cut positions on A4; lists keep their margins on the queue's own paper.
#include "fixture.h"

#include "assets/labels.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/modal.h"
#include "widgets/reportpage.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { checkModalActionsUsed(); }
    void labelsKeepTheirDieCutPositions_data();
    void labelsKeepTheirDieCutPositions();
    void labelsTheEdgesWouldCutAskFirst();
    void listsKeepTheirMarginsOnTheQueuesPaper_data();
    void listsKeepTheirMarginsOnTheQueuesPaper();

private:
    // The document of the latest job as the server received it (kept in its spool folder).
    QString lastJob() const;
    int completedJobs();
    bool waitForJobs(int count);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_server;
    QString m_skip;
};

namespace {
// A PostScript printer description with A4 and Letter, 12 pt unprintable on each side, that takes PDF as it
// is (no filter between the job and the queue's file).
QByteArray printerDescription(const char* defaultSize)
{
    QByteArray ppd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "OFFICE.PPD"
*Manufacturer: "Office"
*Product: "(Office Laser)"
*ModelName: "Office Laser"
*ShortNickName: "Office Laser"
*NickName: "Office Laser"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: SIZE
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: SIZE
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: SIZE
*ImageableArea A4/A4: "12 12 583 830"
*ImageableArea Letter/Letter: "12 12 600 780"
*DefaultPaperDimension: SIZE
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
)ppd";
    return ppd.replace("SIZE", defaultSize);
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// One of the print server's commands (the fixture runs any program given).
ProgramRun lp(const QString& command, const QStringList& args)
{
    return runBrimvale(args, QByteArray(), command);
}

// The next print preview prints to the queue, its printer set up first as the queue's print dialog leaves it.
void printNextPreviewToQueue(const QString& queue, const QPageLayout& dialogLayout)
{
    queueModalAction([queue, dialogLayout](QDialog* d) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(d);
        if (!dialog) {
            QTest::qFail("no print preview opened", __FILE__, __LINE__);
            d->reject();
            return;
        }
        dialog->printer()->setPrinterName(queue);
        dialog->printer()->setPageLayout(dialogLayout);
        d->findChild<QPrintPreviewWidget*>()->print();
        d->reject();
    });
}

// The queue's paper with its 12 pt unprintable edges, as its print dialog sets the printer up.
QPageLayout queueLayout(QPageSize::PageSizeId paper)
{
    QPageLayout layout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Point);
    layout.setMinimumMargins(QMarginsF(12, 12, 12, 12));
    return layout;
}

LabelJob labelJob(const char* sheet)
{
    LabelJob job;
    job.sheet = findLabelSheet(QString::fromLatin1(sheet));
    job.company = QStringLiteral("青石贸易有限公司");
    for (int i = 1; i <= job.sheet->perSheet(); ++i)
        job.assets.append(
            {QStringLiteral("笔记本%1").arg(i), QStringLiteral("PC-000000%1").arg(1000 + i), 1});
    return job;
}

void compareWords(const QString& got, const QString& expected)
{
    const QVector<PdfWord> g = pdfWords(got);
    const QVector<PdfWord> e = pdfWords(expected);
    QCOMPARE(g.size(), e.size());
    QVERIFY(!e.isEmpty());
    for (int i = 0; i < e.size(); ++i) {
        QCOMPARE(g[i].text, e[i].text);
        const QRectF a = g[i].box;
        const QRectF b = e[i].box;
        // Half a point: the same place on the paper, no scale (a 91 % scale moves the last row by 25 mm).
        QVERIFY2(qAbs(a.left() - b.left()) < 0.5 && qAbs(a.top() - b.top()) < 0.5 &&
                     qAbs(a.right() - b.right()) < 0.5,
                 qPrintable(QStringLiteral("%1 at %2,%3 instead of %4,%5")
                                .arg(e[i].text)
                                .arg(a.left())
                                .arg(a.top())
                                .arg(b.left())
                                .arg(b.top())));
    }
}
} // namespace

void TestPrinting::initTestCase()
{
    const QString cupsd =
        QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
    if (cupsd.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty()) {
        m_skip = QStringLiteral(
            "cupsd or lpadmin missing (scripts/setup.sh installs cups-daemon and cups-client)");
        return;
    }
    // In /tmp itself: the server's own user works in its folders.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/brimvale-cups-XXXXXX"));
    QVERIFY(m_dir->isValid());
    const QString root = m_dir->path();
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd"})
        QVERIFY(QDir(root).mkpath(QString::fromLatin1(sub)));
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    QFile::setPermissions(root, open);
    QFile::setPermissions(root + QStringLiteral("/tmp"),
                          open | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    const QString socket = root + QStringLiteral("/cups.sock");
    QVERIFY(writeText(
        root + QStringLiteral("/cupsd.conf"),
        QStringLiteral(
            "Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "PreserveJobFiles Yes\n<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
            "  </Limit>\n</Policy>\n")
            .arg(socket)
            .toUtf8()));
    // The server refuses to run its jobs as root: as root it runs them as lp.
    const QString user = getuid() == 0 ? QStringLiteral("User lp\nGroup lp\n") : QString();
    QVERIFY(
        writeText(root + QStringLiteral("/cups-files.conf"),
                  QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                 "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                                 "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n%2")
                      .arg(root, user)
                      .toUtf8()));
    m_server.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                           QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    QVERIFY(m_server.waitForStarted());
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        QTest::qWait(50);
    if (!QFile::exists(socket)) {
        m_skip = QStringLiteral("cupsd did not start here: ") + QString::fromUtf8(m_server.readAll());
        return;
    }
    for (const auto& [queue, paper] : {std::pair{"letter", "Letter"}, std::pair{"a4margins", "A4"}}) {
        const QString ppd = root + QStringLiteral("/%1.ppd").arg(QLatin1String(queue));
        QVERIFY(writeText(ppd, printerDescription(paper)));
        const ProgramRun added =
            lp(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), QString::fromLatin1(queue), QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("file:///dev/null"), QStringLiteral("-P"), ppd});
        QVERIFY2(added.status == 0, qPrintable(added.err));
    }
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("letter")));
    QCOMPARE(QPrinterInfo::printerInfo(QStringLiteral("letter")).defaultPageSize().id(), QPageSize::Letter);
}

void TestPrinting::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QString TestPrinting::lastJob() const
{
    const QStringList jobs = QDir(m_dir->filePath(QStringLiteral("spool")))
                                 .entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name);
    return jobs.isEmpty() ? QString() : m_dir->filePath(QStringLiteral("spool/") + jobs.last());
}

int TestPrinting::completedJobs()
{
    const ProgramRun jobs = lp(QStringLiteral("lpstat"),
                               {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o")});
    return int(jobs.out.split(u'\n', Qt::SkipEmptyParts).size());
}

// Until that many jobs are done (the server writes each queue's file when its job completes).
bool TestPrinting::waitForJobs(int count)
{
    for (int i = 0; i < 200; ++i) {
        if (completedJobs() >= count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

void TestPrinting::labelsKeepTheirDieCutPositions_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QPageLayout>("dialogLayout");
    QTest::newRow("Letter-default queue") << "letter" << queueLayout(QPageSize::Letter);
    QTest::newRow("A4 queue with 4.23 mm edges") << "a4margins" << queueLayout(QPageSize::A4);
}

// The sheet the queue receives through the preview's print: A4, every text where the PDF file has it.
void TestPrinting::labelsKeepTheirDieCutPositions()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QFETCH(QString, queue);
    QFETCH(QPageLayout, dialogLayout);
    const QVector<ReportPage> pages = labelPages(labelJob("2x7"));
    const QString reference = m_dir->filePath(QStringLiteral("reference-%1.pdf").arg(queue));
    renderReportPdf(pages, ReportValues(), reference);

    const int done = completedJobs();
    MessageScript script; // the 2×7 sheet keeps 4.65 mm from the paper's edges: no question
    printNextPreviewToQueue(queue, dialogLayout);
    previewReport(pages, ReportValues(), nullptr);
    VERIFY_SCRIPT(script);
    QVERIFY(waitForJobs(done + 1));
    QVERIFY2(pdfInfo(lastJob(), QStringLiteral("Page size")).contains(QStringLiteral("(A4)")),
             qPrintable(pdfInfo(lastJob(), QStringLiteral("Page size"))));
    compareWords(lastJob(), reference);
}

// The 3×8 sheet reaches the paper's edges: the question names the printer's edge and what it would cut;
// 否 prints nothing, 是 the sheet as it is.
void TestPrinting::labelsTheEdgesWouldCutAskFirst()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    const QVector<ReportPage> pages = labelPages(labelJob("3x8"));
    const QString reference = m_dir->filePath(QStringLiteral("reference-3x8.pdf"));
    renderReportPdf(pages, ReportValues(), reference);
    const QString question = QStringLiteral(
        "打印机不能打印纸边 4.2 毫米以内，最上一行、最下一行、最左一列和最右一列标签会被切掉，继续打印吗？");
    const int done = completedJobs();
    for (const Messages::Answer answer : {Messages::AnswerNo, Messages::AnswerYes}) {
        MessageScript script;
        script.expectConfirm(question, QStringLiteral("提示"), Messages::Warning, answer);
        printNextPreviewToQueue(QStringLiteral("a4margins"), queueLayout(QPageSize::A4));
        previewReport(pages, ReportValues(), nullptr);
        VERIFY_SCRIPT(script);
    }
    QVERIFY(waitForJobs(done + 1));
    QCOMPARE(completedJobs(), done + 1);
    compareWords(lastJob(), reference);
}

void TestPrinting::listsKeepTheirMarginsOnTheQueuesPaper_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QPageLayout>("dialogLayout");
    QTest::addColumn<QString>("paper");
    QTest::newRow("Letter-default queue") << "letter" << queueLayout(QPageSize::Letter) << "(letter)";
    QTest::newRow("A4 queue with 4.23 mm edges") << "a4margins" << queueLayout(QPageSize::A4) << "(A4)";
}

// On the queue's own paper, the page header and the grid start 12 mm from the paper's top left corner.
void TestPrinting::listsKeepTheirMarginsOnTheQueuesPaper()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QFETCH(QString, queue);
    QFETCH(QPageLayout, dialogLayout);
    QFETCH(QString, paper);
    TestDatabase db;
    db.exec(QStringLiteral("insert into combounit (name, memo, type) values ('办公', '日常办公', 3), "
                           "('研发', '实验室', 3)"));
    Dataset rows(&db.dm->conn);
    rows.open(QStringLiteral("select name, memo from combounit order by name"));
    DataGrid grid;
    grid.setColumns({QStringLiteral("name"), QStringLiteral("memo")},
                    {QStringLiteral("名称"), QStringLiteral("备注")});
    grid.setDataset(&rows);

    const int done = completedJobs();
    printNextPreviewToQueue(queue, dialogLayout);
    printgrid(&grid, QStringLiteral("[清单]"), QStringLiteral("部门：财务部"));
    QVERIFY(waitForJobs(done + 1));
    QVERIFY2(pdfInfo(lastJob(), QStringLiteral("Page size")).contains(paper),
             qPrintable(pdfInfo(lastJob(), QStringLiteral("Page size"))));
    const QVector<PdfWord> printed = pdfWords(lastJob());
    QVERIFY(!printed.isEmpty());
    qreal left = 1e9;
    qreal top = 1e9;
    for (const PdfWord& w : printed) {
        left = qMin(left, w.box.left());
        top = qMin(top, w.box.top());
    }
    const qreal margin = 12 * 72 / 25.4; // 34 pt
    QVERIFY2(left >= margin - 0.5 && left < margin + 6, qPrintable(QString::number(left)));
    QVERIFY2(top >= margin - 0.5 && top < margin + 6, qPrintable(QString::number(top)));
}

BRIMVALE_TEST_MAIN(TestPrinting)
#include "test_printing.moc"
