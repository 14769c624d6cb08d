// Choosing and reaching a database server: its address, the per-machine choice, its password, the
// connection dialog and the start-up when the server does not answer.
#include "fixture.h"

#include "data/errors.h"
#include "data/keystore.h"
#include "data/pgdriver.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "settings/dbconnection.h"
#include "shell/about.h"
#include "shell/login1.h"
#include "shell/serverstart.h"
#include "widgets/elidedlabel.h"
#include "widgets/modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include <QSpinBox>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Checks how the program picks, reaches and remembers its database server, from parsing an address
// up to whole program runs with their exit status. The cases share state that outlives a test: the
// settings on disk, the key file beside them and the address chosen for this run. Cases that
// change it therefore clear it before and mostly after their work. Some cases put a scripted
// opener or a hook in place of the connection, while those that create a ServerDatabase connect
// for real. Answers to a modal dialog are queued before the call that opens it.
class TestServerConnect : public QObject {
    Q_OBJECT
private slots:
    void uriIsRead_data();
    void uriIsRead();
    void uriIsRefused_data();
    void uriIsRefused();
    void uriIsWrittenBackTheSame_data();
    void uriIsWrittenBackTheSame();
    void machineChoiceAndTheRunsOwn();
    void serverPasswordIsKeptUnderTheAccount();
    void connectionDialogKeepsTheMachinesChoice();
    void connectionDialogRefusesAnIncompleteAddress_data();
    void connectionDialogRefusesAnIncompleteAddress();
    void testConnectionShowsTheResult();
    void unreachableServerAtStart_data();
    void unreachableServerAtStart();
    void refusedServerPasswordIsAskedAndKept();
    void threeWrongServerPasswordsEndTheStart();
    void newerServerDatabaseStopsTheStart();
    void testConnectionReachesTheServer();
    void startOnTheServerAsksItsPasswordOnce();
    void serverThatNeverAnswersIsGivenUp();
    void commandsOnTheServer();
    void loginAndAboutNameTheDatabaseInUse();
    void serverOnTheCommandLine_data();
    void serverOnTheCommandLine();
    void fileCommandsFollowTheMachinesChoice();
};

namespace {
// The defaults match what the parser gives for parts a URI leaves out: SSL mode verify-full and no
// root certificate. Rows that name neither can therefore be compared directly with a parsed
// address.
ServerAddress address(const QString& host, int port, const QString& database, const QString& user,
                      const QString& sslMode = QStringLiteral("verify-full"),
                      const QString& rootCert = QString())
{
    ServerAddress a;
    a.host = host;
    a.port = port;
    a.database = database;
    a.user = user;
    a.sslMode = sslMode;
    a.sslRootCert = rootCert;
    return a;
}
// Undoes the state the tests leave behind: the settings, the key file and this run's choice. An
// empty server address is not enough for the last, since it counts as choosing the file over the
// machine's server; the empty database file after it drops that choice too.
void clearSettings()
{
    QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    settings.clear();
    settings.sync();
    // The key file lies in the settings' folder but is not part of them, so clear() leaves it.
    // Without the removal a password kept by one test would answer for the next.
    QFile::remove(QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/database-keys.json"));
    setServerAddress(ServerAddress());
    // Back to the machine's choice, as at a start without --server.
    setDatabaseFile(QString());
}

// Enters an address as a user would. The server button comes first because the group with the
// server fields is disabled while the file is chosen. An address without a root certificate leaves
// the CA field as the dialog filled it.
void fill(Tdbconnection& d, const ServerAddress& a, const QString& password)
{
    child<QRadioButton>(&d, "rbServer")->setChecked(true);
    child<QLineEdit>(&d, "editHost")->setText(a.host);
    child<QSpinBox>(&d, "spnPort")->setValue(a.port);
    child<QLineEdit>(&d, "editDatabase")->setText(a.database);
    child<QLineEdit>(&d, "editUser")->setText(a.user);
    child<QLineEdit>(&d, "editPassword")->setText(password);
    child<QComboBox>(&d, "cbSsl")->setCurrentText(a.sslMode);
    if (!a.sslRootCert.isEmpty()) {
        // The name has to be queued before the click, because the click opens the file choice and
        // returns after it has been answered.
        queueFileName(a.sslRootCert);
        click(&d, "btnCaFile");
    }
}

// A data module that the tests' server openers leave closed.
struct Opener {
    // One entry for each call of the opener, in order, so its size is also the number of tries.
    QStringList passwords; // each try's
    // Decides how a try ends: returning means the server was opened, throwing means it failed with
    // that error. It must be set before the first open, as calling an empty std::function throws.
    std::function<void(const QString& password)> answer;
    // The installed lambda holds this object's address, so an Opener must stay where it was
    // created. The password is recorded before answer runs, so during the first try answer already
    // sees a size of 1.
    Opener()
    {
        setServerOpener([this](Tdm&, const ServerAddress&, const QString& password) {
            passwords << password;
            answer(password);
        });
    }
    // Takes the lambda out again; left installed, it would use a destroyed object at the next
    // open.
    ~Opener() { setServerOpener(nullptr); }
};
} // namespace

// Lets a ServerAddress be a column of the data tables, which hold their values as QVariant. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ServerAddress)

void TestServerConnect::uriIsRead_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<ServerAddress>("expected");
    QTest::newRow("all parts") << "postgresql://clerk@db.office.lan:5433/register?sslmode=verify-full&"
                                  "sslrootcert=/etc/brimvale/ca.pem"
                               << address("db.office.lan", 5433, "register", "clerk", "verify-full",
                                          "/etc/brimvale/ca.pem");
    // A missing port becomes 5432, a missing user stays empty and a missing sslmode becomes
    // verify-full, the strict mode.
    QTest::newRow("default port, no user, short scheme")
        << "postgres://db.office.lan/register" << address("db.office.lan", 5432, "register", QString());
    // The URI is split before its escapes are decoded: the user's %40 becomes an @ in the name and
    // does not end the user part, giving 张@x. The database shows several bytes joining into one
    // character, %E8%B5%84 being 资.
    QTest::newRow("escapes") << "postgresql://%E5%BC%A0%40x@db/%E8%B5%84%E4%BA%A7%20db?sslmode=require"
                             << address("db", 5432, "资产 db", "张@x", "require");
    // The brackets keep the colons of the address apart from the one before the port, and are not
    // part of the resulting host.
    QTest::newRow("IPv6") << "postgresql://u@[::1]:6000/r?sslmode=disable"
                          << address("::1", 6000, "r", "u", "disable");
    // User and port stand in front with no host between them, and the host parameter fills the
    // gap. A host that is a path names the folder of a Unix socket.
    QTest::newRow("socket folder as parameter")
        << "postgresql://u@:5999/r?host=/tmp/pg%20test" << address("/tmp/pg test", 5999, "r", "u");
    QTest::newRow("socket folder escaped in place")
        << "postgresql://u@%2Fvar%2Frun%2Fpostgresql/r" << address("/var/run/postgresql", 5432, "r", "u");
    // With nothing before the path and an empty path, every part may come as a parameter.
    QTest::newRow("parts as parameters")
        << "postgresql:///?host=h&port=7&dbname=d&user=me" << address("h", 7, "d", "me");
}

