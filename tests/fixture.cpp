/*
 * Sets up the surroundings that the tests run in and turns what a test did not foresee into a
 * failure. prepareTestEnvironment comes first, as it points the process at folders of its own. The
 * checked meta-object then routes test functions through runChecked, which catches exceptions and
 * looks for dialog actions, file names and messages left unused. TestDatabase puts a fresh
 * database behind the global dm, a copied file or a copy on a PostgreSQL server, depending on
 * testsOnServer. The rest scripts messages and modal dialogs, or runs outside programs to read and
 * write workbooks, PDFs and the server.
 */
#include "fixture.h"

#include "data/oplog.h"

#include "data/errors.h"
#include "data/pgdriver.h"
#include "data/settings.h"
#include "widgets/assettree.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>
#include <QUrl>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// QTest::qFail only records the failure and returns, so the code that showed the message still
// needs an answer to go on with.
Messages::Answer failUnscriptedMessage(const Messages::Message& m)
{
    // Indexed by m.icon, so the order has to follow the values of Messages::Icon.
    static const char* const icons[] = {"none", "information", "warning", "critical"};
    QTest::qFail(qPrintable(QStringLiteral("unscripted message \"%1\" (title \"%2\", icon %3)")
                                .arg(m.text, m.title, QLatin1String(icons[m.icon]))),
                 __FILE__, __LINE__);
    return m.buttons == Messages::YesNo ? Messages::AnswerNo : Messages::AnswerOk;
}
} // namespace

// Objects of this class must not nest: the destructor installs failUnscriptedMessage whatever was
// set before, so the end of an inner one would end the effect of the outer one too.
RealMessageBoxes::RealMessageBoxes()
{
    Messages::setDefaultResponder(nullptr);
}

RealMessageBoxes::~RealMessageBoxes()
{
    Messages::setDefaultResponder(failUnscriptedMessage);
}

namespace {
// The scripted messages that a script ended without seeing.
QStringList& unfinishedScripts()
{
    // Kept outside the scripts because a MessageScript that is local to a test function is gone
    // before checkModalActionsUsed reads what it left.
    static QStringList reports;
    return reports;
}

void failEscaped(const QString& what)
{
    QTest::qFail(qPrintable(QStringLiteral("exception escaped the test: ") + what), __FILE__, __LINE__);
}
} // namespace

