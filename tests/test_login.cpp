/*
 * Checks the login from the password rule up to the dialog. The first tests call PasswordRule
 * directly; the later ones put accounts into the system table of a TestDatabase, run steps inside
 * the real login dialog and then compare its result with SignedIn, the operator pane and the
 * stored password. The steps are queued before the dialog is opened, because they have to run
 * while runLogin is still waiting for it. SignedIn is shared by the tests, so it is cleared before
 * each of them. Messages shown on the way are answered by a MessageScript, or by a responder of
 * the test's own.
 */
#include "fixture.h"

#include "data/passwordrule.h"
#include "data/signedin.h"
#include "shell/frmmain.h"
#include "shell/login1.h"
#include "widgets/modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test: it fills the table for the slot named before the suffix, which then runs once for
// each row.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void derivationMatchesKnownAnswers_data();
    void derivationMatchesKnownAnswers();
    void storedFormIsSaltedHash();
    void verifyHashAndPlainForms_data();
    void verifyHashAndPlainForms();
    void iterationCountIsReadFromStoredText();
    void plainPasswordIsUpgradedThenLogsInThroughHash();
    void nameInOtherCaseLogsInAsTyped();
    void firstAccountWhosePasswordVerifiesIsTaken();
    void failedAttemptsThenGoodOne();
    void enterInEitherBoxPressesLoginOnce();
    void emptyTableLetsAnyoneIn();
    void exitIsTheOnlyOtherWayOut();
    void databaseErrorKeepsDialogOpen();
};

namespace {
// The same text for an unknown name and for a wrong password, so the message does not tell which
// of the two was at fault.
const QString Refused = QStringLiteral("用户或密码有误!");

// The tests find the boxes by object name and use the pointer at once. findChild gives null when
// the name or the widget type does not match, so the names in the dialog must stay in step with
// those used here.
QLineEdit* box(QDialog* d, const char* name)
{
    return d->findChild<QLineEdit*>(QLatin1String(name));
}

QPushButton* button(QDialog* d, const char* name)
{
    return d->findChild<QPushButton*>(QLatin1String(name));
}

// setText replaces what a box held, so nothing of an earlier attempt is left over. click() runs
// the connected code before it returns, so the caller can look at the dialog on the next line.
void typeAndLogin(QDialog* d, const QString& name, const QString& password)
{
    box(d, "editUser")->setText(name);
    box(d, "editPassword")->setText(password);
    button(d, "btnLogin")->click();
}

// Runs the test's steps inside the login dialog; a failed check still lets the dialog close.
bool runLoginWith(Tfrmmain* main, const std::function<void(QDialog*)>& steps)
{
    // The queued action keeps its own copy of the steps, but what those captured by reference
    // still belongs to the test. That holds because runLogin returns only after the dialog has
    // ended.
    queueModalAction([steps](QDialog* d) {
        steps(d);
        // A failed QVERIFY inside the steps leaves only the lambda, and the dialog would then wait
        // for input that does not come. A dialog already ended by login or exit is hidden and
        // keeps its result.
        if (d->isVisible())
            d->done(QDialog::Rejected);
    });
    return runLogin(main);
}

// Returns the new row's id, read back as the highest one. That is right as long as ids ascend and
// nothing else inserts accounts between the two statements.
int addAccount(TestDatabase& db, const QString& name, const QString& password, const QString& allow)
{
    db.exec(QStringLiteral("insert into system (user, password, allow) values (?, ?, ?)"),
            {name, password, allow});
    return db.scalar(QStringLiteral("select max(id) from system")).toInt();
}

QString storedPassword(TestDatabase& db, int id)
{
    return db.scalar(QStringLiteral("select password from system where id = ?"), {id}).toString();
}
} // namespace

// Qt Test calls this before each test, and before each data row of one, so a sign-in left by an
// earlier test cannot satisfy a later check.
void TestLogin::init()
{
    SignedIn::clear();
}