void TestServerConnect::uriIsRead()
{
    QFETCH(QString, uri);
    QFETCH(ServerAddress, expected);
    const ServerAddress read = parseServerUri(uri);
    // The written forms are compared first because a mismatch then prints both addresses readably.
    // The comparison of the structures after it is the one that decides.
    QCOMPARE(serverUri(read), serverUri(expected));
    QVERIFY(read == expected);
}

void TestServerConnect::uriIsRefused_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("reason"); // a part of the Chinese message
    QTest::newRow("password") << "postgresql://clerk:secret@db/r"
                              << "不能含有密码";
    // The colon alone is enough for a refusal, even with nothing after it.
    QTest::newRow("empty password") << "postgresql://clerk:@db/r"
                                    << "不能含有密码";
    QTest::newRow("password parameter") << "postgresql://clerk@db/r?password=secret"
                                        << "不能含有密码";
    // Parameters outside the known set are refused and named, so a mistyped one cannot be silently
    // ignored.
    QTest::newRow("unknown parameter") << "postgresql://db/r?connect_timeout=1"
                                       << "不认识的参数 connect_timeout";
    QTest::newRow("parameter without value") << "postgresql://db/r?sslmode"
                                             << "参数 sslmode 缺少值";
    // PostgreSQL's own client library knows prefer, but here it is refused like any other unlisted
    // mode. The modes used in these tests are disable, require and verify-full.
    QTest::newRow("other ssl mode") << "postgresql://db/r?sslmode=prefer"
                                    << "sslmode 只能是";
    QTest::newRow("port not a number") << "postgresql://db:54x/r"
                                       << "端口“54x”";
    // This row and the next two mark the edges of a valid port: 0 is too small, 65536 is one more
    // than 16 bits can hold, and a sign is refused although the number behind it would do.
    QTest::newRow("port zero") << "postgresql://db:0/r"
                               << "端口“0”";
    QTest::newRow("port too large") << "postgresql://db:65536/r"
                                    << "端口“65536”";
    QTest::newRow("port signed") << "postgresql://db:+5432/r"
                                 << "端口“+5432”";
    QTest::newRow("port missing") << "postgresql://db:/r"
                                  << "缺少端口";
    // Naming a part both in front and as a parameter is an error; neither place wins over the
    // other. The same holds for the host in the next row.
    QTest::newRow("port twice") << "postgresql://db:5432/r?port=5433"
                                << "端口给了两次";
    QTest::newRow("host twice") << "postgresql://db/r?host=/tmp"
                                << "主机给了两次";
    QTest::newRow("no host") << "postgresql:///r"
                             << "缺少主机";
    QTest::newRow("no database") << "postgresql://db"
                                 << "缺少数据库名";
    QTest::newRow("several hosts") << "postgresql://a,b/r"
                                   << "只能给一台服务器";
    QTest::newRow("other scheme") << "mysql://db/r"
                                  << "postgresql://";
    QTest::newRow("a file name") << "/home/office/quenmoor.DLL"
                                 << "postgresql://";
    QTest::newRow("bad escape") << "postgresql://db/r%zz"
                                << "十六进制";
    // %ff is a well-formed escape, but the byte 0xFF cannot occur in UTF-8, so it is refused after
    // decoding and with another message than %zz.
    QTest::newRow("escape not UTF-8") << "postgresql://db/r%ff"
                                      << "不是有效的文字";
    // NUL is valid UTF-8 yet still refused: in a C string it would end the database name early.
    QTest::newRow("escaped NUL") << "postgresql://db/r%00"
                                 << "不是有效的文字";
    QTest::newRow("fragment") << "postgresql://db/r#x"
                              << "“#”";
    QTest::newRow("unclosed IPv6") << "postgresql://[::1/r"
                                   << "缺少“]”";
}

