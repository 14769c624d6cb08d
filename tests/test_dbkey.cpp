// The database's own key: re-encryption, the change dialog and where the key is kept.
#include "fixture.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/keystore.h"
#include "data/pagecipher.h"
#include "data/rekey.h"
#include "data/schemaversion.h"
#include "data/settings.h"
#include "settings/dbpassword.h"
#include "settings/sysinit.h"
#include "shell/about.h"
#include "shell/frmmain.h"
#include "shell/startup.h"
#include "widgets/modal.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <csignal>
#include <cstdio>

// Takes database files from one key to another by each way the program offers and checks what is
// left on disk, in the open connection and in the key store. A typical test fills a fresh
// database, changes its key through the library, the dialog or a separate program run, then opens
// the file by path with a second connection, so that the file itself is judged. The tests share
// the user's settings and the local key file, which init() clears beforehand. Prompts and messages
// are queued before the call that shows them, because that call blocks. The program also serves as
// its own child process, which one test kills in the middle of key changes.
class TestDbKey : public QObject {
    Q_OBJECT
private slots:
    void init();
    void openPinsTheFileCipher();
    void rekeyKeepsEveryRowUnderTheNewKey_data();
    void rekeyKeepsEveryRowUnderTheNewKey();
    void failedRekeyLeavesFileAndConnection_data();
    void failedRekeyLeavesFileAndConnection();
    void rekeyKeepsPagesNeverWritten();
    void wrongCopyIsCaught_data();
    void wrongCopyIsCaught();
    void dialogRefusals_data();
    void dialogRefusals();
    void dialogChangesTheKey();
    void keptKeyFollowsTheOperatorsChoice();
    void findKeyFinishesAnInterruptedChange();
    void startAsksWhenNoKeptKeyOpens_data();
    void startAsksWhenNoKeptKeyOpens();
    void defaultKeyIsPointedOut();
    void restoreOfABackupUnderAnotherKey_data();
    void restoreOfABackupUnderAnotherKey();
    void initialisationUnderAChangedKey();
    void killedChangeLeavesAKeptKeyThatOpens();
    void commandLine_data();
    void commandLine();
    void commandsOpenWithThePasswordFile();
    void changeOfTheProgramsOwnDatabase_data();
    void changeOfTheProgramsOwnDatabase();
};

namespace {
// Fifteen characters, so it passes the minimum of eight that the dialog and the command line ask
// for.
const QString NewKey = QStringLiteral("office-key-2026");
// The child process alternates between these two, so each further change really gives the file a
// different key.
const QString RekeyA = QStringLiteral("rekey-first-one");
const QString RekeyB = QStringLiteral("rekey-the-other");

// Rows in several tables, a picture and the layout version: what a faithful copy keeps.
void fillSome(TestDatabase& db)
{
    // Two units and one branch: later checks count on exactly 2 and 1, or on 3 units after one
    // more insert.
    db.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1), ('个', 1)"));
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '财务部')"));
    // The layout version as the template carries it (a newer one would be refused at open).
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), latestSchemaVersion());
}

// Counts through the connection it is given, so a test can look at the file with another
// connection than the one that changed the key. The table name is pasted into the SQL, so pass a
// plain name.
int rowsOf(Connection& conn, const QString& table)
{
    Dataset q(&conn);
    q.open(QStringLiteral("select count(*) from ") + table);
    return q.valueAt(0, 0).toInt();
}

// The key file lies in the folder of the settings file, so its place follows XDG_CONFIG_HOME. That
// is how a child process given the same folder comes to the same keys.
QString localKeysFile()
{
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/database-keys.json");
}

// Finds the fields by their object names, so renaming a widget in the dialog breaks the tests
// here. The button is pressed last, when all the values are in place.
void fillDialog(QDialog* d, const QString& old, const QString& fresh, const QString& again,
                bool remember = false)
{
    child<QLineEdit>(d, QStringLiteral("editOld"))->setText(old);
    child<QLineEdit>(d, QStringLiteral("editNew"))->setText(fresh);
    child<QLineEdit>(d, QStringLiteral("editAgain"))->setText(again);
    child<QCheckBox>(d, QStringLiteral("cbRemember"))->setChecked(remember);
    click(d, QStringLiteral("btnOk"));
}

// Answers the next password prompt: types the key (and ticks "在本机记住密码") and presses "确定"; a null key
// presses "退出". Tells whether the prompt said that the key before was wrong.
void answerPrompt(const QString& key, bool remember = false, bool* saidRefused = nullptr)
{
    // The answer runs later, when the prompt is on screen, so key and remember are captured by
    // value. Only the pointer saidRefused is copied: the bool behind it must live until the prompt
    // has been answered.
    inDialog([=](QDialog* d) {
        QCOMPARE(d->objectName(), QStringLiteral("dbkeyprompt"));
        if (saidRefused)
            *saidRefused = !child<QLabel>(d, QStringLiteral("lblRefused"))->isHidden();
        // A null key differs from an empty one here: QString() presses the exit button, while an
        // empty text would be typed and confirmed.
        if (key.isNull()) {
            click(d, QStringLiteral("btnExit"));
            return;
        }
        child<QLineEdit>(d, QStringLiteral("editKey"))->setText(key);
        child<QCheckBox>(d, QStringLiteral("cbRemember"))->setChecked(remember);
        click(d, QStringLiteral("btnOk"));
    });
}

// A database file beside the test's own, with one unit, under key.
QString otherDatabase(const QTemporaryDir& dir, const QString& unit, const QString& key)
{
    const QString path = dir.filePath(QStringLiteral("other.DLL"));
    QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path);
    // A copied file takes over the permissions of its source. Setting the owner's write right lets
    // the insert and the key change below work even when the template is read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Connection conn;
    // The template opens with the default password. The unit goes in before the key change, so the
    // row itself has passed through the re-encryption.
    conn.open(path, defaultDatabasePassword());
    conn.exec(QStringLiteral("insert into combounit (name, type) values (?, 1)"), {unit});
    rekeyDatabase(conn, key);
    return path;
}