void TestLogin::derivationMatchesKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");
    // RFC 7914 section 11.
    QTest::newRow("passwd/salt/1") << QByteArray("passwd") << QByteArray("salt") << 1
                                   << QByteArray::fromHex(
                                          "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // The high count exercises the loop over the rounds, which the row with a single iteration
    // does not.
    QTest::newRow("Password/NaCl/80000")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray::fromHex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                               "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

void TestLogin::derivationMatchesKnownAnswers()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    // SHA-256 yields 32 bytes a block, so asking for 64 also covers the second block. The stored
    // form needs only the first one.
    QCOMPARE(PasswordRule::derive(password, salt, iterations, 64).toHex(), key.toHex());
}

void TestLogin::storedFormIsSaltedHash()
{
    // Letters outside ASCII make the encoding matter: the key comes out right only if the password
    // is turned into UTF-8 before derivation.
    const QString password = QStringLiteral("Geheim密码1");
    const QString a = PasswordRule::makeStoredForm(password);
    const QString b = PasswordRule::makeStoredForm(password);
    // The four fields are scheme, iteration count, salt and key.
    const QStringList parts = a.split(u'$');
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
    // Only a lower bound, so the count can be raised without touching this test.
    QVERIFY(parts[1].toInt() >= 100000);
    // Both are hex, two digits a byte: 32 digits are a salt of 16 bytes, 64 digits a key of 32.
    QCOMPARE(parts[2].size(), 32);
    QCOMPARE(parts[3].size(), 64);
    // The key is PBKDF2 over the UTF-8 bytes with the stored salt.
    QCOMPARE(parts[3].toLatin1(),
             PasswordRule::derive(password.toUtf8(), QByteArray::fromHex(parts[2].toLatin1()),
                                  parts[1].toInt(), 32)
                 .toHex());
    QVERIFY(a != b); // a fresh salt every time
    QVERIFY(!a.contains(password));
    QVERIFY(PasswordRule::isHashForm(a));
}

void TestLogin::verifyHashAndPlainForms_data()
{
    const QString hashed = PasswordRule::makeStoredForm(QStringLiteral("Secret"));
    // section counts fields from 0. Without an end it runs to the end of the text, so this gives
    // the key; the two calls below take exactly one field each.
    const QString key = hashed.section(u'$', 3);
    const QString salt = hashed.section(u'$', 2, 2);
    const QString count = hashed.section(u'$', 1, 1);
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("match");
    QTest::newRow("hash: same") << "Secret" << hashed << true;
    QTest::newRow("hash: letter case") << "secret" << hashed << false;
    QTest::newRow("hash: trailing blank") << "Secret " << hashed << false;
    QTest::newRow("hash: empty") << "" << hashed << false;
    // Knowing the stored text must not be enough to log in: it is run through the derivation like
    // other input and is not compared as text.
    QTest::newRow("hash: the stored text itself") << hashed << hashed << false;
    // toUpper also changes the scheme name, which is put back, so the row differs from the
    // original in its hex digits alone.
    QTest::newRow("hash: upper-case hex")
        << "Secret" << hashed.toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256") << true;
    // Two digits fewer make 62, still whole bytes, so it is the length of the key that is wrong
    // and not an odd digit.
    QTest::newRow("damaged: short key") << "Secret" << hashed.left(hashed.size() - 2) << false;
    QTest::newRow("damaged: not hex") << "Secret" << hashed.left(hashed.size() - 1) + u'g' << false;
    QTest::newRow("damaged: no count")
        << "Secret" << QStringLiteral("pbkdf2-sha256$$%1$%2").arg(salt, key) << false;
    // The count only as the program writes it: another spelling of the same number is a damaged text.
    QTest::newRow("damaged: count with a leading zero")
        << "Secret" << QStringLiteral("pbkdf2-sha256$0%1$%2$%3").arg(count, salt, key) << false;
    QTest::newRow("damaged: count with a sign")
        << "Secret" << QStringLiteral("pbkdf2-sha256$+%1$%2$%3").arg(count, salt, key) << false;
    // The number still fits an int, whose largest value is 2147483647, so overflow does not reject
    // it. Without a limit on the count the login would sit in the derivation for a very long time.
    QTest::newRow("damaged: huge count")
        << "Secret" << QStringLiteral("pbkdf2-sha256$2000000000$%1$%2").arg(salt, key) << false;
    QTest::newRow("plain: same") << "Secret"
                                 << "Secret" << true;
    QTest::newRow("plain: letter case") << "secret"
                                        << "Secret" << false;
    QTest::newRow("plain: trailing blank") << "Secret "
                                           << "Secret" << false;
    QTest::newRow("plain: chinese") << "密码"
                                    << "密码" << true;
    // An account stored with an empty password is matched by an empty box.
    QTest::newRow("plain: empty") << ""
                                  << "" << true;
    // The decoy is a stored text that must not match, not even for an empty password.
    QTest::newRow("decoy matches nothing") << "" << PasswordRule::decoy() << false;
}