// Each URI must raise a UsageError that has the common prefix and the row's own reason. An
// exception of another type is not caught here and fails the test as well.
void TestServerConnect::uriIsRefused()
{
    QFETCH(QString, uri);
    QFETCH(QString, reason);
    try {
        parseServerUri(uri);
        QFAIL("accepted");
    } catch (const UsageError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("服务器地址不对：")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        // A refused password is never repeated back.
        QVERIFY(!e.message().contains(QStringLiteral("secret")));
    }
}

void TestServerConnect::uriIsWrittenBackTheSame_data()
{
    QTest::addColumn<ServerAddress>("address");
    QTest::newRow("plain") << address("db.office.lan", 5432, "register", "clerk");
    // Each value holds characters that separate parts of a URI. Written unescaped, the @ in the
    // user would end that part early, the ? in the database would start the parameters and the &
    // in the path would start another one.
    QTest::newRow("reserved characters")
        << address("db", 1, "a/b?c&d", "x@y:z", "require", "/etc/ca dir/a&b.pem");
    QTest::newRow("socket folder") << address("/tmp/pg run", 5999, "r", QString(), "disable");
    // The writer has to put the brackets back round this host, or its last group would be read as
    // a port.
    QTest::newRow("IPv6") << address("fe80::1", 5432, "r", "u");
    QTest::newRow("Chinese") << address("数据库.example", 5432, "资产", "张三");
}

// Asks for no particular spelling, just that parsing the written URI gives an equal address. The
// machine's choice is read back from the settings as such a URI, so a part lost here would be lost
// at the next start.
void TestServerConnect::uriIsWrittenBackTheSame()
{
    QFETCH(ServerAddress, address);
    const QString uri = serverUri(address);
    QVERIFY2(parseServerUri(uri) == address, qPrintable(uri));
}

// Follows the order of precedence: what was set for this run comes first, then the machine's
// choice from the settings, and with neither the local file is used. An empty serverInUse() means
// the file.
void TestServerConnect::machineChoiceAndTheRunsOwn()
{
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale")).clear();
    QVERIFY(serverInUse().isEmpty());
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    setMachineDatabaseChoice({true, office});
    QVERIFY(machineDatabaseChoice().server);
    QVERIFY(machineDatabaseChoice().address == office);
    QVERIFY(serverInUse() == office);
    // The displayed name has host, port and database but leaves out the user and the SSL mode.
    QCOMPARE(databaseInUseName(), QStringLiteral("服务器 db.office.lan:5433/register"));
    // The file chosen: the address stays for the next time the server is chosen.
    setMachineDatabaseChoice({false, office});
    QVERIFY(serverInUse().isEmpty());
    QVERIFY(machineDatabaseChoice().address == office);
    QCOMPARE(databaseInUseName(), QDir::toNativeSeparators(databasePath()));

    // --server for this run goes over the machine's file; "改用本机文件" over the machine's server.
    setMachineDatabaseChoice({true, office});
    const ServerAddress other = address("other", 5432, "r", "u");
    setServerAddress(other);
    QVERIFY(serverInUse() == other);
    // An empty address is a choice too: it means the file for this run, although the machine's
    // choice still says server, as the two checks below show.
    setServerAddress(ServerAddress());
    QVERIFY(serverInUse().isEmpty());
    QVERIFY(machineDatabaseChoice().server);

    // An address edited by hand into something else stops the start with the reason.
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"))
        .setValue(QStringLiteral("database/server"), QStringLiteral("postgresql://u:pw@h/d"));
    // The stored text goes through the same rules as a typed URI, and a password in it is refused.
    // The bad value is cleared afterwards because it would make later reads of the choice throw as
    // well.
    QVERIFY_THROWS_EXCEPTION(UsageError, machineDatabaseChoice());
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale")).clear();
}