// Collects leftovers from three places: message scripts, queued dialog actions and queued file
// names. All three are emptied even when the test has already failed, otherwise they would be
// charged to the next test.
void checkModalActionsUsed()
{
    QStringList left = unfinishedScripts();
    unfinishedScripts().clear();
    if (const int n = discardModalActions())
        left << QStringLiteral("%1 queued dialog action(s) that no dialog took").arg(n);
    if (const int n = discardFileNames())
        left << QStringLiteral("%1 queued file name(s) that no file dialog took").arg(n);
    // A test that stopped early naturally leaves its script unfinished. Reporting that as well
    // would only distract from the first failure.
    if (!left.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(
            qPrintable(QStringLiteral("left over after the test: ") + left.join(QStringLiteral("; "))),
            __FILE__, __LINE__);
}

// The copy shares the method table and names with the original, so indices stay the same. Only the
// function through which Qt invokes the methods differs.
QMetaObject fixture::checkedMetaObject(const QMetaObject& meta, StaticCall checkedCall)
{
    QMetaObject checked = meta;
    checked.d.static_metacall = checkedCall;
    return checked;
}

// Stands between Qt Test and the moc-generated call. The exception has to be caught here, inside
// the invocation, because Qt Test would otherwise end the run with it.
void fixture::runChecked(const QMetaObject& meta, StaticCall original, QObject* object,
                         QMetaObject::Call call, int id, void** args)
{
    // Property access and other meta calls pass straight through, as do invocations while no test
    // function is running, when there is no test to fail.
    if (call != QMetaObject::InvokeMetaMethod || !QTest::currentTestFunction()) {
        original(object, call, id, args);
        return;
    }
    // init(), cleanup() and the data functions too: an exception fails the test instead of ending the
    // program.
    try {
        original(object, call, id, args);
    } catch (const AppError& e) {
        failEscaped(e.message());
    } catch (const std::exception& e) {
        failEscaped(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failEscaped(QStringLiteral("an exception of unknown type"));
    }
    // The id counts from the class's own first method, so the inherited ones are added: with an
    // offset of 5, id 2 is method 7. During init(), cleanup() and the data functions
    // currentTestFunction() still names the test function, so the comparison limits the check to
    // the test function itself. It runs before cleanup(), once for each data row.
    if (meta.method(meta.methodOffset() + id).name() == QTest::currentTestFunction())
        checkModalActionsUsed();
}

// The handler is in place only while qExec runs. The result is qExec's own, the number of failed
// tests, so a main() that returns it reports failure with a status other than 0.
int fixture::execChecked(QObject* test, int argc, char** argv)
{
    setUnscriptedDialogHandler([](const QString& dialog) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted dialog ") + dialog), __FILE__, __LINE__);
    });
    const int status = QTest::qExec(test, argc, argv);
    setUnscriptedDialogHandler(nullptr);
    return status;
}

// The listener is process-wide and stays set. The write itself goes on: only the test is marked as
// failed.
void failOnUnnamedWrites()
{
    OpLog::setUnnamedWriteListener([](const QString& tables) {
        QTest::qFail(qPrintable(QStringLiteral("a handler wrote to %1 outside every Operation").arg(tables)),
                     __FILE__, __LINE__);
    });
}

// Call it before the application object is created, since Qt reads QT_QPA_PLATFORM only then.
// applicationPid() is static and needs no application object. Programs started later inherit these
// variables.
void prepareTestEnvironment()
{
    Messages::setDefaultResponder(failUnscriptedMessage);
    failOnUnnamedWrites();
    // Static, so that the folder lasts as long as the process: the variables set below keep
    // pointing into it.
    static QTemporaryDir home;
    // A platform chosen by the caller is kept, for example to watch a test on a real display.
    // Otherwise no window appears.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    // Qt warns about a runtime directory that others can enter, so the rights are cut down to the
    // owner's, 0700.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());
    // Set after home was created, so home lies in the ordinary temporary folder, and the temporary
    // files made from now on go inside it and disappear with it.
    qputenv("TMPDIR", (home.path() + QStringLiteral("/tmp")).toLocal8Bit());
    // No session bus: the tests never reach the user's own keyring (the keyring tests start one of their
    // own).
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            ("unix:path=" + home.path() + QStringLiteral("/runtime/no-bus")).toLocal8Bit());
    // A single-instance guard of its own per test process (and the programs it starts), so test runs of
    // several checkouts side by side never meet.
    qputenv("BRIMVALE_INSTANCE", QStringLiteral("brimvale-test-%1-%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QFileInfo(home.path()).fileName())
                                     .toUtf8());
}

// click() returns after the connected handlers have run. If one of them opens a modal dialog, its
// action must be queued beforehand. On a disabled button click() does nothing.
void click(QWidget* parent, const QString& name)
{
    child<QPushButton>(parent, name)->click();
}

namespace {
QTreeView* assetTreeView()
{
    AssetTree* tree = Registry::tryFind<AssetTree>();
    if (!tree)
        qFatal("no asset tree");
    return tree->widget();
}
} // namespace

// Found through the asset tree, so it works only once an AssetTree is registered. Without one
// assetTreeView ends the process.
QWidget* mainWindow()
{
    return assetTreeView()->window();
}

// Searches column 0 of the whole tree from the first top-level row; -1 asks for every hit, not
// just one. The row check comes first because an empty model has no index to start from.
QModelIndexList treeNodes(const QAbstractItemView* view, const QString& caption)
{
    const QAbstractItemModel* model = view->model();
    if (model->rowCount() == 0)
        return {};
    return model->match(model->index(0, 0), Qt::DisplayRole, caption, -1,
                        Qt::MatchExactly | Qt::MatchRecursive);
}

// Gives the first hit in the model's order if several nodes have the caption, and an invalid index
// if none has.
QModelIndex treeNode(const QAbstractItemView* view, const QString& caption)
{
    return treeNodes(view, caption).value(0);
}

// The parent must be a valid index, as an invalid one has no model. Top-level rows therefore
// cannot be reached this way; the same holds for childCount.
QModelIndex childNode(const QModelIndex& parent, int row)
{
    return parent.model()->index(row, 0, parent);
}

int childCount(const QModelIndex& node)
{
    return node.model()->rowCount(node);
}

QModelIndex assetNode(const QString& caption)
{
    return treeNode(assetTreeView(), caption);
}

// Sends the view's signals directly instead of mouse events, so the node need not be scrolled into
// view or expanded.
void clickAssetNode(const QString& caption, bool twice)
{
    const QModelIndex node = assetNode(caption);
    if (!node.isValid())
        qFatal("no node %s", qPrintable(caption));
    QTreeView* view = assetTreeView();
    // The current index moves before the signals, as with a real click, so that a handler asking
    // for the current node gets this one. A double click likewise comes after a single one.
    view->setCurrentIndex(node);
    emit view->clicked(node);
    if (twice)
        emit view->doubleClicked(node);
}

// Only queues the steps; they run when a dialog opens. The lambda copies the pointers, not what
// they point to, so name and leftOpen must still exist at that time.
void inDialog(const std::function<void(QDialog*)>& steps, QString* name, bool* leftOpen)
{
    queueModalAction([=](QDialog* d) {
        if (name)
            *name = d->objectName();
        steps(d);
        // Read after the steps: false means that they closed the dialog, true that it stayed open,
        // for example because it refused the input.
        if (leftOpen)
            *leftOpen = d->isVisible();
    });
}

// The script prints the workbook as one JSON object on its standard output. A script that fails,
// does not start or takes over two minutes gives an empty object, with its error text as a
// warning.
QJsonObject readWorkbook(const QString& script, const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(BRIMVALE_TESTS_DIR "/") + script, path});
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
        qWarning().noquote() << reader.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// A file that cannot be opened and one of zero length both give an empty array, so check for