void TestLogin::verifyHashAndPlainForms()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, match);
    QCOMPARE(PasswordRule::verify(typed, stored), match);
}

void TestLogin::iterationCountIsReadFromStoredText()
{
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // A count of 1000 is far below what makeStoredForm writes, and still has to verify: texts
    // stored with another cost stay usable when the program's own count changes.
    const QString stored = QStringLiteral("pbkdf2-sha256$1000$%1$%2")
                               .arg(QString::fromLatin1(salt.toHex()),
                                    QString::fromLatin1(PasswordRule::derive("pw", salt, 1000, 32).toHex()));
    QVERIFY(PasswordRule::verify(QStringLiteral("pw"), stored));
    // Only the number in the text changes here, so the derived key no longer fits. A fixed count
    // in verify would let this pass.
    QVERIFY(!PasswordRule::verify(QStringLiteral("pw"), QString(stored).replace("$1000$", "$1001$")));
}

void TestLogin::plainPasswordIsUpgradedThenLogsInThroughHash()
{
    TestDatabase db;
    Tfrmmain main;
    MessageScript script; // an unexpected message fails instead of waiting for a click
    const int id = addAccount(db, QStringLiteral("Admin"), QStringLiteral("Secret"), QStringLiteral("admin"));
    QVERIFY(runLoginWith(
        &main, [](QDialog* d) { typeAndLogin(d, QStringLiteral("Admin"), QStringLiteral("Secret")); }));
    QCOMPARE(SignedIn::name(), QStringLiteral("Admin"));
    QCOMPARE(SignedIn::rights(), QStringLiteral("admin"));
    QCOMPARE(SignedIn::userNumber(), id);
    QCOMPARE(main.operatorPane->text(), QStringLiteral("操作员：Admin"));
    const QString upgraded = storedPassword(db, id);
    QVERIFY2(PasswordRule::isHashForm(upgraded), qPrintable(upgraded));
    QVERIFY(!upgraded.contains(QStringLiteral("Secret")));

    // Second run: the same password through the hash form, and the hash is not rewritten.
    SignedIn::clear();
    // A new main window and a cleared SignedIn, as after a new start. The table alone carries over
    // from the first login.
    Tfrmmain again;
    QVERIFY(runLoginWith(
        &again, [](QDialog* d) { typeAndLogin(d, QStringLiteral("Admin"), QStringLiteral("Secret")); }));
    QCOMPARE(SignedIn::userNumber(), id);
    QCOMPARE(storedPassword(db, id), upgraded);
    VERIFY_SCRIPT(script);
}

void TestLogin::nameInOtherCaseLogsInAsTyped()
{
    TestDatabase db;
    Tfrmmain main;
    MessageScript script;
    // The name is found without regard to letter case. Rights and number come from the account's
    // row, while SignedIn and the pane show the name as it was typed.
    const int id = addAccount(db, QStringLiteral("Manager"),
                              PasswordRule::makeStoredForm(QStringLiteral("pw")), QStringLiteral("read"));
    QVERIFY(runLoginWith(
        &main, [](QDialog* d) { typeAndLogin(d, QStringLiteral("mANAGER"), QStringLiteral("pw")); }));
    QCOMPARE(SignedIn::name(), QStringLiteral("mANAGER"));
    QCOMPARE(SignedIn::rights(), QStringLiteral("read"));
    QCOMPARE(SignedIn::userNumber(), id);
    QCOMPARE(main.operatorPane->text(), QStringLiteral("操作员：mANAGER"));
    VERIFY_SCRIPT(script);
}

