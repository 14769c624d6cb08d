#include "fixture.h"

#include "data/csv.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/money.h"
#include "data/settings.h"
#include "data/sheetwriter.h"
#include "data/stocktake.h"
#include "settings/sysinit.h"
#include "widgets/modal.h"
#include "widgets/reportpage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Every file the operator names, read or written: special files refused before they can block, limits per
// use, writes that appear whole or not at all, and failures reported in Chinese with exit status 1.
class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void readersRefuseSpecialFiles_data();
    void readersRefuseSpecialFiles();
    void readersStopAtTheirLimit();
    void writersRefuseSpecialTargetsAndLeaveThem_data();
    void writersRefuseSpecialTargetsAndLeaveThem();
    void failedWritesKeepTheOldFileAndExitOne_data();
    void failedWritesKeepTheOldFileAndExitOne();
    void reportsOntoAFullDeviceExitOne();
    void exportReplacesOnlyWhenComplete();
    void csvTextCellsCannotBecomeFormulas();
};

namespace {
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A special file of the kind at path (a device is the system's own); the path to use, empty on failure.
// sockets keeps a bound socket open for the test's life.
QString makeSpecial(const QString& kind, const QString& path, const QString& device, QVector<int>* sockets)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native(path).constData(), 0600) == 0 ? path : QString();
    if (kind == QLatin1String("device"))
        return device;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? path : QString();
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, native(path).constData(), sizeof(address.sun_path));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0)
            return QString();
        sockets->append(fd);
        return path;
    }
    return QString();
}

const char* const KindWords[][2] = {
    {"fifo", "命名管道"}, {"device", "设备文件"}, {"socket", "套接字"}, {"folder", "目录"}};

// The catalogue the label and import commands need: one subclass with its prefix, three assets.
void seedAssets(TestDatabase& db)
{
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (1, 0, '电脑设备', null), "
                       "(2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, buynumber) values "
                           "(4, 2, '联想笔记本', 'PC-0000001', 1), (5, 2, '戴尔笔记本', 'PC-0000002', 1), "
                           "(6, 2, '苹果笔记本', 'PC-0000003', 1)"));
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Runs the program under a file size limit of a few KB (the shell's ulimit, in the child alone).
ProgramRun runLimited(const QStringList& args)
{
    QStringList quoted;
    for (const QString& a : args)
        quoted << u'\'' + a + u'\'';
    return runBrimvale(
        {QStringLiteral("-c"),
         QStringLiteral("ulimit -f 4; exec '%1' %2").arg(QStringLiteral(BRIMVALE_APP), quoted.join(u' '))},
        QByteArray(), QStringLiteral("/bin/sh"));
}
} // namespace

void TestFiles::readersRefuseSpecialFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("word");
    for (const char* reader : {"password file", "import", "--database", "scan file", "restore"})
        for (const auto& kind : KindWords)
            QTest::addRow("%s from a %s", reader, kind[0]) << reader << kind[0] << QString::fromUtf8(kind[1]);
}

// Each reader meets a pipe without a writer, /dev/zero, a socket and a folder: refused at once with the
// kind named, exit status 1 for the commands, and the special file still there.
void TestFiles::readersRefuseSpecialFiles()
{
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    QFETCH(QString, word);
    TestDatabase db;
    seedAssets(db);
    QVector<int> sockets;
    const QString path =
        makeSpecial(kind, db.folder() + QStringLiteral("/special"), QStringLiteral("/dev/zero"), &sockets);
    QVERIFY(!path.isEmpty());
    const QString reason = QStringLiteral("不是普通文件（%1）").arg(word);

    QString message;
    if (reader == QLatin1String("scan file") || reader == QLatin1String("restore")) {
        if (reader == QLatin1String("scan file")) {
            const qint64 id = Stocktake::create(db.dm->conn, 0, QStringLiteral("全部"), QString());
            message = errorOf([&] { Stocktake::importFile(db.dm->conn, id, path); });
            QCOMPARE(db.count(QStringLiteral("stocktakescan")), 0);
        } else {
            queueFileName(path);
            MessageScript script;
            script.expect(QStringLiteral("数据恢复失败，数据未做任何改变。\n无法读取备份文件：%1（%2）")
                              .arg(path, reason));
            dataRestore(nullptr, db.path(), [] { QFAIL("the program must not close"); });
            VERIFY_SCRIPT(script);
            message = path + reason;
        }
    } else {
        QStringList args;
        if (reader == QLatin1String("password file"))
            args = db.commandOptions(path) << QStringLiteral("--overdue");
        else if (reader == QLatin1String("import"))
            args = db.commandOptions() << QStringLiteral("--import") << QStringLiteral("assets") << path
                                       << QStringLiteral("--into") << QStringLiteral("PC");
        else
            args = QStringList{QStringLiteral("--database"), path, QStringLiteral("--check")};
        const ProgramRun run = runBrimvale(args);
        QCOMPARE(run.status, 1);
        message = run.err;
    }
    QVERIFY2(message.contains(reason) && message.contains(path), qPrintable(message));
    struct stat info {};
    QCOMPARE(::lstat(native(path).constData(), &info), 0);
    QVERIFY(!S_ISREG(info.st_mode));
    QCOMPARE(db.count(QStringLiteral("dictionary")), 5);
    for (int fd : sockets)
        ::close(fd);
}