void TestServerConnect::serverPasswordIsKeptUnderTheAccount()
{
    // No keyring answers in the tests: the local file is what remembers.
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    // The last argument says whether the local file may be used when no keyring takes the
    // password. With false nothing is stored, which the null result on the next line tells apart
    // from an empty password.
    QCOMPARE(KeyStore::storeServerPassword(office, QStringLiteral("pw-1"), false), KeyStore::Place::Nowhere);
    QVERIFY(KeyStore::serverPassword(office).isNull());
    QCOMPARE(KeyStore::storeServerPassword(office, QStringLiteral("pw-1"), true), KeyStore::Place::LocalFile);
    // Another SSL choice is the same account; another user, database or port is not.
    ServerAddress verified = office;
    verified.sslMode = QStringLiteral("verify-full");
    verified.sslRootCert = QStringLiteral("/etc/ca.pem");
    // Starts as Nowhere so that the comparison with LocalFile proves the call has filled it in.
    KeyStore::Place place = KeyStore::Place::Nowhere;
    QCOMPARE(KeyStore::serverPassword(verified, &place), QStringLiteral("pw-1"));
    QCOMPARE(place, KeyStore::Place::LocalFile);
    // Four copies, each with one field changed, so a match would point to the very field missing
    // from the key the password is kept under.
    ServerAddress others[] = {office, office, office, office};
    others[0].user = QStringLiteral("boss");
    others[1].port = 5432;
    others[2].database = QStringLiteral("register2");
    others[3].host = QStringLiteral("db2.office.lan");
    for (const ServerAddress& other : others)
        QVERIFY2(KeyStore::serverPassword(other).isNull(), qPrintable(serverUri(other)));
    // The settings never hold it.
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    QVERIFY(!fileBytes(settings.fileName()).contains("pw-1"));
    // Storing again with the local file not allowed also removes the copy that was there, so
    // unticking the choice forgets the password.
    KeyStore::storeServerPassword(office, QStringLiteral("pw-1"), false);
    QVERIFY(KeyStore::serverPassword(office).isNull());
}