// Sorted by the query, so a whole list can be compared at once: '个' comes before '台' because its
// character code is lower. Reading the rows also shows that the key opens the file.
QStringList unitsIn(const QString& path, const QString& key)
{
    Connection conn;
    conn.open(path, key);
    Dataset q(&conn);
    q.open(QStringLiteral("select name from combounit order by name"));
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names << q.text(QStringLiteral("name"));
    return names;
}

// Shows the dialog as the command map does and fills it once.
bool changeThroughDialog(const QString& old, const QString& fresh, const QString& again,
                         bool remember = false)
{
    bool leftOpen = false;
    // Queued before the dialog is shown, since execModal() returns only when the dialog is done.
    // Capturing by reference works because that happens inside this function. A refused entry
    // leaves the dialog open, which makes the result false.
    inDialog([&](QDialog* d) { fillDialog(d, old, fresh, again, remember); }, nullptr, &leftOpen);
    Tdbpassword screen;
    screen.FormShow();
    execModal(&screen);
    return !leftOpen;
}
// Child mode: changes the key back and forth between two, one change after another, until killed.
int runRekeyer(const QString& path, const QString& configFolder)
{
    // Set before the first use of the key store, so that the child reads and writes the same key
    // file as the test that started it.
    qputenv("XDG_CONFIG_HOME", configFolder.toLocal8Bit());
    Connection conn;
    conn.open(path, KeyStore::findKey(path));
    // The parent waits for this line before it starts its clock. Output to a pipe is held back in
    // a buffer, so without the flush the parent would not see it in time.
    std::printf("ready\n");
    std::fflush(stdout);
    // There is no way out of this loop but the kill or an exception; the int result just lets
    // main() return the call.
    for (;;) {
        // From the default key the first pass goes to RekeyA, the next to RekeyB, then back to
        // RekeyA. The last argument asks for the key to be kept locally, as the parent looks it up
        // there after the kill.
        KeyStore::changeKey(conn, conn.key() == RekeyA ? RekeyB : RekeyA, true);
        std::printf("changed\n");
        std::fflush(stdout);
    }
}
} // namespace

// Qt Test runs this before each test function and again before each of its data rows. Without it,
// a key kept by one row could open the file in the next and hide a missing question.
void TestDbKey::init()
{
    QFile::remove(localKeysFile());
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale")).clear();
    KeyStore::setKeyringTimeout(2000);
}

// The parameters pinned at every open are the ones the engine then works with (it ignores a pragma it does
// not know without a word): those of every file written so far.
void TestDbKey::openPinsTheFileCipher()
{
    TestDatabase db;
    // The answers are compared as text, so numbers such as 1024 stand here as strings.
    const struct {
        const char* pragma;
        const char* value;
    } pinned[] = {{"cipher_page_size", "1024"},
                  {"kdf_iter", "64000"},
                  {"cipher_use_hmac", "1"},
                  {"cipher_hmac_algorithm", "HMAC_SHA1"},
                  {"cipher_kdf_algorithm", "PBKDF2_HMAC_SHA1"}};
    for (const auto& p : pinned) {
        const QString value =
            queryValue(db.dm->conn, QStringLiteral("PRAGMA ") + QLatin1String(p.pragma)).toString();
        // SQLCipher 3 has no algorithm settings (SHA1 is all it does) and answers nothing.
        if (value.isEmpty() && QByteArray(p.pragma).endsWith("_algorithm") &&
            queryValue(db.dm->conn, QStringLiteral("PRAGMA cipher_version")).toString().startsWith(u'3'))
            continue;
        QCOMPARE(value, QLatin1String(p.value));
    }
}

void TestDbKey::rekeyKeepsEveryRowUnderTheNewKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("ascii") << NewKey;
    // Nine characters that take 27 bytes in UTF-8: a key cut or counted in the wrong unit would no
    // longer open the file.
    QTest::newRow("chinese") << QStringLiteral("办公室的数据库密码");
    // Written as the engine's raw key: the key itself, and the key with the file's salt.
    QTest::newRow("raw key") << QStringLiteral("x'%1'").arg(QString(QByteArray(32, '\x5a').toHex()));
    // 32 bytes give 64 hex digits, and the 16 bytes of salt add another 32, so the second raw form
    // has 96 digits between its quotes.
    QTest::newRow("raw key and salt") << QStringLiteral("x'%1%2'").arg(
        QString(QByteArray(32, '\x5a').toHex()), QString(QByteArray(16, '\x3c').toHex()));
}