// A password file is read as far as its first line (at most 4 KB), an import file up to 200 MB.
void TestFiles::readersStopAtTheirLimit()
{
    TestDatabase db;
    seedAssets(db);
    const QString password = db.folder() + QStringLiteral("/password.txt");
    // A report: a command on either engine.
    const QStringList check = db.commandOptions(password) << QStringLiteral("--overdue");

    // The right password, then a megabyte that is never read.
    writeFile(password, db.secret().toUtf8() + "\n" + QByteArray(1 << 20, 'x'));
    QCOMPARE(runBrimvale(check).status, 0);
    writeFile(password, QByteArray(5000, 'x'));
    ProgramRun run = runBrimvale(check);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("密码文件的第一行超过 4096 字节")), qPrintable(run.err));

    // Sparse, so it takes no disk: refused by its size before anything is parsed.
    const QString big = db.folder() + QStringLiteral("/big.csv");
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(201LL * 1024 * 1024));
    f.close();
    run = runBrimvale(db.commandOptions() << QStringLiteral("--import") << QStringLiteral("assets") << big
                                          << QStringLiteral("--into") << QStringLiteral("PC"));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("无法读取文件：%1（文件超过 200 MB）").arg(big)),
             qPrintable(run.err));
}

void TestFiles::writersRefuseSpecialTargetsAndLeaveThem_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const struct {
        const char* name;
        const char* what;
    } writers[] = {{"--labels-pdf", "PDF文件"}, {"--backup", "备份文件"},   {"export.xls", "导出文件"},
                   {"export.xlsx", "导出文件"}, {"export.csv", "导出文件"}, {"report pdf", "PDF文件"}};
    for (const auto& w : writers) {
        for (const auto& kind : KindWords)
            QTest::addRow("%s onto a %s", w.name, kind[0])
                << w.name << kind[0]
                << QStringLiteral("这是%1，不能用作%2")
                       .arg(QString::fromUtf8(kind[1]), QString::fromUtf8(w.what));
        QTest::addRow("%s onto a read-only file", w.name)
            << w.name << "read-only" << QStringLiteral("文件是只读的");
    }
}

// A special file or a read-only file at the target is refused before anything is written, and stays as it
// was (today's FIFO is neither waited on nor deleted); no partial file is left beside it.
void TestFiles::writersRefuseSpecialTargetsAndLeaveThem()
{
    QFETCH(QString, writer);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestDatabase db;
    seedAssets(db);
    QVector<int> sockets;
    const QString target = db.folder() + QStringLiteral("/out/target");
    QVERIFY(QDir().mkpath(db.folder() + QStringLiteral("/out")));
    QString path;
    if (kind == QLatin1String("read-only")) {
        writeFile(target, "old");
        QCOMPARE(::chmod(native(target).constData(), 0444), 0);
        path = target;
    } else {
        path = makeSpecial(kind, target, QStringLiteral("/dev/null"), &sockets);
    }
    QVERIFY(!path.isEmpty());
    struct stat before {};
    QCOMPARE(::lstat(native(path).constData(), &before), 0);

    QString message;
    if (writer.startsWith(u'-')) {
        const ProgramRun run = runBrimvale(db.commandOptions() << writer << path);
        QCOMPARE(run.status, 1);
        message = run.err;
    } else if (writer == QLatin1String("report pdf")) {
        message = errorOf([&] { renderReportPdf(ReportPage(), ReportValues(), path); });
    } else {
        message = errorOf([&] {
            writeSheetFile(path, sheetFormatOf(writer), 1, {},
                           [](SheetWriter& w) { w.addRow({QStringLiteral("名称")}); });
        });
    }
    QVERIFY2(message.contains(QStringLiteral("%1（%2）").arg(path, reason)), qPrintable(message));
    struct stat after {};
    QCOMPARE(::lstat(native(path).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    if (kind == QLatin1String("read-only"))
        QCOMPARE(fileBytes(path), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".part")));
    QCOMPARE(QDir(db.folder() + QStringLiteral("/out"))
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             kind == QLatin1String("device") ? 0 : 1);
    for (int fd : sockets)
        ::close(fd);
}

void TestFiles::failedWritesKeepTheOldFileAndExitOne_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("--labels-pdf") << "--labels-pdf";
    QTest::newRow("--backup") << "--backup";
}

// A full disk, as a file size limit of 4 KB on the child: exit 1, a Chinese reason, the old file intact.
void TestFiles::failedWritesKeepTheOldFileAndExitOne()
{
    QFETCH(QString, command);
    TestDatabase db;
    seedAssets(db);
    const QString target = db.folder() + QStringLiteral("/old.out");
    writeFile(target, "old");
    const ProgramRun run = runLimited(db.commandOptions() << command << target);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("（文件超过了允许的大小）")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("File too large")) &&
                 !run.err.contains(QStringLiteral("QPainter")),
             qPrintable(run.err));
    QCOMPARE(fileBytes(target), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
}