// existence separately where that matters.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of the first sheet only. A failed read falls through the JSON lookups, which give empty
// values for missing parts, and ends as an empty array.
QJsonArray readXlsRows(const QString& path)
{
    const QJsonObject book = readWorkbook(QStringLiteral("read_xls.py"), path);
    return book[QStringLiteral("sheets")].toArray().at(0).toObject()[QStringLiteral("rows")].toArray();
}

// The sheets travel as one command-line argument, so the system's limit on argument length bounds
// how much a test can write this way.
bool writeXlsxWithOpenpyxl(const QString& path, const QJsonArray& sheets)
{
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(BRIMVALE_TESTS_DIR "/write_xlsx.py"), path,
                  QString::fromUtf8(QJsonDocument(sheets).toJson(QJsonDocument::Compact))});
    if (!writer.waitForFinished(120000) || writer.exitCode() != 0) {
        qWarning().noquote() << writer.readAllStandardError();
        return false;
    }
    return true;
}

// Returns the path of the converted file, or an empty string on failure. The filter is an
// extension, optionally followed by a colon and a filter name, as LibreOffice takes it.
QString convertWithLibreOffice(const QString& path, const QString& filter, const QString& outDir)
{
    // A profile of its own, so that a LibreOffice the user (or another test) runs is not asked to do it.
    static QTemporaryDir profile;
    // LibreOffice wants the profile as a file URL, not as a plain path, hence the QUrl.
    QStringList args = {QStringLiteral("-env:UserInstallation=") +
                            QUrl::fromLocalFile(profile.path()).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore")};
    // CSV read as UTF-8, comma separated, numbers and dates recognised.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        args << QStringLiteral("--infilter=CSV:44,34,76,1,,0,false,true");
    args << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir") << outDir << path;
    QProcess office;
    office.start(QStringLiteral("soffice"), args);
    if (!office.waitForFinished(180000) || office.exitCode() != 0) {
        qWarning().noquote() << office.readAllStandardError();
        return {};
    }
    const QString ext = filter.section(u':', 0, 0);
    // Rebuilds the name LibreOffice gives its output: for /a/stock.2.xlsx and the filter "xls:MS
    // Excel 97", ext is "xls" and the file is stock.2.xls in outDir.
    const QString out = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + u'.' + ext);
    // Existence is tested as well because soffice can end with status 0 without having converted
    // anything.
    return QFile::exists(out) ? out : QString();
}

// Goes through xls so that LibreOffice, not the program under test, interprets the file. The rows
// are read before the temporary folder is removed on return.
QJsonArray libreOfficeRows(const QString& path)
{
    QTemporaryDir out;
    const QString xls = convertWithLibreOffice(path, QStringLiteral("xls"), out.path());
    return xls.isEmpty() ? QJsonArray() : readXlsRows(xls);
}

namespace {
// Closing the write channel gives the program the end of its input; one that reads to the end
// would otherwise wait until the timeout. After 60 seconds the result is returned as constructed,
// without output, and the destructor of QProcess kills the program.
ProgramRun runIn(const QProcessEnvironment& env, const QStringList& args, const QByteArray& input,
                 const QString& program)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    ProgramRun r;
    if (!p.waitForFinished(60000))
        return r;
    // A crash has no meaningful exit code, so it is reported as -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

ProgramRun runBrimvale(const QStringList& args, const QByteArray& input, const QString& program)
{
    return runIn(QProcessEnvironment::systemEnvironment(), args, input, program);
}

// The variables are removed, not emptied, so the program finds neither a display nor a session
// bus, as when it is started from a bare console or a scheduled job.
ProgramRun runWithoutSession(const QStringList& args, const QByteArray& input)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    return runIn(env, args, input, QStringLiteral(BRIMVALE_APP));
}