void TestDbKey::rekeyKeepsEveryRowUnderTheNewKey()
{
    QFETCH(QString, key);
    TestDatabase db;
    fillSome(db);
    // Works through the open connection, which has to go over to the new file and key by itself;
    // the lines below use it again without reopening.
    rekeyDatabase(db.dm->conn, key);
    QCOMPARE(db.dm->conn.key(), key);
    // The open connection works on the new file.
    db.exec(QStringLiteral("insert into combounit (name, type) values ('把', 1)"));
    QCOMPARE(db.count(QStringLiteral("combounit")), 3);
    // Both directions matter: the old key must stop working as well as the new one open the file.
    QVERIFY(!keyOpens(db.path(), defaultDatabasePassword()));
    // A second connection made from the path sees what is on disk. It must find three units, two
    // from fillSome() and the one inserted after the key change.
    Connection reopened;
    reopened.open(db.path(), key);
    QCOMPARE(rowsOf(reopened, QStringLiteral("combounit")), 3);
    QCOMPARE(rowsOf(reopened, QStringLiteral("bra")), 1);
    Dataset version(&reopened);
    version.open(QStringLiteral("PRAGMA user_version"));
    QCOMPARE(version.valueAt(0, 0).toInt(), latestSchemaVersion());
    verifyDatabaseFile(db.path(), key);
    // The folder must hold the database and nothing else, so a working copy or journal left behind
    // by the key change fails here.
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("quenmoor.DLL")});
    // The re-encrypted file is a new one, so its permissions are checked too: neither the group
    // nor others may read it.
    QCOMPARE(QFileInfo(db.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void TestDbKey::failedRekeyLeavesFileAndConnection_data()
{
    QTest::addColumn<bool>("damaged"); // else the copy's name is taken by a folder
    QTest::newRow("copy cannot be written") << false;
    QTest::newRow("page that does not authenticate") << true;
}

void TestDbKey::failedRekeyLeavesFileAndConnection()
{
    QFETCH(bool, damaged);
    TestDatabase db;
    fillSome(db);
    if (damaged) {
        // A page of noise after the last one: the engine never reads it, the re-encryption must.
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::Append));
        QByteArray noise(pagefile::PageSize, Qt::Uninitialized);
        // fillRange() counts in 32-bit words, hence the division by four: a page of 1024 bytes
        // takes 256 words.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        file.write(noise);
    } else {
        // The re-encryption writes its copy under this name, beside the database. A folder in its
        // place makes creating that file fail.
        QVERIFY(QDir(db.folder()).mkdir(QStringLiteral("quenmoor.DLL.rekey")));
    }
    // Taken after the damage, so the comparison below includes the page of noise and shows that a
    // failed change touched nothing at all.
    const QByteArray before = fileBytes(db.path());
    try {
        rekeyDatabase(db.dm->conn, NewKey);
        QFAIL("the re-encryption went through");
    } catch (const AppError& e) {
        // The message must name the bad page. Pages count from 1 and the noise is the last one, so
        // its number equals the page count: with 40 pages and the noise appended it is page 41.
        if (damaged)
            QVERIFY2(e.message().contains(QStringLiteral("第 %1 页").arg(before.size() / pagefile::PageSize)),
                     qPrintable(e.message()));
    }
    QCOMPARE(fileBytes(db.path()), before);
    // A change that stopped at the bad page may not leave a partial copy beside the database.
    if (damaged)
        QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("quenmoor.DLL")});
    // The connection must still be usable with its old key, so that the operator can go on working
    // after a failed change.
    QCOMPARE(db.dm->conn.key(), defaultDatabasePassword());
    QCOMPARE(db.count(QStringLiteral("combounit")), 2);
    QVERIFY(keyOpens(db.path(), defaultDatabasePassword()));
}

namespace {
// Page numbers start at 1, as the engine counts them: with 1024-byte pages, page 2 is bytes 1024
// to 2047.
QByteArray pageOf(const QByteArray& file, int pgno)
{
    return file.mid((pgno - 1) * pagefile::PageSize, pagefile::PageSize);
}

// The replacement must be exactly one page long; otherwise all the pages after it would shift.
void putPage(QByteArray& file, int pgno, const QByteArray& page)
{
    file.replace((pgno - 1) * pagefile::PageSize, pagefile::PageSize, page);
}

// Truncating matters for the shortened copy, whose old last page would otherwise stay in the file.
// A partial write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

void TestDbKey::rekeyKeepsPagesNeverWritten()
{
    // A file has room for pages the engine never wrote (as the one it keeps for its locks at 1 GB): zero
    // bytes, which decrypt to nothing and must stay so.
    TestDatabase db;
    fillSome(db);
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::Append));
    file.write(QByteArray(3 * pagefile::PageSize, '\0'));
    // Closed before the size is taken and the key changed, so that the appended pages have left
    // the buffer and are in the file.
    file.close();
    const qint64 size = QFileInfo(db.path()).size();
    rekeyDatabase(db.dm->conn, NewKey);
    const QByteArray after = fileBytes(db.path());
    // The pages must survive in number as well as in content: dropping them would leave the rows
    // readable but change the file's size.
    QCOMPARE(after.size(), size);
    QCOMPARE(after.right(3 * pagefile::PageSize), QByteArray(3 * pagefile::PageSize, '\0'));
    verifyDatabaseFile(db.path(), NewKey);
    QCOMPARE(unitsIn(db.path(), NewKey), (QStringList{QStringLiteral("个"), QStringLiteral("台")}));
}

void TestDbKey::wrongCopyIsCaught_data()
{
    // What a faulty re-encryption could write; each is made from a sound copy under the new key.
    QTest::addColumn<QString>("fault");
    QTest::newRow("sound copy") << "";
    QTest::newRow("page left under the old key") << "old page";
    QTest::newRow("two pages swapped") << "swapped";
    QTest::newRow("page encrypted well with wrong content") << "content";
    QTest::newRow("last page missing") << "short";
    QTest::newRow("copy of another moment") << "stale";
    QTest::newRow("under another key") << "key";
}