// Saves a server through one dialog, then opens a second one to see what was kept and switches
// back to the file there.
void TestServerConnect::connectionDialogKeepsTheMachinesChoice()
{
    clearSettings();
    const ServerAddress office =
        address("db.office.lan", 5433, "register", "clerk", "verify-full", "/etc/brimvale/ca.pem");
    {
        Tdbconnection d;
        d.FormShow();
        QVERIFY(child<QRadioButton>(&d, "rbFile")->isChecked());
        QVERIFY(!child<QGroupBox>(&d, "GroupServer")->isEnabled());
        QCOMPARE(child<QSpinBox>(&d, "spnPort")->value(), 5432);
        QVERIFY(child<QLabel>(&d, "lblNote")->text().contains(QStringLiteral("下次启动程序时生效")));
        fill(d, office, QStringLiteral("pw-7"));
        // Replaces the host just filled in with one that has spaces around it. The saved address
        // must still equal the original, so the dialog has to trim it.
        child<QLineEdit>(&d, "editHost")->setText(QStringLiteral("  db.office.lan "));
        child<QCheckBox>(&d, "cbRemember")->setChecked(true);
        QVERIFY(child<QGroupBox>(&d, "GroupServer")->isEnabled());
        click(&d, "btnOk");
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    QVERIFY(machineDatabaseChoice().server);
    QVERIFY2(machineDatabaseChoice().address == office,
             qPrintable(serverUri(machineDatabaseChoice().address)));
    QCOMPARE(KeyStore::serverPassword(office), QStringLiteral("pw-7"));
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    QVERIFY(!fileBytes(settings.fileName()).contains("pw-7"));

    // Shown again as kept, the password not; the file chosen keeps the address, and the kept password.
    Tdbconnection again;
    again.FormShow();
    QVERIFY(child<QRadioButton>(&again, "rbServer")->isChecked());
    QCOMPARE(child<QLineEdit>(&again, "editHost")->text(), QStringLiteral("db.office.lan"));
    QCOMPARE(child<QSpinBox>(&again, "spnPort")->value(), 5433);
    QCOMPARE(child<QLineEdit>(&again, "editCaFile")->text(), office.sslRootCert);
    QVERIFY(child<QLineEdit>(&again, "editPassword")->text().isEmpty());
    QVERIFY(child<QCheckBox>(&again, "cbRemember")->isChecked());
    child<QRadioButton>(&again, "rbFile")->setChecked(true);
    // With the file chosen, an emptied host neither stops the dialog from closing nor overwrites
    // the kept address.
    child<QLineEdit>(&again, "editHost")->clear();
    click(&again, "btnOk");
    QVERIFY(!machineDatabaseChoice().server);
    QVERIFY(machineDatabaseChoice().address == office);
    QCOMPARE(KeyStore::serverPassword(office), QStringLiteral("pw-7"));
    clearSettings();
}

void TestServerConnect::connectionDialogRefusesAnIncompleteAddress_data()
{
    QTest::addColumn<ServerAddress>("typed");
    QTest::addColumn<QString>("message");
    // A host of one space counts as missing, because it is trimmed before the check. Like the next
    // row, it uses require, so the CA rule cannot be what refuses it.
    QTest::newRow("no host") << address(" ", 5432, "r", "u", "require") << "请输入服务器的主机！";
    QTest::newRow("no database") << address("h", 5432, "", "u", "require") << "请输入数据库名！";
    QTest::newRow("verify-full without a CA file")
        << address("h", 5432, "r", "u", "verify-full") << "SSL 为 verify-full 时请选择 CA 证书文件！";
}

// Both buttons must make the same check: testing may not try to connect and OK may not close the
// dialog or save.
void TestServerConnect::connectionDialogRefusesAnIncompleteAddress()
{
    QFETCH(ServerAddress, typed);
    QFETCH(QString, message);
    clearSettings();
    Tdbconnection d;
    d.FormShow();
    bool tested = false;
    // Stands in for the connection. An empty result would mean success, and the flag shows whether
    // the dialog got as far as asking.
    d.connectProblem = [&tested](const ServerAddress&, const QString&) {
        tested = true;
        return QString();
    };
    fill(d, typed, QString());
    MessageScript script;
    // The message is expected twice, once for each click below. The first also fixes title and
    // kind, the second just the text.
    script.expect(message, QStringLiteral("信息提示"), Messages::Warning).expect(message);
    click(&d, "btnTest");
    click(&d, "btnOk");
    VERIFY_SCRIPT(script);
    QVERIFY(!tested);
    QVERIFY(d.result() != QDialog::Accepted);
    QVERIFY(!machineDatabaseChoice().server);
}

void TestServerConnect::testConnectionShowsTheResult()
{
    clearSettings();
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    KeyStore::storeServerPassword(office, QStringLiteral("kept-pw"), true);
    Tdbconnection d;
    d.FormShow();
    fill(d, office, QString());
    QVector<QPair<ServerAddress, QString>> calls;
    QString problem;
    // Captures problem by reference, so setting it between the two clicks changes the second
    // answer. While it is empty the dialog reports success.
    d.connectProblem = [&](const ServerAddress& a, const QString& password) {
        calls.append({a, password});
        return problem;
    };
    MessageScript script;
    script.expect(QStringLiteral("连接成功！"), QStringLiteral("信息提示"), Messages::Warning)
        .expect(QStringLiteral("连接失败：服务器 db.office.lan 拒绝了密码"), QStringLiteral("信息提示"),
                Messages::Warning);
    // The password box empty: the kept password is tried.
    click(&d, "btnTest");
    problem = QStringLiteral("服务器 db.office.lan 拒绝了密码");
    child<QLineEdit>(&d, "editPassword")->setText(QStringLiteral("typed-pw"));
    click(&d, "btnTest");
    VERIFY_SCRIPT(script);
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls[0].first == office);
    QCOMPARE(calls[0].second, QStringLiteral("kept-pw"));
    // A typed password goes before the kept one.
    QCOMPARE(calls[1].second, QStringLiteral("typed-pw"));
    // Testing saves nothing.
    QVERIFY(!machineDatabaseChoice().server);
    // The typed password has been tried but does not replace the kept one.
    QCOMPARE(KeyStore::serverPassword(office), QStringLiteral("kept-pw"));
    clearSettings();
}

void TestServerConnect::unreachableServerAtStart_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("outcome");
    QTest::newRow("重试, then reached") << "btnRetry" << int(ServerStart::Opened);
    QTest::newRow("改用本机文件") << "btnUseFile" << int(ServerStart::UseFile);
    QTest::newRow("退出") << "btnExit" << int(ServerStart::Quit);
}

// Runs the start against an opener that fails once, and presses one of the three buttons in the
// dialog that follows.
void TestServerConnect::unreachableServerAtStart()
{
    QFETCH(QString, button);
    QFETCH(int, outcome);
    clearSettings();
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    // Sets the server as this run's choice, so the check near the end can tell whether the button
    // cleared it.
    setServerAddress(office);
    Opener opener;
    const QString reason = QStringLiteral("could not connect to server: Connection refused");
    opener.answer = [&](const QString&) {
        // Fails the first try alone. Retry therefore reaches the server on the second, while the
        // other two buttons end after one.
        if (opener.passwords.size() == 1)
            throw DbError(reason);
    };
    QString shown;
    QStringList buttons;
    inDialog([&](QDialog* d) {
        shown = child<QLabel>(d, "lblServer")->text() + child<QLabel>(d, "lblReason")->text();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            buttons << b->text();
        click(d, button);
    });
    Tdm data;
    QCOMPARE(int(openProgramServer(data, office)), outcome);
    QVERIFY2(shown.contains(QStringLiteral("db.office.lan")) && shown.contains(reason), qPrintable(shown));
    QCOMPARE(buttons, QStringList({"重试", "改用本机文件", "退出"}));
    // Two tries for the retry row, one for the others: leaving the dialog by them must not contact
    // the server again.
    QCOMPARE(opener.passwords.size(), outcome == int(ServerStart::Opened) ? 2 : 1);
    // "改用本机文件" is this run's choice alone.
    QCOMPARE(serverInUse().isEmpty(), outcome == int(ServerStart::UseFile));
    clearSettings();
}