// A hard link is quick but works only within one file system; otherwise the file is copied. Unlike
// a symbolic link, it makes the program see the given folder as its own location. As a link shares
// its contents with the built program, never write to the result.
QString programIn(const QString& folder)
{
    const QString copy = QDir(folder).filePath(QStringLiteral("brimvale"));
    if (::link(BRIMVALE_APP, QFile::encodeName(copy).constData()) != 0 &&
        !QFile::copy(QStringLiteral(BRIMVALE_APP), copy))
        qFatal("cannot put the program into %s", qPrintable(folder));
    return copy;
}

QByteArray encodeBmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        qFatal("cannot encode a BMP");
    return bytes;
}

// Tells whether a SQLite rollback journal still holds a transaction. A finished one is deleted,
// cut to zero length or has its header zeroed, depending on the journal mode, and each case gives
// false here: eight NUL bytes count as 8, which is not below 8. Locks are not looked at, so the
// journal of a transaction still running counts too.
bool hotJournal(const QString& path)
{
    QFile journal(path + QStringLiteral("-journal"));
    return journal.open(QIODevice::ReadOnly) && journal.size() > 0 && journal.read(8).count('\0') < 8;
}

// Works through Linux's /proc, where each open descriptor is a link to its file. The path must be
// absolute and without symbolic links, as the kernel reports it. A process that has ended, or
// whose descriptors may not be read, gives false.
bool processHoldsOpen(qint64 pid, const QString& path)
{
    // QDir::System is needed to list the links whose target is no file, such as sockets and pipes.
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid),
                     QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        if (QFileInfo(fds.next()).symLinkTarget() == path)
            return true;
    }
    return false;
}

namespace {
// A cluster of this process's own, stopped when the process ends.
struct OwnCluster {
    QTemporaryDir folder{QStringLiteral("/tmp/brimvale-pg-test.XXXXXX")};
    QString script = QStringLiteral(BRIMVALE_TESTS_DIR "/../scripts/pgcluster.sh");
    ~OwnCluster()
    {
        // The body of the destructor runs before the members are destroyed, so the server stops
        // while its folder still exists.
        QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("stop"), folder.path()});
    }
};

QString serverVariable(const QProcessEnvironment& env, const char* name)
{
    return env.value(QString::fromLatin1(name));
}
} // namespace

void stopClusterWithProcess(const QString& folder)
{
    // A watcher outlives the process: a crash, a kill or qFatal leaves no server running either.
    QProcess watcher;
    watcher.setProgram(QStringLiteral("bash"));
    // Arguments after the command string start at $0: here the process ID, then the script, then
    // the folder. kill -0 sends no signal and only tells whether the process exists, so the stop
    // follows about a second after its end. After a normal end ~OwnCluster has asked for the stop
    // already, so the script can be called twice for one folder.
    watcher.setArguments({QStringLiteral("-c"),
                          QStringLiteral("while kill -0 \"$0\" 2>/dev/null; do sleep 1; done; "
                                         "exec bash \"$1\" stop \"$2\""),
                          QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral(BRIMVALE_TESTS_DIR "/../scripts/pgcluster.sh"), folder});
    // With inherited streams the watcher would hold the test's output pipe open, and whoever reads
    // that pipe would wait for the watcher too.
    watcher.setStandardInputFile(QProcess::nullDevice());
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached();
}

// Set up once, at the first call, and shared by the whole process. Both statics are complete
// before any ServerDatabase is, so a static database such as the one in serverTemplate is dropped
// while the cluster still runs.
const TestServer& testServer()
{
    static std::unique_ptr<OwnCluster> own;
    static const TestServer server = [] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        TestServer s;
        // With the host given from outside, that server is used, no cluster is started and
        // s.cluster stays empty. Test programs started by this one take the same path, through the
        // variables exported below.
        if (!env.contains(QStringLiteral("BRIMVALE_PG_HOST"))) {
            own = std::make_unique<OwnCluster>();
            QProcess start;
            // The script's errors appear directly in the test's output, which helps when the
            // qFatal below says only that the start failed.
            start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            start.start(QStringLiteral("bash"), {own->script, QStringLiteral("start"), own->folder.path()});
            if (!start.waitForFinished(120000) || start.exitStatus() != QProcess::NormalExit ||
                start.exitCode() != 0)
                qFatal("the test PostgreSQL cluster did not start (scripts/pgcluster.sh)");
            QFile file(own->folder.filePath(QStringLiteral("env")));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("the test PostgreSQL cluster wrote no env file");
            // Takes lines such as export BRIMVALE_PG_PORT='5433', giving the name BRIMVALE_PG_PORT
            // and the value 5433. Lines of another form are skipped.
            static const QRegularExpression line(QStringLiteral("^export (\\w+)='(.*)'$"));
            for (const QString& l : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const QRegularExpressionMatch m = line.match(l);
                if (m.hasMatch())
                    env.insert(m.captured(1), m.captured(2));
            }
            s.cluster = own->folder.path();
            stopClusterWithProcess(s.cluster);
            // The programs it starts find the cluster in their environment.
            for (const char* name : {"BRIMVALE_PG_HOST", "BRIMVALE_PG_PORT", "BRIMVALE_PG_USER",
                                     "BRIMVALE_PG_PASSWORD", "BRIMVALE_PG_CA"})
                qputenv(name, serverVariable(env, name).toUtf8());
        }
        // From here on it makes no difference where the values came from: env holds them either
        // from outside or from the cluster's file.
        s.address.host = serverVariable(env, "BRIMVALE_PG_HOST");
        s.address.port = serverVariable(env, "BRIMVALE_PG_PORT").toInt();
        s.address.user = serverVariable(env, "BRIMVALE_PG_USER");
        s.address.sslMode = QStringLiteral("disable");
        s.password = serverVariable(env, "BRIMVALE_PG_PASSWORD");
        s.caFile = serverVariable(env, "BRIMVALE_PG_CA");
        return s;
    }();
    return server;
}