// Makes a sound copy under the new key, spoils it in the way the row names and hands it to the
// check together with the connection to the original. The original keeps its old key throughout.
void TestDbKey::wrongCopyIsCaught()
{
    QFETCH(QString, fault);
    TestDatabase db;
    fillSome(db);
    const QString copy = db.folder() + QStringLiteral("/copy.DLL");
    QVERIFY(QFile::copy(db.path(), copy));
    rekeyDatabaseFile(copy, defaultDatabasePassword(), NewKey);
    QByteArray bytes = fileBytes(copy);
    const QByteArray original = fileBytes(db.path());
    // Pages 2 and 3 are exchanged and the last page is cut off below, so the file must be large
    // enough for these to be different pages.
    QVERIFY(bytes.size() > 4 * pagefile::PageSize);
    if (fault == QLatin1String("old page")) {
        // This page is intact in itself, but it authenticates under the old key and not under the
        // new one.
        putPage(bytes, 2, pageOf(original, 2));
    } else if (fault == QLatin1String("swapped")) {
        // Both pages are encrypted with the right key. The page number is part of what is
        // authenticated, so each is wrong in the other's place.
        const QByteArray second = pageOf(bytes, 2);
        putPage(bytes, 2, pageOf(bytes, 3));
        putPage(bytes, 3, second);
    } else if (fault == QLatin1String("content")) {
        // The keys are derived from the password and the salt, which stands unencrypted at the
        // start of the file. It must be taken from the copy, whose pages are the ones worked on
        // here.
        PageKeys keys(NewKey, bytes.left(pagefile::SaltSize));
        PageCipher cipher(keys);
        QByteArray plain(pagefile::PageSize, '\0');
        QByteArray page = pageOf(bytes, 2);
        QVERIFY(cipher.decrypt(2, reinterpret_cast<const uchar*>(page.constData()),
                               reinterpret_cast<uchar*>(plain.data())));
        // A table's first page (leaf or interior), which the integrity check reads.
        QVERIFY(QByteArray("\x02\x05\x0a\x0d").contains(plain.at(0)));
        // The change is made in the decrypted page, which is then encrypted properly. Its
        // authentication therefore holds, and only a check that looks at the content can notice.
        plain[3] = char(plain.at(3) + 1); // one cell more than it holds
        const QByteArray random(pagefile::ReserveSize, '\x11');
        cipher.encrypt(2, reinterpret_cast<const uchar*>(plain.constData()),
                       reinterpret_cast<uchar*>(page.data()),
                       reinterpret_cast<const uchar*>(random.constData()));
        putPage(bytes, 2, page);
    } else if (fault == QLatin1String("short")) {
        bytes.chop(pagefile::PageSize);
    } else if (fault == QLatin1String("stale")) {
        // Here the database moves on and the copy stays as it was. The copy is sound in itself, so
        // the check has to compare it with what the connection holds now.
        db.exec(QStringLiteral("insert into combounit (name, type) values ('把', 1)"));
    }
    QVERIFY(writeFile(copy, bytes));
    // For this fault the file is left sound and the check is given a key with one letter more than
    // the one used.
    const QString key = fault == QLatin1String("key") ? NewKey + u'x' : NewKey;
    // The sound copy must pass without an exception; otherwise a check that refuses everything
    // would satisfy all the other rows.
    if (fault.isEmpty())
        checkRekeyedCopy(db.dm->conn, copy, key);
    else
        QVERIFY_THROWS_EXCEPTION(DbError, checkRekeyedCopy(db.dm->conn, copy, key));
}

void TestDbKey::dialogRefusals_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong current") << "not-the-key" << NewKey << NewKey << "原数据库密码不对！";
    QTest::newRow("seven characters") << defaultDatabasePassword() << "1234567"
                                      << "1234567"
                                      << "新密码至少要 8 个字符！";
    // Seven characters of three bytes each make 21 bytes. The minimum counts characters, so this
    // is as short as "1234567".
    QTest::newRow("seven chinese, 21 bytes") << defaultDatabasePassword() << "一二三四五六七"
                                             << "一二三四五六七"
                                             << "新密码至少要 8 个字符！";
    // Both entries are long enough and differ in the last letter alone, so the comparison of the
    // two is what refuses them.
    QTest::newRow("mismatch") << defaultDatabasePassword() << NewKey << NewKey + u'x'
                              << "两次输入的新密码不一致！";
}

// A refusal shows its one message and leaves the dialog open. The bytes of the file and the key of
// the connection must be those from before.
void TestDbKey::dialogRefusals()
{
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, again);
    QFETCH(QString, message);
    TestDatabase db;
    fillSome(db);
    const QByteArray before = fileBytes(db.path());
    MessageScript script;
    script.expect(message, QStringLiteral("信息提示"), Messages::Warning);
    QVERIFY(!changeThroughDialog(old, fresh, again));
    VERIFY_SCRIPT(script);
    QCOMPARE(fileBytes(db.path()), before);
    QCOMPARE(db.dm->conn.key(), defaultDatabasePassword());
}

void TestDbKey::dialogChangesTheKey()
{
    TestDatabase db;
    fillSome(db);
    MessageScript script;
    script.expect(QStringLiteral("数据库密码已修改！"), QStringLiteral("信息提示"), Messages::Warning);
    // Goes through the same screen an operator uses; the dialog closes by itself once the change
    // is done.
    QVERIFY(changeThroughDialog(defaultDatabasePassword(), NewKey, NewKey));
    VERIFY_SCRIPT(script);
    QVERIFY(!keyOpens(db.path(), defaultDatabasePassword()));
    QVERIFY(keyOpens(db.path(), NewKey));
    QCOMPARE(db.count(QStringLiteral("combounit")), 2);
    QCOMPARE(db.count(QStringLiteral("bra")), 1);

    // A second change starts from the new key; the old one is now the wrong one.
    MessageScript again;
    // One script covers both dialogs below, in order: first the refusal of the outdated key, then
    // the success.
    again.expect(QStringLiteral("原数据库密码不对！")).expect(QStringLiteral("数据库密码已修改！"));
    QVERIFY(!changeThroughDialog(defaultDatabasePassword(), NewKey + u'2', NewKey + u'2'));
    QVERIFY(changeThroughDialog(NewKey, NewKey + u'2', NewKey + u'2'));
    VERIFY_SCRIPT(again);
    QVERIFY(keyOpens(db.path(), NewKey + u'2'));
}

