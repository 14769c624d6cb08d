// Choosing and reaching a database server: its address, the per-machine choice, its password, the
// connection dialog and the start-up when the server does not answer.
#include "fixture.h"

#include "data/errors.h"
#include "data/keystore.h"
#include "data/serveraddress.h"
#include "data/settings.h"

#include <QSettings>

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
};

namespace {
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
} // namespace

Q_DECLARE_METATYPE(ServerAddress)

void TestServerConnect::uriIsRead_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<ServerAddress>("expected");
    QTest::newRow("all parts") << "postgresql://clerk@db.office.lan:5433/register?sslmode=verify-full&"
                                  "sslrootcert=/etc/brimvale/ca.pem"
                               << address("db.office.lan", 5433, "register", "clerk", "verify-full",
                                          "/etc/brimvale/ca.pem");
    QTest::newRow("default port, no user, short scheme")
        << "postgres://db.office.lan/register" << address("db.office.lan", 5432, "register", QString());
    QTest::newRow("escapes") << "postgresql://%E5%BC%A0%40x@db/%E8%B5%84%E4%BA%A7%20db?sslmode=require"
                             << address("db", 5432, "资产 db", "张@x", "require");
    QTest::newRow("IPv6") << "postgresql://u@[::1]:6000/r?sslmode=disable"
                          << address("::1", 6000, "r", "u", "disable");
    QTest::newRow("socket folder as parameter")
        << "postgresql://u@:5999/r?host=/tmp/pg%20test" << address("/tmp/pg test", 5999, "r", "u");
    QTest::newRow("socket folder escaped in place")
        << "postgresql://u@%2Fvar%2Frun%2Fpostgresql/r" << address("/var/run/postgresql", 5432, "r", "u");
    QTest::newRow("parts as parameters")
        << "postgresql:///?host=h&port=7&dbname=d&user=me" << address("h", 7, "d", "me");
}

void TestServerConnect::uriIsRead()
{
    QFETCH(QString, uri);
    QFETCH(ServerAddress, expected);
    const ServerAddress read = parseServerUri(uri);
    QCOMPARE(serverUri(read), serverUri(expected));
    QVERIFY(read == expected);
}

void TestServerConnect::uriIsRefused_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("reason"); // a part of the Chinese message
    QTest::newRow("password") << "postgresql://clerk:secret@db/r"
                              << "不能含有密码";
    QTest::newRow("empty password") << "postgresql://clerk:@db/r"
                                    << "不能含有密码";
    QTest::newRow("password parameter") << "postgresql://clerk@db/r?password=secret"
                                        << "不能含有密码";
    QTest::newRow("unknown parameter") << "postgresql://db/r?connect_timeout=1"
                                       << "不认识的参数 connect_timeout";
    QTest::newRow("parameter without value") << "postgresql://db/r?sslmode"
                                             << "参数 sslmode 缺少值";
    QTest::newRow("other ssl mode") << "postgresql://db/r?sslmode=prefer"
                                    << "sslmode 只能是";
    QTest::newRow("port not a number") << "postgresql://db:54x/r"
                                       << "端口“54x”";
    QTest::newRow("port zero") << "postgresql://db:0/r"
                               << "端口“0”";
    QTest::newRow("port too large") << "postgresql://db:65536/r"
                                    << "端口“65536”";
    QTest::newRow("port signed") << "postgresql://db:+5432/r"
                                 << "端口“+5432”";
    QTest::newRow("port missing") << "postgresql://db:/r"
                                  << "缺少端口";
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
    QTest::newRow("escape not UTF-8") << "postgresql://db/r%ff"
                                      << "不是有效的文字";
    QTest::newRow("escaped NUL") << "postgresql://db/r%00"
                                 << "不是有效的文字";
    QTest::newRow("fragment") << "postgresql://db/r#x"
                              << "“#”";
    QTest::newRow("unclosed IPv6") << "postgresql://[::1/r"
                                   << "缺少“]”";
}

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
    QTest::newRow("reserved characters")
        << address("db", 1, "a/b?c&d", "x@y:z", "require", "/etc/ca dir/a&b.pem");
    QTest::newRow("socket folder") << address("/tmp/pg run", 5999, "r", QString(), "disable");
    QTest::newRow("IPv6") << address("fe80::1", 5432, "r", "u");
    QTest::newRow("Chinese") << address("数据库.example", 5432, "资产", "张三");
}

void TestServerConnect::uriIsWrittenBackTheSame()
{
    QFETCH(ServerAddress, address);
    const QString uri = serverUri(address);
    QVERIFY2(parseServerUri(uri) == address, qPrintable(uri));
}

void TestServerConnect::machineChoiceAndTheRunsOwn()
{
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale")).clear();
    QVERIFY(serverInUse().isEmpty());
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    setMachineDatabaseChoice({true, office});
    QVERIFY(machineDatabaseChoice().server);
    QVERIFY(machineDatabaseChoice().address == office);
    QVERIFY(serverInUse() == office);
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
    useDatabaseFileForThisRun();
    QVERIFY(serverInUse().isEmpty());
    QVERIFY(machineDatabaseChoice().server);

    // An address edited by hand into something else stops the start with the reason.
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"))
        .setValue(QStringLiteral("database/server"), QStringLiteral("postgresql://u:pw@h/d"));
    QVERIFY_THROWS_EXCEPTION(UsageError, machineDatabaseChoice());
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale")).clear();
}

void TestServerConnect::serverPasswordIsKeptUnderTheAccount()
{
    // No keyring answers in the tests: the local file is what remembers.
    const ServerAddress office = address("db.office.lan", 5433, "register", "clerk", "require");
    QCOMPARE(KeyStore::storeServerPassword(office, QStringLiteral("pw-1"), false), KeyStore::Place::Nowhere);
    QVERIFY(KeyStore::serverPassword(office).isNull());
    QCOMPARE(KeyStore::storeServerPassword(office, QStringLiteral("pw-1"), true), KeyStore::Place::LocalFile);
    // Another SSL choice is the same account; another user, database or port is not.
    ServerAddress verified = office;
    verified.sslMode = QStringLiteral("verify-full");
    verified.sslRootCert = QStringLiteral("/etc/ca.pem");
    KeyStore::Place place = KeyStore::Place::Nowhere;
    QCOMPARE(KeyStore::serverPassword(verified, &place), QStringLiteral("pw-1"));
    QCOMPARE(place, KeyStore::Place::LocalFile);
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
    KeyStore::storeServerPassword(office, QStringLiteral("pw-1"), false);
    QVERIFY(KeyStore::serverPassword(office).isNull());
}

BRIMVALE_TEST_MAIN(TestServerConnect)
#include "test_serverconnect.moc"