// Returns bare values: -qAt drops headers, alignment and notices, leaving one line per row and |
// between columns. Statements given together run as one transaction, so CREATE DATABASE and DROP
// DATABASE, which PostgreSQL refuses inside one, need a call of their own. An error marks the test
// as failed, and the call still returns.
QString psql(const QString& database, const QString& sql)
{
    const TestServer& server = testServer();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, so that psql does not prompt and the password stays out of
    // the argument list.
    env.insert(QStringLiteral("PGPASSWORD"), server.password);
    // Messages in English and no settings of the machine's own.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("PSQLRC"), QStringLiteral("/dev/null"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-qAt"), QStringLiteral("-v"),
             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), server.address.host,
             QStringLiteral("-p"), QString::number(server.address.port), QStringLiteral("-U"),
             server.address.user, QStringLiteral("-d"), database, QStringLiteral("-c"), sql});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        QTest::qFail(qPrintable(QStringLiteral("psql failed on %1: %2")
                                    .arg(sql, QString::fromUtf8(p.readAllStandardError()))),
                     __FILE__, __LINE__);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Process ID and counter keep names apart when several test programs share a server: the first
// database of process 4711 is brimvale_test_4711_1. Any layout other than Current leaves the
// database empty.
ServerDatabase::ServerDatabase(Layout layout)
{
    static int made = 0;
    address = testServer().address;
    address.database =
        QStringLiteral("brimvale_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    password = testServer().password;
    // Sent to the database postgres, because a connection needs an existing database and the new
    // one is not there yet.
    psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(address.database));
    if (layout == Current)
        createServerDatabase(address, password);
}

ServerDatabase::~ServerDatabase()
{
    // FORCE ends sessions that a test left open; without it the server would refuse to drop the
    // database.
    psql(QStringLiteral("postgres"),
         QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(address.database));
}

bool testsOnServer()
{
    // Read once, so a later change of the variable has no effect. Anything but exactly "server",
    // including an unset variable, selects the database file.
    static const bool server = qgetenv("BRIMVALE_TEST_ENGINE") == "server";
    return server;
}

namespace {
// The layout laid out once per test program on the server; every test database is a copy of it.
QString serverTemplate()
{
    // The layout lives until the process ends, as each copy needs it. PostgreSQL refuses to copy a
    // database that others are connected to, so no connection to the template may stay open.
    static const QString name = [] {
        static ServerDatabase layout;
        return layout.name();
    }();
    return name;
}
} // namespace

// Fills the global dm, so only one TestDatabase may exist at a time, and dm is usable only during
// its lifetime.
TestDatabase::TestDatabase()
{
    dm = new Tdm;
    if (testsOnServer()) {
        static int made = 0;
        const QString from = serverTemplate();
        // Copies are numbered after the template, for example brimvale_test_4711_1_copy1, so they
        // are as distinct between processes as the template itself.
        m_serverDatabase = QStringLiteral("%1_copy%2").arg(from).arg(++made);
        psql(QStringLiteral("postgres"),
             QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(m_serverDatabase, from));
        ServerAddress address = testServer().address;
        address.database = m_serverDatabase;
        dm->openServer(address, testServer().password);
        return;
    }
    m_path = m_dir.filePath(QStringLiteral("quenmoor.DLL"));
    if (!QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), m_path))
        qFatal("cannot copy the database template %s", BRIMVALE_TEMPLATE);
    // QFile::copy carries over the template's permissions, and a read-only template would make a
    // database that cannot be written.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    dm->open(m_path, defaultDatabasePassword());
}

