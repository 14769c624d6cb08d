#pragma once

#include "data/dm.h"
#include "data/serveraddress.h"
#include "widgets/chinese.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <functional>

class QDialog;
class QImage;
class QPrinter;
class QAbstractItemView;

// Per-process settings, runtime and temporary folders, the offscreen platform; call before the application
// exists.
void prepareTestEnvironment();

namespace fixture {
using StaticCall = decltype(QMetaObject::Data::static_metacall);
QMetaObject checkedMetaObject(const QMetaObject& meta, StaticCall checkedCall);
void runChecked(const QMetaObject& meta, StaticCall original, QObject* object, QMetaObject::Call call, int id,
                void** args);
int execChecked(QObject* test, int argc, char** argv);

// QtTest calls a test object's slots through its meta-object's static call: a copy of the meta-object whose
// call goes through runChecked puts every test function of every program under the same checks.
template <class TestObject> class Checked final : public TestObject {
public:
    const QMetaObject* metaObject() const override { return meta(); }

private:
    static const QMetaObject* meta()
    {
        static const QMetaObject checked = checkedMetaObject(TestObject::staticMetaObject, &call);
        return &checked;
    }
    static void call(QObject* object, QMetaObject::Call c, int id, void** args)
    {
        runChecked(*meta(), TestObject::staticMetaObject.d.static_metacall, object, c, id, args);
    }
};
} // namespace fixture

// Runs the test object's functions as QTest::qExec does, each under the fixture's checks: an exception that
// escapes a test function fails it and the next one runs; a dialog that no test scripted (modal dialog, file
// dialog, print dialog) fails the running test, named, and is closed at once; a scripted message, queued
// dialog action or file name that is left when a test function ends fails it. Call once the application
// exists.
template <class TestObject> int execTests(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    fixture::Checked<TestObject> test;
    return fixture::execChecked(&test, argc, argv);
}

#define BRIMVALE_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        prepareTestEnvironment();                                                                            \
        QApplication app(argc, argv);                                                                        \
        useChineseInterface();                                                                               \
        return execTests<TestObject>(argc, argv);                                                            \
    }

// The control with this object name under the parent; the test program stops when there is none.
template <typename W = QWidget> W* child(QObject* parent, const QString& name)
{
    W* w = parent->findChild<W*>(name);
    if (!w)
        qFatal("no control %s in %s", qPrintable(name), qPrintable(parent->objectName()));
    return w;
}

// Within its scope the program's real message boxes show (a test of the boxes themselves); elsewhere a
// message that no script expects fails the running test, named, and is answered No or OK.
class RealMessageBoxes {
public:
    RealMessageBoxes();
    ~RealMessageBoxes();
};

// Fails the running test when it left scripted messages, queued dialog actions or file names that nothing
// took, and drops them so the next test starts clean. execTests does this after every test function.
void checkModalActionsUsed();

// The text of a PDF file as the independent reader (pdftotext) gives it, UTF-8, with its options; a form
// feed ends each page.
QString pdfText(const QString& path, const QStringList& options = {});
// Qt's PDF maps a few ideographs to the Kangxi radicals drawn with the same glyph; NFKC and the radical
// supplement forms fold them back (and full-width punctuation to ASCII, so expected texts are folded too).
QString folded(QString text);

// Clicks the push button with this object name under the parent.
void click(QWidget* parent, const QString& name);

// The main window that shows the last asset tree made; the test program stops when there is none.
QWidget* mainWindow();
// The node of that window's asset tree with this caption; invalid when there is none.
QModelIndex assetNode(const QString& caption);
// The nodes of a tree view with this caption, at any depth, in tree order.
QModelIndexList treeNodes(const QAbstractItemView* view, const QString& caption);
// The first of them; invalid when there is none.
QModelIndex treeNode(const QAbstractItemView* view, const QString& caption);
// A node's child in that row, and the number of its children.
QModelIndex childNode(const QModelIndex& parent, int row);
int childCount(const QModelIndex& node);
// Selects the node as a mouse click does (the test program stops when there is none); twice: then a
// double click.
void clickAssetNode(const QString& caption, bool twice = false);