void TestDbKey::keptKeyFollowsTheOperatorsChoice()
{
    // No keyring answers in the tests' environment: the operator's choice decides.
    TestDatabase db;
    // An entry left by an earlier way of keeping the key; changeKey() is expected to remove it.
    QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"))
        .setValue(QStringLiteral("database/password"), QStringLiteral("stale"));
    KeyStore::changeKey(db.dm->conn, NewKey, true);
    // Starts with a value other than the expected one, so the comparison shows that kept() really
    // set it. The second half of the test works the other way round, from LocalFile to Nowhere.
    KeyStore::Place place = KeyStore::Place::Nowhere;
    QCOMPARE(KeyStore::kept(db.path(), &place), NewKey);
    QCOMPARE(place, KeyStore::Place::LocalFile);
    // The exact permissions are compared: reading and writing for the owner and nothing for anyone
    // else. Qt reports them twice, for the owner and for the current user, who are the same here.
    QCOMPARE(QFileInfo(localKeysFile()).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The old setting in the clear is gone.
    QVERIFY(!QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"))
                 .contains(QStringLiteral("database/password")));
    QCOMPARE(KeyStore::findKey(db.path()), NewKey);

    // Not remembered: nothing is kept, and the start has nothing that opens the file.
    KeyStore::changeKey(db.dm->conn, NewKey + u'2', false);
    // A null result means that no key is kept. Not remembering must also remove the key kept by
    // the change before, and with its last entry the file itself goes.
    QVERIFY(KeyStore::kept(db.path(), &place).isNull());
    QCOMPARE(place, KeyStore::Place::Nowhere);
    QVERIFY(!QFileInfo::exists(localKeysFile()));
    QVERIFY(KeyStore::findKey(db.path()).isNull());
}

void TestDbKey::findKeyFinishesAnInterruptedChange()
{
    // A change cut off after the rename: the pending key opens the file and becomes the kept one.
    TestDatabase db;
    KeyStore::store(db.path(), defaultDatabasePassword(), true);
    // This changes the file but not the key store, so the store still holds the old key: the state
    // between the rename and the end of an interrupted change.
    rekeyDatabase(db.dm->conn, NewKey);
    QFile file(localKeysFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject entries = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Entries are stored under the absolute path of the database, so the path has to be written
    // the same way here to reach the right one.
    QJsonObject entry = entries.value(QFileInfo(db.path()).absoluteFilePath()).toObject();
    // The old key stays in the entry beside the pending one. findKey() has to find out which of
    // the two opens the file.
    entry.insert(QStringLiteral("pending"), NewKey);
    entries.insert(QFileInfo(db.path()).absoluteFilePath(), entry);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(entries).toJson());
    file.close();
    QCOMPARE(KeyStore::findKey(db.path()), NewKey);
    QCOMPARE(KeyStore::kept(db.path()), NewKey);
    // Finishing the change also removes the pending mark; otherwise the next look-up would take
    // the change for unfinished again.
    QVERIFY(!fileBytes(localKeysFile()).contains("pending"));
}

void TestDbKey::startAsksWhenNoKeptKeyOpens_data()
{
    QTest::addColumn<QStringList>("typed"); // a null entry presses "退出"
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("opens");
    QTest::newRow("first try, not remembered") << QStringList{NewKey} << false << true;
    QTest::newRow("third try, remembered") << QStringList{"wrong-1", "wrong-2", NewKey} << true << true;
    QTest::newRow("three wrong") << QStringList{"wrong-1", "wrong-2", "wrong-3"} << true << false;
    QTest::newRow("quit after one wrong") << QStringList{"wrong-1", QString()} << true << false;
}

void TestDbKey::startAsksWhenNoKeptKeyOpens()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, remember);
    QFETCH(bool, opens);
    TestDatabase db;
    rekeyDatabase(db.dm->conn, NewKey);
    db.dm->close();
    // Given its full size beforehand: the queued answers hold pointers to its elements, which
    // growing the vector would make invalid.
    QVector<bool> saidRefused(typed.size());
    for (int i = 0; i < typed.size(); ++i)
        answerPrompt(typed.at(i), remember, &saidRefused[i]);
    MessageScript script;
    // Three wrong keys end the start with this message. Pressing the exit button ends it without
    // one, so that row expects an empty script.
    if (typed.size() == 3 && !typed.contains(NewKey))
        script.expect(QStringLiteral("数据库密码不对，程序不能启动！"));
    QCOMPARE(openProgramDatabase(*db.dm, db.path()), opens);
    VERIFY_SCRIPT(script);
    // No answer may be left over: together with the answers used, this shows that the prompt came
    // exactly as often as the row says.
    QVERIFY(!modalActionsPending());
    // The first prompt must not speak of a wrong key, since nothing has been typed yet; each later
    // one must.
    for (int i = 0; i < typed.size(); ++i)
        QCOMPARE(saidRefused.at(i), i > 0);
    QCOMPARE(db.dm->conn.isOpen(), opens);
    KeyStore::Place place = KeyStore::Place::Nowhere;
    const QString kept = KeyStore::kept(db.path(), &place);
    // A key is kept only when it opened the file and the box was ticked. Wrong keys typed with the
    // box ticked must leave nothing behind.
    QCOMPARE(kept, opens && remember ? NewKey : QString());
    QCOMPARE(place, opens && remember ? KeyStore::Place::LocalFile : KeyStore::Place::Nowhere);
    if (opens) {
        QCOMPARE(db.dm->conn.key(), NewKey);
        QCOMPARE(db.count(QStringLiteral("combounit")), 0);
    }
    // A remembered key opens the next start without a question.
    if (opens && remember) {
        // No answer is queued for this second start, so it has to manage with the kept key.
        db.dm->close();
        QVERIFY(openProgramDatabase(*db.dm, db.path()));
    }
}

void TestDbKey::defaultKeyIsPointedOut()
{
    TestDatabase db;
    Tfrmmain main;
    main.updateKeyWarning();
    // The main window is not shown in this test, so isVisible() would be false in any case;
    // isHidden() tells whether the pane itself was hidden.
    QVERIFY(!main.keyWarningPane->isHidden());
    QCOMPARE(main.keyWarningPane->text(), QStringLiteral("数据库仍使用默认密码"));
    QCOMPARE(main.keyWarningPane->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The form is a temporary that lives to the end of the whole expression, so the memo found in
    // it is still there when its text is read.
    QVERIFY(TForm2()
                .findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                ->toPlainText()
                .contains(QStringLiteral("数据库密码")));

    rekeyDatabase(db.dm->conn, NewKey);
    main.updateKeyWarning();
    QVERIFY(main.keyWarningPane->isHidden());
    QVERIFY(!TForm2()
                 .findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                 ->toPlainText()
                 .contains(QStringLiteral("默认密码")));
}

void TestDbKey::restoreOfABackupUnderAnotherKey_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("restored");
    QTest::newRow("second try") << QStringList{"wrong-1", "backup-key-1"} << true;
    QTest::newRow("three wrong") << QStringList{"wrong-1", "wrong-2", "wrong-3"} << false;
    QTest::newRow("quit") << QStringList{QString()} << false;
}