TestDatabase::~TestDatabase()
{
    // Deleted first, so that the program's own connection is closed before its database is
    // dropped.
    delete dm;
    if (!m_serverDatabase.isEmpty())
        psql(QStringLiteral("postgres"),
             QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
}

void TestDatabase::exec(const QString& sql, const QVariantList& params)
{
    dm->conn.exec(sql, params);
}

// Runs on dm's own connection, so it also sees changes that dm has not committed yet. To check
// what is committed, use openAnother.
QVariant TestDatabase::scalar(const QString& sql, const QVariantList& params)
{
    Dataset q(&dm->conn);
    q.open(sql, params);
    return q.valueAt(0, 0);
}

// The table and the condition become part of the SQL text; only the values for ? placeholders go
// through params.
int TestDatabase::count(const QString& table, const QString& where, const QVariantList& params)
{
    const QString sql = QStringLiteral("select count(*) from ") + table +
                        (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
    return scalar(sql, params).toInt();
}

// A second connection to the same database, as another desk would have. It sees only what dm has
// committed.
void TestDatabase::openAnother(Connection& conn) const
{
    if (m_serverDatabase.isEmpty()) {
        conn.open(m_path, defaultDatabasePassword());
        return;
    }
    ServerAddress address = testServer().address;
    address.database = m_serverDatabase;
    conn.openServer(address, testServer().password);
}

QStringList TestDatabase::commandOptions(const QString& passwordFile) const
{
    QStringList options;
    if (m_serverDatabase.isEmpty()) {
        options = QStringList{QStringLiteral("--database"), m_path};
    } else {
        ServerAddress address = testServer().address;
        address.database = m_serverDatabase;
        options = QStringList{QStringLiteral("--server"), serverUri(address)};
    }
    QString file = passwordFile;
    // A password file named by the caller takes precedence. Otherwise one is written for a server
    // only, into the test's own folder, which is removed with the database object.
    if (file.isEmpty() && !m_serverDatabase.isEmpty()) {
        file = m_dir.filePath(QStringLiteral("server-password"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(secret().toUtf8() + '\n') < 0)
            qFatal("cannot write %s", qPrintable(file));
    }
    if (!file.isEmpty())
        options << QStringLiteral("--password-file") << file;
    return options;
}

// A path or a server URI, in one string that openTestDatabase tells apart again by its postgresql:
// prefix.
QString TestDatabase::name() const
{
    if (m_serverDatabase.isEmpty())
        return m_path;
    ServerAddress address = testServer().address;
    address.database = m_serverDatabase;
    return serverUri(address);
}

void openTestDatabase(Tdm& data, const QString& name)
{
    if (name.startsWith(QLatin1String("postgresql:")))
        data.openServer(parseServerUri(name), testServer().password);
    else
        data.open(name, defaultDatabasePassword());
}

QString TestDatabase::secret() const
{
    return m_serverDatabase.isEmpty() ? defaultDatabasePassword() : testServer().password;
}

// Makes the database itself reject a change, to test how the program handles a failing write. The
// trigger is named after the table alone, so a table can have one refusal at a time; call
// refuseNoMore before setting another. A condition may use NEW and OLD.
void TestDatabase::refuse(const QString& event, const QString& table, const QString& message,
                          const QString& when)
{
    // The message goes into an SQL literal, so quotes are doubled: can't becomes can''t.
    const QString quoted = QString(message).replace(u'\'', QLatin1String("''"));
    if (m_serverDatabase.isEmpty()) {
        dm->conn.exec(
            QStringLiteral("create trigger refuse_%1 before %2 on %1 %3 begin select raise(abort, '%4'); end")
                .arg(table, event, when.isEmpty() ? QString() : QStringLiteral("when ") + when, quoted));
        return;
    }
    // Created from psql's own session, which waits for the table's lock. dm must therefore not be
    // in a transaction that has written to the table. Passing the text as the message option, not
    // as a format, keeps a % in it literal.
    psql(m_serverDatabase,
         QStringLiteral(
             "create function refuse_%1() returns trigger language plpgsql as "
             "$$begin raise exception using message = '%2'; end$$; "
             "create trigger refuse_%1 before %3 on %1 for each row %4 execute function refuse_%1();")
             .arg(table, quoted, event, when.isEmpty() ? QString() : QStringLiteral("when (%1)").arg(when)));
}

// Plays a second desk in the middle of a write. The lock lasts until the transaction on other ends
// or its connection closes. The waiting time is cut to 50 ms so that dm's writes fail quickly; dm
// keeps that short limit afterwards.
void TestDatabase::holdWriteLock(Connection& other)
{
    openAnother(other);
    if (m_serverDatabase.isEmpty()) {
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        sqlite3_busy_timeout(dm->conn.fileHandle(), 50);
        return;
    }
    other.exec(QStringLiteral("BEGIN"));
    // EXCLUSIVE still lets plain reads through but blocks writes and row locks, which comes close
    // to what BEGIN IMMEDIATE does to a database file.
    other.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(other.driver().tableNames().join(u',')));
    dm->conn.exec(QStringLiteral("SET lock_timeout = 50"));
}

void TestDatabase::refuseNoMore(const QString& table)
{
    if (m_serverDatabase.isEmpty())
        dm->conn.exec(QStringLiteral("drop trigger refuse_%1").arg(table));
    else
        psql(m_serverDatabase,
             QStringLiteral("drop trigger refuse_%1 on %1; drop function refuse_%1();").arg(table));
}

// The responder holds this object's address, so the script must stay where it is while it lives.
// Scripts do not nest: the destructor clears the responder and does not restore an earlier one.
MessageScript::MessageScript()
{
    Messages::setResponder([this](const Messages::Message& m) { return respond(m); });
}

MessageScript::~MessageScript()
{
    Messages::setResponder(nullptr);
    // Messages that came unexpected are the test's to check (some read them from seen()); an answer that no
    // message took is left over.
    unfinishedScripts() << notShown();
}

// A null title and an icon of -1 mean that respond does not compare them.
MessageScript& MessageScript::expect(const QString& text, Messages::Answer answer)
{
    m_expected.append(Expected{text, QString(), -1, answer});
    return *this;
}

MessageScript& MessageScript::expect(const QString& text, const QString& title, Messages::Icon icon,
                                     Messages::Answer answer)
{
    m_expected.append(Expected{text, title, int(icon), answer});
    return *this;
}

// Also requires that the message offers Yes and No with No as the default, so a dangerous question
// that defaults to Yes fails the script.
MessageScript& MessageScript::expectConfirm(const QString& text, Messages::Answer answer)
{
    m_expected.append(Expected{text, QString(), -1, answer, Messages::YesNoDefaultNo});
    return *this;
}

MessageScript& MessageScript::expectConfirm(const QString& text, const QString& title, Messages::Icon icon,
                                            Messages::Answer answer)
{
    m_expected.append(Expected{text, title, int(icon), answer, Messages::YesNoDefaultNo});
    return *this;
}

// Compares messages strictly in the order scripted. A mismatch uses up its expectation as well:
// with A and B expected and X and B shown, X is reported against A, and B still matches.
Messages::Answer MessageScript::respond(const Messages::Message& m)
{
    m_seen.append(m);
    // Where there is a choice the answer is No, so that a message the test did not foresee
    // confirms nothing.
    const Messages::Answer fallback = m.buttons != Messages::Ok ? Messages::AnswerNo : Messages::AnswerOk;
    if (m_next >= m_expected.size()) {
        m_unexpected << QStringLiteral("unexpected message \"%1\" (%2)").arg(m.text, m.title);
        return fallback;
    }
    const Expected& e = m_expected[m_next++];
    if (e.text != m.text || (!e.title.isNull() && e.title != m.title) ||
        (e.icon >= 0 && e.icon != int(m.icon)) || (e.buttons >= 0 && e.buttons != int(m.buttons))) {
        m_unexpected << QStringLiteral(
                            "expected \"%1\" (%2, icon %3, buttons %4), got \"%5\" (%6, icon %7, buttons %8)")
                            .arg(e.text, e.title)
                            .arg(e.icon)
                            .arg(e.buttons)
                            .arg(m.text, m.title)
                            .arg(int(m.icon))
                            .arg(int(m.buttons));
        return fallback;
    }
    return e.answer;
}

// Empty when all went as scripted. Expectations still open count as not shown, so ask only after
// the last message is due.
QString MessageScript::report() const
{
    return (m_unexpected + notShown()).join(u'\n');
}

QStringList MessageScript::notShown() const
{
    QStringList lines;
    for (int i = m_next; i < m_expected.size(); ++i)
        lines << QStringLiteral("expected \"%1\" was not shown").arg(m_expected[i].text);
    return lines;
}

namespace {
// Fails the running test when the dialog that opened is not the employee picker.
bool isPicker(QDialog* d)
{
    if (d->objectName() == QLatin1String("frmfindemp"))
        return true;
    QTest::qFail(qPrintable(QStringLiteral("expected the employee picker, got %1").arg(d->objectName())),
                 __FILE__, __LINE__);
    // The wrong dialog is closed too, since its exec() would otherwise never return and the test
    // would hang.
    d->reject();
    return false;
}
} // namespace

// Must be called before the action that opens the picker. The employee is found in dm->ADOemp,
// which becomes positioned on that row before OK is clicked. An ID that is not there fails the
// test and cancels the picker, so that it does not stay open.
void pickNextEmployee(const QString& id)
{
    queueModalAction([id](QDialog* d) {
        if (!isPicker(d))
            return;
        if (!dm->ADOemp->locate(QStringLiteral("id"), id)) {
            QTest::qFail(qPrintable(QStringLiteral("the picker lists no employee %1").arg(id)), __FILE__,
                         __LINE__);
            d->findChild<QPushButton*>(QStringLiteral("bitbtncancel"))->click();
            return;
        }
        d->findChild<QPushButton*>(QStringLiteral("bitbtnok"))->click();
    });
}

void cancelNextPicker()
{
    queueModalAction([](QDialog* d) {
        if (isPicker(d))
            d->findChild<QPushButton*>(QStringLiteral("bitbtncancel"))->click();
    });
}

// Month and day have no leading zeros: 5 March 2024 gives 2024/3/5.
QString chineseShortDate(const QDate& day)
{
    return QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day());
}

// The final - sends the text to standard output. A failure is not reported here but gives an empty
// text, which the caller's comparison then shows.
QString pdfText(const QString& path, const QStringList& options)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            options +
                QStringList{QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text taken from a PDF can contain radicals that look like the ideographs but have other code
// points. Compatibility normalization maps many of them, and full-width letters too; the table
// covers ones it may leave. Fold both sides of a comparison.
QString folded(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    static const std::pair<char16_t, char16_t> radicals[] = {
        {0x2ED4, 0x95E8}, {0x2EA0, 0x6C11}, {0x2ED3, 0x957F}, {0x2E9F, 0x6BCD}}; // 门 民 长 母
    for (const auto& [radical, ideograph] : radicals)
        text.replace(QChar(radical), QChar(ideograph));
    return text;
}

QImage pdfPageImage(const QString& pdf, int dpi)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, pdf});
    p.waitForFinished(60000);
    // With -singlefile no page number is added, so the first page of /a/list.pdf becomes
    // /a/list.pdf.png, which stays beside the PDF. If the conversion failed the image is null.
    return QImage(pdf + QStringLiteral(".png"));
}