// Two answers are queued, one for each time the password is asked. The first is wrong and leaves
// remember alone, the second is right and ticks it, so the password that worked is the one kept.
void TestServerConnect::refusedServerPasswordIsAskedAndKept()
{
    clearSettings();
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    Opener opener;
    opener.answer = [](const QString& password) {
        if (password != QLatin1String("right"))
            throw WrongKeyError(QStringLiteral("服务器拒绝了密码"));
    };
    QString question;
    inDialog([&](QDialog* d) {
        question = d->findChildren<QLabel*>().first()->text();
        // isHidden() looks at the label's own state, whereas isVisible() would also depend on its
        // parents being on screen.
        QVERIFY(child<QLabel>(d, "lblRefused")->isHidden());
        child<QLineEdit>(d, "editKey")->setText(QStringLiteral("wrong"));
        click(d, "btnOk");
    });
    inDialog([&](QDialog* d) {
        QVERIFY(!child<QLabel>(d, "lblRefused")->isHidden());
        child<QLineEdit>(d, "editKey")->setText(QStringLiteral("right"));
        child<QCheckBox>(d, "cbRemember")->setChecked(true);
        click(d, "btnOk");
    });
    Tdm data;
    QCOMPARE(openProgramServer(data, office), ServerStart::Opened);
    // Nothing kept: the first try goes without a password, as a server that asks for none takes it.
    QCOMPARE(opener.passwords, QStringList({"", "wrong", "right"}));
    QVERIFY2(question.contains(QStringLiteral("服务器 db.office.lan:5433/register")) &&
                 question.contains(QStringLiteral("clerk")),
             qPrintable(question));
    QCOMPARE(KeyStore::serverPassword(office), QStringLiteral("right"));
    // The next start takes the kept one without asking.
    opener.passwords.clear();
    QCOMPARE(openProgramServer(data, office), ServerStart::Opened);
    QCOMPARE(opener.passwords, QStringList({"right"}));
    clearSettings();
}

// A kept password that no longer works must not count as one of the three attempts the user gets,
// and must not be thrown away when all of them fail.
void TestServerConnect::threeWrongServerPasswordsEndTheStart()
{
    clearSettings();
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    KeyStore::storeServerPassword(office, QStringLiteral("changed-since"), true);
    Opener opener;
    opener.answer = [](const QString&) { throw WrongKeyError(QStringLiteral("服务器拒绝了密码")); };
    for (int i = 0; i < 3; ++i)
        inDialog([](QDialog* d) {
            child<QLineEdit>(d, "editKey")->setText(QStringLiteral("wrong"));
            click(d, "btnOk");
        });
    MessageScript script;
    script.expect(QStringLiteral("数据库服务器的密码不对，程序不能启动！"));
    Tdm data;
    QCOMPARE(openProgramServer(data, office), ServerStart::Quit);
    VERIFY_SCRIPT(script);
    // One try with the kept password and three typed ones.
    QCOMPARE(opener.passwords.size(), 4);
    // The kept one stays until one that works replaces it.
    QCOMPARE(KeyStore::serverPassword(office), QStringLiteral("changed-since"));
    clearSettings();
}

// An error that is neither a refused password nor a failed connection is not turned into a dialog:
// it passes through openProgramServer to the caller.
void TestServerConnect::newerServerDatabaseStopsTheStart()
{
    Opener opener;
    opener.answer = [](const QString&) { throw NewerFileError(QStringLiteral("数据库由更新的程序写入")); };
    Tdm data;
    QVERIFY_THROWS_EXCEPTION(NewerFileError, openProgramServer(data, address("h", 5432, "r", "u")));
}