// Standard output on a full device: the report is lost, and each report command says so.
void TestFiles::reportsOntoAFullDeviceExitOne()
{
    TestDatabase db;
    seedAssets(db);
    for (const QString& report : {QStringLiteral("--overdue"), QStringLiteral("--card PC-0000001"),
                                  QStringLiteral("--reminders"), QStringLiteral("--log")}) {
        const ProgramRun full = runBrimvale(
            {QStringLiteral("-c"),
             QStringLiteral("exec '%1' '%2' %3 > /dev/full")
                 .arg(QStringLiteral(BRIMVALE_APP), db.commandOptions().join(QStringLiteral("' '")), report)},
            QByteArray(), QStringLiteral("/bin/sh"));
        QCOMPARE(full.status, 1);
        QVERIFY2(full.err.contains(QStringLiteral("无法写入标准输出（磁盘空间不足）")),
                 qPrintable(report + full.err));
    }
}

// In the program itself: an export that fails halfway (a file size limit) keeps the old file; one that
// succeeds replaces it in one step, keeping its mode.
void TestFiles::exportReplacesOnlyWhenComplete()
{
    QTemporaryDir dir;
    for (const char* name : {"list.xls", "list.xlsx", "list.csv"}) {
        const QString target = dir.filePath(QString::fromLatin1(name));
        writeFile(target, "old");
        QCOMPARE(::chmod(native(target).constData(), 0640), 0);
        const auto rows = [](SheetWriter& w) {
            for (int i = 0; i < 3000; ++i)
                w.addRow(
                    {QStringLiteral("资产%1，备注很长很长").arg(i), double(i), QDate(2026, 1, 1 + i % 28)});
        };
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        // The writers put their temporary data in the temporary folder, also under the limit.
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const QString message =
            errorOf([&] { writeSheetFile(target, sheetFormatOf(target), 3000, {}, rows); });
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        QVERIFY2(message.startsWith(QStringLiteral("无法写入")) && message.contains(target),
                 qPrintable(message));
        QVERIFY2(!message.contains(target + QStringLiteral(".part")), qPrintable(message));
        QCOMPARE(fileBytes(target), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));

        writeSheetFile(target, sheetFormatOf(target), 3000, {}, rows);
        QVERIFY(fileBytes(target).size() > 4096);
        struct stat info {};
        QCOMPARE(::stat(native(target).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0640u);
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QString::fromLatin1(name)).size(),
            1);
    }
}

// The CSV export and --overdue put an apostrophe before a text that a spreadsheet would take for a formula;
// numbers, money and dates stay as they are. LibreOffice then shows the text, not a computed value.
void TestFiles::csvTextCellsCannotBecomeFormulas()
{
    const struct {
        QVariant cell;
        QString field;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x.invalid\",\"点\")"),
         QStringLiteral("'=HYPERLINK(\"http://x.invalid\",\"点\")")},
        {QStringLiteral("+86 138"), QStringLiteral("'+86 138")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
        {QStringLiteral("\r=1"), QStringLiteral("'\r=1")},
        {QStringLiteral("a=1"), QStringLiteral("a=1")},
        {QStringLiteral("'quoted"), QStringLiteral("'quoted")},
        {-5.25, QStringLiteral("-5.25")},
        {13800000000.0, QStringLiteral("13800000000")},
        {QVariant::fromValue(Money::parse(QStringLiteral("-12.5"))), QStringLiteral("-12.5")},
        {QDate(2026, 3, 5), QStringLiteral("2026-03-05")},
    };
    for (const auto& c : cases)
        QCOMPARE(csvCell(c.cell), c.field);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    writeSheetFile(path, SheetWriter::Csv, 2, {}, [](SheetWriter& w) {
        w.addRow({QStringLiteral("名称"), QStringLiteral("价格")});
        w.addRow({QStringLiteral("=1+1"), -3.0});
    });
    QCOMPARE(fileBytes(path), QByteArray("\xEF\xBB\xBF名称,价格\r\n'=1+1,-3\r\n"));
    const QJsonArray rows = libreOfficeRows(path);
    QVERIFY(!rows.isEmpty());
    // LibreOffice keeps the cell as the text written (a formula would read back as the number 2).
    QCOMPARE(rows.at(1).toArray().at(0).toArray().at(1).toString(), QStringLiteral("'=1+1"));

    TestDatabase db;
    seedAssets(db);
    db.exec(QStringLiteral(
        "insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus, borrowdate, duedate) "
        "values (1, 'PC-0000001', '=HYPERLINK(\"x\")', 1, 1, '2020-01-01', '2020-02-01')"));
    const ProgramRun run = runBrimvale(db.commandOptions() << QStringLiteral("--overdue"));
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")), qPrintable(run.out));
}

QTEST_MAIN(TestFiles)
#include "test_files.moc"