QString pdfInfo(const QString& path, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    // The colon is part of the match, so the key "Page" does not take the line of "Pages". From
    // "Pages:    3" the key "Pages" gives "3".
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).simplified();
    return QString();
}

// Pages count from 1, and rectangles are in points from the page's top left corner. The word text
// is taken as written in the XML, so an ampersand appears as &amp;.
QVector<PdfWord> pdfWords(const QString& path, int page)
{
    const QString number = QString::number(page);
    const QString xml =
        pdfText(path, {QStringLiteral("-bbox"), QStringLiteral("-f"), number, QStringLiteral("-l"), number});
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QVector<PdfWord> words;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        words.append({QRectF(topLeft, bottomRight), m.captured(5)});
    }
    return words;
}

// Call it before the action that opens the preview. path and setUp are copied into the queue, but
// seen is only a pointer and must outlive the dialog.
void printNextPreviewTo(const QString& path, const std::function<void(QPrinter*)>& setUp, QString* seen)
{
    queueModalAction([path, setUp, seen](QDialog* d) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(d);
        if (seen)
            *seen = d->objectName();
        if (!dialog) {
            QTest::qFail("no print preview opened", __FILE__, __LINE__);
            d->reject();
            return;
        }
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        // Runs after the PDF output is set, so the caller can change paper or margins, and before
        // print(), which uses them.
        if (setUp)
            setUp(dialog->printer());
        // Printing from the preview widget goes straight to the printer object, without a further
        // print dialog. The preview stays open afterwards, hence the reject().
        d->findChild<QPrintPreviewWidget*>()->print();
        d->reject();
    });
}

namespace {
// Each entry becomes operation|summary, which lets a test compare the log with a plain list of
// strings.
QStringList logEntries(Connection& conn)
{
    QStringList entries;
    OpLog::forEachEntry(conn, QDate(), QDate(),
                        [&entries](const OpLog::Entry& e) { entries << e.operation + u'|' + e.summary; });
    return entries;
}
} // namespace

// Opened read-only, so that looking at the log cannot change the file under test. A null key
// stands for the default password.
QStringList logEntries(const QString& path, const QString& key)
{
    Connection conn;
    conn.open(path, key.isNull() ? defaultDatabasePassword() : key, Connection::ReadOnly);
    return logEntries(conn);
}

// Reads over a connection of its own on either engine, so entries that dm has not committed yet
// are missing.
QStringList logEntries(const TestDatabase& db)
{
    if (db.serverDatabase().isEmpty())
        return logEntries(db.path());
    ServerAddress address = testServer().address;
    address.database = db.serverDatabase();
    Connection conn;
    conn.openServer(address, testServer().password, Connection::ReadOnly);
    return logEntries(conn);
}