void TestServerConnect::testConnectionReachesTheServer()
{
    clearSettings();
    ServerDatabase server;
    Tdbconnection d;
    d.FormShow();
    // Uses the program's own connection check in place of a scripted one, so both clicks talk to
    // the server.
    d.connectProblem = serverConnectProblem;
    QStringList shown;
    // A responder collects the messages, since the wording of the failure comes partly from the
    // connection and can be compared just by its beginning.
    Messages::setResponder([&shown](const Messages::Message& m) {
        shown << m.title + u'|' + m.text;
        return Messages::AnswerOk;
    });
    fill(d, server.address, server.password);
    click(&d, "btnTest");
    child<QLineEdit>(&d, "editPassword")->setText(QStringLiteral("not-the-password"));
    click(&d, "btnTest");
    // The responder refers to the local list, so it has to be removed before the function ends.
    Messages::setResponder(nullptr);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("信息提示|连接成功！"));
    QVERIFY2(shown[1].startsWith(QStringLiteral("信息提示|连接失败：")), qPrintable(shown[1]));
    QVERIFY(!shown[1].contains(QStringLiteral("not-the-password")));
}

void TestServerConnect::startOnTheServerAsksItsPasswordOnce()
{
    clearSettings();
    ServerDatabase server;
    // Queued once for two starts. The first start without a password must be refused and ask; the
    // second must find the kept password and show no dialog.
    inDialog([&](QDialog* d) {
        child<QLineEdit>(d, "editKey")->setText(server.password);
        child<QCheckBox>(d, "cbRemember")->setChecked(true);
        click(d, "btnOk");
    });
    Tdm data;
    QCOMPARE(openProgramServer(data, server.address), ServerStart::Opened);
    QVERIFY(data.conn.isServer());
    QCOMPARE(data.conn.displayName(), server.address.display());
    // The same data module is opened again below, so the first connection is closed here.
    data.close();
    // Kept where no keyring answers, as ticked: the next start asks nothing.
    QCOMPARE(openProgramServer(data, server.address), ServerStart::Opened);
    QVERIFY(data.conn.isOpen());
    data.close();
    clearSettings();
}

void TestServerConnect::serverThatNeverAnswersIsGivenUp()
{
    // Takes connections (the system does, queued in its backlog) and never says a word.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(silent >= 0);
    // Closes the socket on every way out, including the early return of a failed check.
    const auto closeIt = qScopeGuard([silent] { ::close(silent); });
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    // The port was left at 0, so bind() lets the system pick a free one and getsockname() writes
    // it back into local. The socket listens but accept() is not called: the client's connection
    // succeeds and then waits for a reply.
    QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&local), size) == 0 && ::listen(silent, 4) == 0 &&
            ::getsockname(silent, reinterpret_cast<sockaddr*>(&local), &size) == 0);
    const ServerAddress quiet = address("127.0.0.1", ntohs(local.sin_port), "register", "clerk", "disable");
    QElapsedTimer clock;
    qint64 waited = -1;
    QString shown;
    // Runs when the dialog appears, so the elapsed time is what the start spent waiting. If no
    // dialog came, waited would stay -1 and fail the check below.
    inDialog([&](QDialog* d) {
        waited = clock.elapsed();
        shown = child<QLabel>(d, "lblServer")->text() + u'|' + child<QLabel>(d, "lblReason")->text();
        click(d, "btnExit");
    });
    Tdm data;
    clock.start();
    QCOMPARE(openProgramServer(data, quiet), ServerStart::Quit);
    // Given up after the connect timeout of 10 s, not left hanging.
    QVERIFY2(waited >= 9000 && waited < 30000, qPrintable(QString::number(waited)));
    QVERIFY2(shown.contains(QStringLiteral("127.0.0.1")), qPrintable(shown));
}