void TestDbKey::restoreOfABackupUnderAnotherKey()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, restored);
    TestDatabase db;
    // The working database holds '台' and the backup '个', so the name found afterwards tells which
    // of the two files is in place.
    db.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
    rekeyDatabase(db.dm->conn, NewKey);
    QTemporaryDir dir;
    const QString backup = otherDatabase(dir, QStringLiteral("个"), QStringLiteral("backup-key-1"));
    const QByteArray backupBytes = fileBytes(backup);
    // The file name and the keys are queued first, because dataRestore() asks for them while it
    // runs.
    queueFileName(backup);
    for (const QString& key : typed)
        answerPrompt(key);
    // There are three endings: a restore asks and then reports, three wrong keys bring the
    // damaged-file message, and quitting says nothing.
    MessageScript script;
    if (restored)
        script.expect(QStringLiteral("将用备份文件替换当前数据,继续吗？"), Messages::AnswerYes)
            .expect(QStringLiteral("数据恢复完毕,管理系统关闭！"));
    else if (typed.size() == 3)
        script.expect(QStringLiteral("备份文件无法打开或已损坏！"));
    // Set by the callback through which the program is told to close. It may run only after data
    // was really replaced.
    bool ended = false;
    dataRestore(nullptr, db.path(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(!modalActionsPending());
    QCOMPARE(ended, restored);
    // The working file keeps the current key whatever it holds; the backup is untouched.
    QCOMPARE(unitsIn(db.path(), NewKey), QStringList{restored ? QStringLiteral("个") : QStringLiteral("台")});
    QCOMPARE(fileBytes(backup), backupBytes);
    const QStringList left = QDir(db.folder()).entryList(QDir::Files);
    QCOMPARE(left.size(), restored ? 2 : 1); // the database, and the kept copy of the old one
    // The kept copy is found by "quenmoor-" in its name, which "quenmoor.DLL" does not contain. It
    // must hold the former data and open with the current key.
    if (restored)
        QCOMPARE(unitsIn(db.folder() + u'/' + left.filter(QStringLiteral("quenmoor-")).value(0), NewKey),
                 QStringList{QStringLiteral("台")});
}

void TestDbKey::initialisationUnderAChangedKey()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
    rekeyDatabase(db.dm->conn, NewKey);
    MessageScript script;
    script.expect(QStringLiteral("将进行初始化，以前所有数据将丢失,继续吗？"), Messages::AnswerYes)
        .expect(QStringLiteral("开始了！"))
        .expect(QStringLiteral("初始化完毕,管理系统关闭！"));
    bool ended = false;
    systemInitialise(nullptr, db.path(), QStringLiteral(BRIMVALE_TEMPLATE), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    // The template is under the default password, so a plain copy of it would still open with
    // that. The initialised file must have been brought to the changed key.
    QVERIFY(!keyOpens(db.path(), defaultDatabasePassword()));
    QCOMPARE(unitsIn(db.path(), NewKey),
             unitsIn(QStringLiteral(BRIMVALE_TEMPLATE), defaultDatabasePassword()));
    // The database, and the kept copy of the old one, still under the changed key.
    const QStringList left = QDir(db.folder()).entryList(QDir::Files);
    QCOMPARE(left.size(), 2);
    QCOMPARE(unitsIn(db.folder() + u'/' + left.filter(QStringLiteral("quenmoor-")).value(0), NewKey),
             QStringList{QStringLiteral("台")});
}

void TestDbKey::killedChangeLeavesAKeptKeyThatOpens()
{
    TestDatabase db;
    fillSome(db);
    const QString path = db.path();
    // Gives the child a kept key to start from, since it opens the file with whatever findKey()
    // returns.
    KeyStore::store(path, defaultDatabasePassword(), true);
    // This process gives up its own connection, so the child alone works on the file. The path was
    // taken before, and the pointer is cleared so that nothing uses the deleted object.
    delete db.dm;
    db.dm = nullptr;
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    const int runs = 20;
    int interrupted = 0; // kills that came while a change was under way
    int changed = 0;     // kills after which the file had another key than before
    QString before = defaultDatabasePassword();
    qint64 oneChange = 0; // how long one change takes in this build on this machine, from the first run
    for (int run = 0; run < runs; ++run) {
        QString where = QStringLiteral("run %1").arg(run);
        QProcess rekeyer;
        rekeyer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rekeyer"), path, config});
        QVERIFY2(rekeyer.waitForStarted(), qPrintable(where));
        QByteArray output;
        // Also ends when the child has died, so a failed start shows at once and not after the
        // full 20 seconds; the check below tells the two cases apart.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         output += rekeyer.readAllStandardOutput();
                         return output.startsWith("ready\n") || rekeyer.state() != QProcess::Running;
                     },
                     20000),
                 qPrintable(where));
        QVERIFY2(rekeyer.state() == QProcess::Running,
                 qPrintable(where + u' ' + rekeyer.readAllStandardError()));
        // Started after the child reported ready, so the time for starting up and opening the file
        // is not counted as part of a change.
        QElapsedTimer clock;
        clock.start();
        if (run == 0) {
            // Sanitizers and a loaded machine make a change many times slower: the kills of the later runs
            // are spread over about two changes as timed here.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             output += rekeyer.readAllStandardOutput();
                             return output.contains("changed\n") || rekeyer.state() != QProcess::Running;
                         },
                         120000),
                     qPrintable(where));
            oneChange = clock.elapsed();
            where += QStringLiteral(", kill after the first change (%1 ms)").arg(oneChange);
        } else {
            // The upper bound is exclusive: if one change took 50 ms, the delay is 1 to 101 ms, so
            // kills fall at different points of the first two changes or so.
            const int delay = int(QRandomGenerator::global()->bounded(qint64(1), 2 * oneChange + 2));
            where += QStringLiteral(", kill after %1 ms").arg(delay);
            // Waits in steps of at most a millisecond and takes in the child's output meanwhile,
            // so that the child does not stall on a full pipe.
            while (clock.elapsed() < delay)
                rekeyer.waitForReadyRead(1);
        }
        ::kill(pid_t(rekeyer.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. It must be gone before
        // the files are looked at, or they could still change.
        QVERIFY2(rekeyer.waitForFinished(10000), qPrintable(where));

        // Has to be read before findKey(), which finishes the change and removes this mark.
        if (fileBytes(localKeysFile()).contains("pending"))
            ++interrupted;
        // The start's look-up finds a kept key that opens the file, and leaves the store holding it.
        const QString found = KeyStore::findKey(path);
        // The default key remains possible as long as no change has been completed.
        QVERIFY2(found == RekeyA || found == RekeyB || found == defaultDatabasePassword(), qPrintable(where));
        QCOMPARE(KeyStore::kept(path), found);
        try {
            verifyDatabaseFile(path, found);
            Connection conn;
            conn.open(path, found);
            QCOMPARE(rowsOf(conn, QStringLiteral("combounit")), 2);
            QCOMPARE(rowsOf(conn, QStringLiteral("bra")), 1);
        } catch (const AppError& e) {
            QFAIL(qPrintable(where + QStringLiteral(": ") + e.message()));
        }
        // A child that got through an even number of changes, from RekeyA to RekeyB and back,
        // leaves the same key and is not counted here.
        if (found != before)
            ++changed;
        before = found;
    }
    qInfo("%d of %d kills came during a change, %d left the other key", interrupted, runs, changed);
    // Without these two conditions the test could pass although every kill missed the changes, or
    // no change ever reached the file.
    QVERIFY(interrupted > 0);
    QVERIFY(changed > 0);
}