void TestLogin::firstAccountWhosePasswordVerifiesIsTaken()
{
    TestDatabase db;
    Tfrmmain main;
    MessageScript script;
    addAccount(db, QStringLiteral("kim"), PasswordRule::makeStoredForm(QStringLiteral("one")),
               QStringLiteral("admin"));
    // Typed as Kim, the name fits both rows. The password does not verify against the first, so
    // the search has to go on to the second and take that row's rights.
    const int second = addAccount(db, QStringLiteral("KIM"), QStringLiteral("two"), QStringLiteral("read"));
    QVERIFY(runLoginWith(&main,
                         [](QDialog* d) { typeAndLogin(d, QStringLiteral("Kim"), QStringLiteral("two")); }));
    QCOMPARE(SignedIn::userNumber(), second);
    QCOMPARE(SignedIn::rights(), QStringLiteral("read"));
    VERIFY_SCRIPT(script);
}

void TestLogin::failedAttemptsThenGoodOne()
{
    TestDatabase db;
    Tfrmmain main;
    const int id = addAccount(db, QStringLiteral("Clerk"), QStringLiteral("Plain1"), QStringLiteral("read"));
    addAccount(db, QStringLiteral("Boss"), PasswordRule::makeStoredForm(QStringLiteral("Hashed1")),
               QStringLiteral("admin"));
    MessageScript script;
    const QList<QPair<QString, QString>> wrong = {
        {QStringLiteral("Clerk"), QStringLiteral("plain1")},  // plain form compares exactly
        {QStringLiteral("Boss"), QStringLiteral("hashed1")},  // so does the hash form
        {QStringLiteral("Clerk "), QStringLiteral("Plain1")}, // the name is not trimmed
        {QStringLiteral("Nobody"), QStringLiteral("Plain1")}, // unknown name
        {QStringLiteral("Boss"), QStringLiteral("Plain1")},   // another account's password
    };
    // One message for each wrong pair, as each click on login shows its refusal before it returns.
    for (int i = 0; i < wrong.size(); ++i)
        script.expect(Refused, QStringLiteral("Brimvale"), Messages::NoIcon);
    const bool ok = runLoginWith(&main, [&](QDialog* d) {
        for (const auto& attempt : wrong) {
            // The focus is put on the other box first; otherwise finding it on editUser afterwards
            // would prove nothing.
            box(d, "editPassword")->setFocus();
            typeAndLogin(d, attempt.first, attempt.second);
            QVERIFY(d->isVisible());
            QVERIFY(box(d, "editUser")->text().isEmpty());
            QVERIFY(box(d, "editPassword")->text().isEmpty());
            QCOMPARE(d->focusWidget(), box(d, "editUser"));
        }
        // Looked at before the good attempt, which would fill both and hide a trace left by a
        // refused one.
        QVERIFY(SignedIn::name().isEmpty());
        QVERIFY(main.operatorPane->text().isEmpty());
        typeAndLogin(d, QStringLiteral("Clerk"), QStringLiteral("Plain1"));
    });
    QVERIFY(ok);
    VERIFY_SCRIPT(script);
    QCOMPARE(SignedIn::userNumber(), id);
    // A refused attempt writes nothing; only the good one upgrades the plain form.
    QVERIFY(PasswordRule::isHashForm(storedPassword(db, id)));
}

void TestLogin::enterInEitherBoxPressesLoginOnce()
{
    TestDatabase db;
    Tfrmmain main;
    addAccount(db, QStringLiteral("Ann"), PasswordRule::makeStoredForm(QStringLiteral("pw")),
               QStringLiteral("admin"));
    MessageScript script;
    // One refusal for one Enter. If the key reached the login button by two ways, the second
    // message would be unexpected and fail the script.
    script.expect(Refused);
    QVERIFY(runLoginWith(&main, [](QDialog* d) {
        QCOMPARE(d->focusWidget(), box(d, "editUser"));
        box(d, "editUser")->setText(QStringLiteral("Ann"));
        QTest::keyClicks(box(d, "editPassword"), QStringLiteral("bad"));
        // The password is entered by key strokes, and the box shows one asterisk for each of the
        // three letters.
        QCOMPARE(box(d, "editPassword")->displayText(), QStringLiteral("***"));
        QTest::keyClick(box(d, "editPassword"), Qt::Key_Return);
        QVERIFY(d->isVisible());
        // The refusal has emptied both boxes, so the name is entered again as well.
        box(d, "editUser")->setText(QStringLiteral("Ann"));
        box(d, "editPassword")->setText(QStringLiteral("pw"));
        QTest::keyClick(box(d, "editUser"), Qt::Key_Return);
    }));
    VERIFY_SCRIPT(script);
    QCOMPARE(SignedIn::name(), QStringLiteral("Ann"));
}