// Runs the steps inside the next modal dialog, then closes the dialog if they left it open (also after a
// failed check); tells the dialog's object name and whether the steps left it open, when asked.
void inDialog(const std::function<void(QDialog*)>& steps, QString* name = nullptr, bool* leftOpen = nullptr);

// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// The first sheet's rows of an .xls file as the independent reader (read_xls.py, xlrd) sees them, each row
// an array of [kind, value] cells; empty when the reader fails.
QJsonArray readXlsRows(const QString& path);
// The JSON that a reader script of the tests folder prints for the file (read_xls.py, read_xlsx.py).
QJsonObject readWorkbook(const QString& script, const QString& path);

// Writes an .xlsx with openpyxl (write_xlsx.py; the sheets as that script takes them); false on failure.
bool writeXlsxWithOpenpyxl(const QString& path, const QJsonArray& sheets);

// Converts the file with LibreOffice headless ("xls", "xlsx", "csv:..." filters); the new file's path, empty
// when the conversion failed.
QString convertWithLibreOffice(const QString& path, const QString& filter, const QString& outDir);
// The first sheet's rows as LibreOffice reads them: converted by it to .xls, read back by read_xls.py.
QJsonArray libreOfficeRows(const QString& path);

// A day as the Chinese (China) convention writes it in short: 2026/3/5.
QString chineseShortDate(const QDate& day);

// The program itself run with the arguments: its exit status (-1 when it did not end normally within a
// minute) and its output.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};
// With input, that is written to its standard input; with program, that copy of the program runs.
ProgramRun runBrimvale(const QStringList& args, const QByteArray& input = QByteArray(),
                       const QString& program = QStringLiteral(BRIMVALE_APP));
// The same as cron runs it: no display, no message bus, no runtime folder.
ProgramRun runWithoutSession(const QStringList& args, const QByteArray& input = QByteArray());
// The program put into folder (a hard link, or a copy where none can be made): its own database is
// folder's quenmoor.DLL, as in a portable install, so a test's run never touches the build folder's.
QString programIn(const QString& folder);

// The image as the bytes of a BMP file.
QByteArray encodeBmp(const QImage& image);

// Whether the database file has a journal that the engine must play back before the file can be read
// (what a process killed while writing leaves).
bool hotJournal(const QString& path);

// Whether another process holds the file open (on Linux, through its /proc entry).
bool processHoldsOpen(qint64 pid, const QString& path);

// A screen's handler that writes without naming its operation fails the running test (set for every test).
void failOnUnnamedWrites();

// The operation log of a file, oldest first, each entry as "operation|summary".
QStringList logEntries(const QString& path, const QString& key = QString());
class TestDatabase;
// The same of a test database on either engine, read through a connection of its own.
QStringList logEntries(const TestDatabase& db);

// Whether the tests run on the test server (BRIMVALE_TEST_ENGINE=server) rather than on the encrypted file.
bool testsOnServer();

// A fresh database with the schema's rows, opened by a new data module: a copy of the build's template in a
// temporary folder, or on the test server a new database copied from a template of the layout that the test
// program makes once (dropped again at the end).
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    // On the test server: the database's name there; empty on the file.
    QString serverDatabase() const { return m_serverDatabase; }

    void exec(const QString& sql, const QVariantList& params = {});
    // First column of the first row, null when there is none.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int count(const QString& table, const QString& where = QString(), const QVariantList& params = {});
    // Opens another connection to the same database, as another program would.
    void openAnother(Connection& conn) const;
    // The options that point a command of the program at this database: the file, or the server with a
    // password file; with passwordFile, that one is given as --password-file (else the server's is written).
    QStringList commandOptions(const QString& passwordFile = QString()) const;
    // What opens it: the file's key, or the server's password.
    QString secret() const;
    // How a process of the tests names it to open it again (openTestDatabase): the file's path, or the
    // server's URI.
    QString name() const;
    // Makes the database refuse writes to a table with a message, as a full disk or a check of its own would:
    // a trigger BEFORE event ("insert", "update", "update of COLUMN") for rows where `when` holds (on new.X),
    // written for the engine in use; gone with refuseNoMore.
    void refuse(const QString& event, const QString& table, const QString& message,
                const QString& when = QString());
    void refuseNoMore(const QString& table);
    // Holds the write lock from another connection, as another program in the middle of a save does, and
    // makes this database's writes give up on it after 50 ms; other.exec("ROLLBACK") lets it go.
    void holdWriteLock(Connection& other);

    Tdm* dm = nullptr;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_serverDatabase;
};