void TestDbKey::commandLine_data()
{
    // In the arguments, DB is the database file and PW a password file holding the file's current key.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("keyAfter"); // the key that opens the file afterwards
    const QByteArray current = defaultDatabasePassword().toUtf8();
    const QString chinese = QStringLiteral("办公室自己的密码");
    // Without a password file, the first input line is the current password and the second the new
    // one.
    QTest::newRow("change") << QStringList{"--database", "DB", "--change-password"}
                            << current + "\n" + NewKey.toUtf8() + "\n"
                            << 0 << "数据库密码已修改！" << NewKey;
    // The carriage return belongs to the line end. If it became part of the key, the current
    // password would be refused or the new one would not open the file.
    QTest::newRow("change to chinese, CRLF") << QStringList{"--database", "DB", "--change-password"}
                                             << current + "\r\n" + chinese.toUtf8() + "\r\n"
                                             << 0 << "数据库密码已修改！" << chinese;
    // The current password comes from the file, so the single input line is the new one.
    QTest::newRow("current from a file")
        << QStringList{"--database", "DB", "--password-file", "PW", "--change-password"}
        << NewKey.toUtf8() + "\n"
        << 0 << "数据库密码已修改！" << NewKey;
    QTest::newRow("wrong current") << QStringList{"--database", "DB", "--change-password"}
                                   << "wrong-key\n" + NewKey.toUtf8() + "\n"
                                   << 1 << "原数据库密码不对！" << defaultDatabasePassword();
    QTest::newRow("short new") << QStringList{"--database", "DB", "--change-password"}
                               << current + "\nshort\n"
                               << 1 << "新密码至少要 8 个字符！" << defaultDatabasePassword();
    // Status 1 stands for a change that could not be made, be it for a wrong key or for missing
    // input. The last three rows use the arguments in a way the program does not accept and get
    // status 2.
    QTest::newRow("no new line") << QStringList{"--database", "DB", "--change-password"} << current + "\n"
                                 << 1 << "brimvale: 没有读到新密码" << defaultDatabasePassword();
    QTest::newRow("empty input") << QStringList{"--database", "DB", "--change-password"} << QByteArray() << 1
                                 << "brimvale: 没有读到当前密码和新密码" << defaultDatabasePassword();
    QTest::newRow("remember another file's")
        << QStringList{"--database", "DB", "--change-password", "--remember"}
        << current + "\n" + NewKey.toUtf8() + "\n"
        << 2 << "--remember 只用于程序自己的数据库" << defaultDatabasePassword();
    QTest::newRow("password on the command line")
        << QStringList{"--database", "DB", "--password", "x", "--change-password"} << QByteArray() << 2
        << "--password" << defaultDatabasePassword();
    QTest::newRow("window with a password file")
        << QStringList{"--database", "DB", "--password-file", "PW"} << QByteArray() << 2 << "--password-file"
        << defaultDatabasePassword();
}

void TestDbKey::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, keyAfter);
    TestDatabase db;
    fillSome(db);
    // The program opens this file in another process, so the test lets go of it first.
    db.dm->close();
    const QString passwordFile = db.folder() + QStringLiteral("/password.txt");
    QFile pw(passwordFile);
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write(defaultDatabasePassword().toUtf8() + "\n");
    pw.close();
    // The patterns match whole arguments only. The path put in here comes from a temporary folder,
    // and letters such as PW inside it must not be replaced by the next line.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), db.path());
    args.replaceInStrings(QRegularExpression(QStringLiteral("^PW$")), passwordFile);
    QProcess program;
    // Both output channels are read as one, so the expected text is found wherever it is printed
    // and the check for echoed passwords covers both.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(BRIMVALE_APP), args);
    QVERIFY(program.waitForStarted());
    program.write(input);
    // Tells the program that the input has ended; without it, the rows with too few lines would
    // leave it waiting for more.
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAll());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, qPrintable(err));
    QVERIFY2(err.contains(said), qPrintable(err));
    QVERIFY(keyOpens(db.path(), keyAfter));
    Connection conn;
    conn.open(db.path(), keyAfter);
    QCOMPARE(rowsOf(conn, QStringLiteral("combounit")), 2);
    // Another file than the program's own: nothing is kept, and no password is ever echoed.
    QVERIFY(!QFileInfo::exists(localKeysFile()));
    QVERIFY(!err.contains(NewKey) && !err.contains(defaultDatabasePassword()));
}