void TestLogin::emptyTableLetsAnyoneIn()
{
    TestDatabase db;
    Tfrmmain main;
    MessageScript script;
    // The case rests on a table without accounts. Login then succeeds but signs nobody in: name
    // and rights stay empty, the number is 0 and no account is created.
    QCOMPARE(db.count(QStringLiteral("system")), 0);
    QVERIFY(runLoginWith(
        &main, [](QDialog* d) { typeAndLogin(d, QStringLiteral("whoever"), QStringLiteral("x")); }));
    QVERIFY(SignedIn::name().isEmpty());
    QVERIFY(SignedIn::rights().isEmpty());
    QCOMPARE(SignedIn::userNumber(), 0);
    QVERIFY(main.operatorPane->text().isEmpty());
    QCOMPARE(db.count(QStringLiteral("system")), 0);
    VERIFY_SCRIPT(script);
}

void TestLogin::exitIsTheOnlyOtherWayOut()
{
    TestDatabase db;
    Tfrmmain main;
    MessageScript script;
    addAccount(db, QStringLiteral("Ann"), PasswordRule::makeStoredForm(QStringLiteral("pw")),
               QStringLiteral("admin"));
    // Kept outside and checked after the dialog has ended. It starts as false, so steps that break
    // off early fail the test too.
    bool stayedOpen = false;
    const bool ok = runLoginWith(&main, [&](QDialog* d) {
        QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(d->size(), QSize(331, 218));
        // Escape and close() would each end an ordinary QDialog.
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        stayedOpen = d->isVisible();
        // A valid name and password are in the boxes when Exit is clicked, so the test shows that
        // leaving does not log in.
        box(d, "editUser")->setText(QStringLiteral("Ann"));
        box(d, "editPassword")->setText(QStringLiteral("pw"));
        button(d, "btnExit")->click();
    });
    QVERIFY(stayedOpen);
    QVERIFY(!ok);
    QVERIFY(!main.isVisible());
    QVERIFY(SignedIn::name().isEmpty());
    QVERIFY(main.operatorPane->text().isEmpty());
    VERIFY_SCRIPT(script);
}

void TestLogin::databaseErrorKeepsDialogOpen()
{
    TestDatabase db;
    Tfrmmain main;
    db.exec(QStringLiteral("drop table system"));
    // The engine's text also carries the statement, so only its start is checked.
    QVector<Messages::Message> shown;
    // The responder holds a reference to the local list, so it has to be taken away again before
    // the test returns.
    Messages::setResponder([&shown](const Messages::Message& m) {
        shown.append(m);
        return Messages::AnswerOk;
    });
    bool stayedOpen = false;
    const bool ok = runLoginWith(&main, [&](QDialog* d) {
        typeAndLogin(d, QStringLiteral("Ann"), QStringLiteral("pw"));
        stayedOpen = d->isVisible();
        button(d, "btnExit")->click();
    });
    Messages::setResponder(nullptr);
    QCOMPARE(shown.size(), 1);
    // The engine's own text (which names the table) comes first.
    const QString engineText = db.dm->conn.driver().errorMessage();
    QVERIFY2(engineText.contains(QStringLiteral("system")) && shown[0].text.startsWith(engineText),
             qPrintable(shown[0].text));
    QCOMPARE(shown[0].title, QStringLiteral("Brimvale"));
    QCOMPARE(shown[0].icon, Messages::Critical);
    QVERIFY(stayedOpen);
    QVERIFY(!ok);
    QVERIFY(SignedIn::name().isEmpty());
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
BRIMVALE_TEST_MAIN(TestLogin)
#include "test_login.moc"