// Opens the test database of that name (TestDatabase::name()) on the data module, also in a process that
// the test started.
void openTestDatabase(Tdm& data, const QString& name);

// The tests' PostgreSQL cluster: the one the test script started (the BRIMVALE_PG_* variables), or else one
// of this process's own (scripts/pgcluster.sh), started when first asked for and stopped when the process
// ends. One that does not start ends the test program with a failure, never a skip.
struct TestServer {
    ServerAddress address; // its Unix socket and superuser, no database
    QString password;
    QString caFile;  // the CA of its certificate, which names "localhost"
    QString cluster; // the folder of a cluster of this process's own; empty for the test script's
};
const TestServer& testServer();
// Stops the cluster (scripts/pgcluster.sh) in folder when this process ends, however it ends.
void stopClusterWithProcess(const QString& folder);
// Runs SQL on a database of the test server through psql as its superuser; its output (unaligned, rows only).
// Fails the running test when psql fails.
QString psql(const QString& database, const QString& sql);

// A fresh database on the test server, dropped when it goes: laid out as the program makes one
// (createServerDatabase), or empty.
class ServerDatabase {
public:
    enum Layout { Current, Empty };
    explicit ServerDatabase(Layout layout = Current);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    QString name() const { return address.database; }

    ServerAddress address;
    QString password;
};

// Scripted message boxes: the expected texts in order, with their answers. Any other message fails the test.
class MessageScript {
public:
    MessageScript();
    ~MessageScript();
    MessageScript& expect(const QString& text, Messages::Answer answer = Messages::AnswerOk);
    // Also checks the title and icon of the message.
    MessageScript& expect(const QString& text, const QString& title, Messages::Icon icon,
                          Messages::Answer answer = Messages::AnswerOk);
    // A question before a step that cannot be undone: also checks that its default (Enter) is No.
    MessageScript& expectConfirm(const QString& text, Messages::Answer answer);
    MessageScript& expectConfirm(const QString& text, const QString& title, Messages::Icon icon,
                                 Messages::Answer answer);
    // Every expected message was shown and nothing else.
    bool done() const { return m_unexpected.isEmpty() && m_next == m_expected.size(); }
    QString report() const;
    const QVector<Messages::Message>& seen() const { return m_seen; }

private:
    struct Expected {
        QString text;
        QString title;
        int icon = -1;
        Messages::Answer answer;
        int buttons = -1;
    };
    Messages::Answer respond(const Messages::Message& m);
    QStringList notShown() const;

    QVector<Expected> m_expected;
    QVector<Messages::Message> m_seen;
    QStringList m_unexpected;
    int m_next = 0;
};

// The next employee picker that opens chooses the employee with this number (from its initial list of all
// employees) and presses "确定"; or presses "取消". Both drive the real dialog inside its modal loop.
void pickNextEmployee(const QString& id);
void cancelNextPicker();

#define VERIFY_SCRIPT(script) QVERIFY2((script).done(), qPrintable((script).report()))

struct PdfWord {
    QRectF box; // points
    QString text;
};
// The first page rendered by pdftoppm at that resolution (written beside the file as FILE.png).
QImage pdfPageImage(const QString& pdf, int dpi);

// A field of what pdfinfo tells of the file ("Pages", "Page size", ...); empty when it is not there.
QString pdfInfo(const QString& path, const QString& key);

// Every word of the page with its box, as pdftotext -bbox reports it.
QVector<PdfWord> pdfWords(const QString& path, int page = 1);

// The next print preview prints into this PDF file, its printer first set up by the optional step (as a
// print dialog would), then closes; tells the preview's object name, when asked.
void printNextPreviewTo(const QString& path, const std::function<void(QPrinter*)>& setUp = {},
                        QString* seen = nullptr);