void TestDbKey::commandsOpenWithThePasswordFile()
{
    TestDatabase db;
    fillSome(db);
    rekeyDatabase(db.dm->conn, NewKey);
    db.dm->close();
    const QString passwordFile = db.folder() + QStringLiteral("/password.txt");
    // Writes the password file afresh, runs one backup with it and returns the exit code, with the
    // program's standard error in err.
    const auto runBackup = [&](const QByteArray& password, QString* err) {
        QFile pw(passwordFile);
        pw.open(QIODevice::WriteOnly | QIODevice::Truncate);
        pw.write(password);
        pw.close();
        QProcess program;
        program.start(QStringLiteral(BRIMVALE_APP),
                      {QStringLiteral("--database"), db.path(), QStringLiteral("--password-file"),
                       passwordFile, QStringLiteral("--backup"),
                       db.folder() + QStringLiteral("/backup.DLL")});
        program.waitForFinished(60000);
        *err = QString::fromUtf8(program.readAllStandardError());
        return program.exitCode();
    };
    QString err;
    QCOMPARE(runBackup("wrong-key\n", &err), 1);
    QVERIFY2(err.contains(QStringLiteral("数据库密码不对")), qPrintable(err));
    // A refused password must not leave a backup file, not even an empty one.
    QVERIFY(!QFileInfo::exists(db.folder() + QStringLiteral("/backup.DLL")));
    // Only the first line of the file is the password; a second line must not disturb it.
    QCOMPARE(runBackup(NewKey.toUtf8() + "\nsecond line\n", &err), 0);
    // A backup keeps the key it was made with.
    QVERIFY(keyOpens(db.folder() + QStringLiteral("/backup.DLL"), NewKey));
}

void TestDbKey::changeOfTheProgramsOwnDatabase_data()
{
    QTest::addColumn<bool>("keptLocally"); // the old key was kept in the local file ("在本机记住密码")
    QTest::addColumn<bool>("remember");    // --remember given
    QTest::addColumn<QString>("current");  // the current password typed
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("keyAfter");  // the key that opens the file afterwards
    QTest::addColumn<QString>("keptAfter"); // the key kept for the next start (null: nothing)
    const QString old = defaultDatabasePassword();
    QTest::newRow("kept locally") << true << false << old << 0 << "数据库密码已修改！" << NewKey << NewKey;
    // No keyring answers and the operator never chose to keep it here: the next start could not open it.
    QTest::newRow("kept nowhere") << false << false << old << 1 << "请加上 --remember" << old << QString();
    QTest::newRow("kept nowhere, remembered")
        << false << true << old << 0 << "数据库密码已修改！" << NewKey << NewKey;
    QTest::newRow("wrong current") << true << false << "wrong-key" << 1 << "原数据库密码不对！" << old << old;
}

void TestDbKey::changeOfTheProgramsOwnDatabase()
{
    QFETCH(bool, keptLocally);
    QFETCH(bool, remember);
    QFETCH(QString, current);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, keyAfter);
    QFETCH(QString, keptAfter);
    // A program of the test's own whose own database is the one beside it: no other test's file is reached.
    QTemporaryDir folder;
    const QString program = programIn(folder.path());
    // The path as the program finds it: its own folder, links resolved.
    const QString path = QDir(QFileInfo(program).canonicalPath()).filePath(QStringLiteral("quenmoor.DLL"));
    QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The inner block ends this connection before the file's bytes are recorded and the
        // program opens the database.
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        conn.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
    }
    if (keptLocally)
        KeyStore::store(path, defaultDatabasePassword(), true);
    const QByteArray before = fileBytes(path);

    QStringList args{QStringLiteral("--change-password")};
    if (remember)
        args << QStringLiteral("--remember");
    const ProgramRun change = runBrimvale(args, current.toUtf8() + "\n" + NewKey.toUtf8() + "\n", program);
    QVERIFY2(change.status == status, qPrintable(change.err));
    // Every message on standard error, none on standard output.
    QVERIFY2(change.err.contains(said) && change.out.isEmpty(), qPrintable(change.out + change.err));
    QVERIFY(!(change.out + change.err).contains(NewKey));
    // A refused change must leave the database exactly as it was, byte for byte.
    if (status != 0)
        QCOMPARE(fileBytes(path), before);
    // The default password must open the file exactly when no change was made, so a successful
    // change is also shown to have shut out the old key.
    QCOMPARE(keyOpens(path, defaultDatabasePassword()), keyAfter == defaultDatabasePassword());
    QCOMPARE(unitsIn(path, keyAfter), QStringList{QStringLiteral("台")});
    QCOMPARE(KeyStore::kept(path), keptAfter);
    QVERIFY(!fileBytes(localKeysFile()).contains("pending"));
    // Lists in name order the program and its database; a copy left over from the key change would
    // appear here.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("brimvale"), QStringLiteral("quenmoor.DLL")}));

    // The next start of that program: the kept key opens its database without a question.
    const ProgramRun next = runBrimvale({QStringLiteral("--check")}, QByteArray(), program);
    // Status 0 is also expected where nothing is kept but the file is still under the default
    // password, as in the "kept nowhere" row: the program opens it with that without asking.
    QVERIFY2((next.status == 0) == (!keptAfter.isNull() || keyAfter == defaultDatabasePassword()),
             qPrintable(next.out + next.err));
}

int main(int argc, char** argv)
{
    // Comes before either mode, since both use the settings; the child then switches to the folder
    // it was given.
    prepareTestEnvironment();
    if (argc == 4 && qstrcmp(argv[1], "--rekeyer") == 0) {
        // The child shows no windows, so the core application is enough for it. Its arguments were
        // passed in the local 8-bit encoding and are read back in the same one.
        QCoreApplication app(argc, argv);
        return runRekeyer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    return execTests<TestDbKey>(argc, argv);
}
#include "test_dbkey.moc"