void TestServerConnect::commandsOnTheServer()
{
    clearSettings();
    ServerDatabase server;
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("pw"));
    QFile f(passwordFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The line break at the end must not count as part of the password, or the server would refuse
    // the run below.
    f.write(server.password.toUtf8() + "\n");
    f.close();
    const QString uri = serverUri(server.address);
    const ProgramRun report = runBrimvale({"--server", uri, "--password-file", passwordFile, "--overdue"});
    QVERIFY2(report.status == 0, qPrintable(report.err));
    // The same report as on an empty file: its titles.
    TestDatabase file;
    const ProgramRun onFile = runBrimvale({"--database", file.path(), "--overdue"});
    QCOMPARE(onFile.status, 0);
    // Without this check two empty reports would pass as equal.
    QVERIFY(!onFile.out.isEmpty());
    QCOMPARE(report.out, onFile.out);
    // Nothing kept and no password file: refused by the server, said so.
    const ProgramRun refused = runBrimvale({"--server", uri, "--overdue"});
    QCOMPARE(refused.status, 1);
    // Either the host or the word for password will do, because the text depends on how the server
    // turns the login down.
    QVERIFY2(refused.err.contains(server.address.host) || refused.err.contains(QStringLiteral("密码")),
             qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
}

void TestServerConnect::loginAndAboutNameTheDatabaseInUse()
{
    clearSettings();
    TestDatabase db; // an empty register, which offers the demo on the file
    setDatabaseFile(db.path());
    // Builds both windows anew at each call, so they show the database in use at that moment. The
    // list holds the login label, the about text and whether the demo is offered, in that order.
    const auto shown = [] {
        Tlogin1 login(nullptr);
        TForm2 about;
        return QStringList{child<ElidedLabel>(&login, "lblDatabase")->fullText(),
                           child<QPlainTextEdit>(&about, "Memo1")->toPlainText(),
                           child<QPushButton>(&login, "btnDemo")->isHidden() ? "no demo" : "demo"};
    };
    const QString file = QDir::toNativeSeparators(db.path());
    QStringList onFile = shown();
    QCOMPARE(onFile[0], QStringLiteral("数据库：") + file);
    QVERIFY2(onFile[1].contains(QStringLiteral("数据库文件：") + file), qPrintable(onFile[1]));
    QCOMPARE(onFile[2], QStringLiteral("demo"));

    // Set after the database file, the server address takes its place for this run.
    setServerAddress(address("db.office.lan", 5433, "register", "clerk"));
    const QStringList onServer = shown();
    QCOMPARE(onServer[0], QStringLiteral("数据库：服务器 db.office.lan:5433/register"));
    QVERIFY2(onServer[1].contains(QStringLiteral("数据库：服务器 db.office.lan:5433/register")),
             qPrintable(onServer[1]));
    QVERIFY(!onServer[1].contains(file));
    // The demo is a file of its own: not offered beside a server.
    QCOMPARE(onServer[2], QStringLiteral("no demo"));
    clearSettings();
}

// Status 2 stands for a command line that is refused as such, status 1 for an accepted command
// that then failed. The two rows with status 1 get as far as trying the server.
void TestServerConnect::serverOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // a part of standard error
    const QString uri = QStringLiteral("postgresql://clerk@127.0.0.1:1/register?sslmode=disable");
    QTest::newRow("not an address") << QStringList{"--server", "mysql://db/r", "--overdue"} << 2
                                    << "服务器地址不对：要以 postgresql:// 开头";
    // No command is given, so this run would open the window; the address is refused before that.
    QTest::newRow("with a password, for the window")
        << QStringList{"--server", "postgresql://clerk:secret@db/r"} << 2 << "不能含有密码";
    QTest::newRow("and a file") << QStringList{"--server", uri, "--database", "x.DLL", "--overdue"} << 2
                                << "--database 和 --server 只能给一个";
    QTest::newRow("a command of the file alone")
        << QStringList{"--server", uri, "--change-password"} << 2
        << "--change-password 只能用于数据库文件，这次使用的是服务器 127.0.0.1:1/register";
    // A backup of the server's database: the server is asked for it.
    QTest::newRow("a backup goes to the server")
        << QStringList{"--server", uri, "--backup", "copy.DLL"} << 1 << "127.0.0.1";
    // Nothing listens on port 1: refused at once, named.
    QTest::newRow("unreachable") << QStringList{"--server", uri, "--overdue"} << 1 << "127.0.0.1";
}

void TestServerConnect::serverOnTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    const ProgramRun run = runBrimvale(args);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("secret")));
    // Whatever went wrong belongs on standard error, so a caller that redirects the output gets no
    // half-made report.
    QVERIFY(run.out.isEmpty());
}

void TestServerConnect::fileCommandsFollowTheMachinesChoice()
{
    clearSettings();
    TestDatabase db;
    const QString backup = db.folder() + QStringLiteral("/copy.DLL");
    // The server is set in the settings, not on the command line. The runs below that name no
    // database have to find it there by themselves.
    setMachineDatabaseChoice({true, address("127.0.0.1", 1, "register", "clerk", "disable")});
    const ProgramRun refused = runBrimvale({QStringLiteral("--change-password")});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(QStringLiteral("--change-password 只能用于数据库文件")),
             qPrintable(refused.err));
    // A backup is of the machine's server too.
    const ProgramRun toServer = runBrimvale({QStringLiteral("--backup"), backup});
    QCOMPARE(toServer.status, 1);
    QVERIFY2(toServer.err.contains(QStringLiteral("127.0.0.1")), qPrintable(toServer.err));
    // A backup that failed leaves no file behind. This also makes sure that the file found at the
    // end comes from the last run.
    QVERIFY(!QFileInfo::exists(backup));
    // The reports go to the machine's server; a file named goes over it.
    const ProgramRun report = runBrimvale({QStringLiteral("--overdue")});
    QCOMPARE(report.status, 1);
    QVERIFY2(report.err.contains(QStringLiteral("127.0.0.1")), qPrintable(report.err));
    // The machine's choice is still the unreachable server, so status 0 shows that the named file
    // was used.
    const ProgramRun named =
        runBrimvale({QStringLiteral("--database"), db.path(), QStringLiteral("--backup"), backup});
    QCOMPARE(named.status, 0);
    QVERIFY(QFileInfo::exists(backup));
    clearSettings();
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the output of
// moc has to be included below, after the class.
BRIMVALE_TEST_MAIN(TestServerConnect)
#include "test_serverconnect.moc"
