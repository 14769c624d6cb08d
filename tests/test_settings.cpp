/*
 * Drives the own-account dialog and the account administration dialog through their widgets, then
 * checks the stored rows, the lists on screen and the signed-in operator. A test seeds its
 * accounts, writes the expected messages into a MessageScript and queues its clicks with inDialog
 * before it opens a dialog, because the queued steps run while the opening call is still in
 * progress. VERIFY_SCRIPT and the database checks come after that call returns. SignedIn is state
 * shared by all tests, so it is cleared before each one and set again by those that need an
 * operator.
 */
#include "fixture.h"

#include "data/passwordrule.h"
#include "data/signedin.h"
#include "settings/mysys1.h"
#include "settings/umysys1.h"
#include "shell/frmmain.h"
#include "widgets/modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

// Qt Test runs the private slots in order of declaration and pairs a slot with the one of the same
// name plus _data, whose rows it runs one at a time. Renaming one of a pair without the other
// breaks the link.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void ownAccountRefusals_data();
    void ownAccountRefusals();
    void ownAccountChangeGoesThrough();
    void ownAccountEmptyNewPasswordKeepsPassword();
    void readOperatorCannotChooseSuperUser();
    void ownAccountNotFound_data();
    void ownAccountNotFound();
    void adminOpensOnlyForAdminsOrWithoutAccounts_data();
    void adminOpensOnlyForAdminsOrWithoutAccounts();
    void adminAddRefusals_data();
    void adminAddRefusals();
    void adminAddsAccount();
    void adminModifiesChosenAccount();
    void adminModifyRefusals();
    void adminDeletes();
};

namespace {
// The message texts are part of what is tested. These two are shared by the own-account and the
// administration tests, so both screens are held to the same wording.
const QString Taken = QStringLiteral("该用户已存在，请用其他用户!");
const QString NotFound = QStringLiteral("找不到要修改的用户!");

// Sets the text from code rather than by key presses, so the line edit emits textChanged but not
// textEdited.
void setText(QDialog* d, const char* name, const QString& text)
{
    child<QLineEdit>(d, name)->setText(text);
}

// A copy of one row of the system table, taken when it was read. It does not follow later writes,
// which is what lets tests compare a before and an after list.
struct Account {
    int id;
    QString user;
    QString password;
    QString allow;
};

// Writes the stored value exactly as given, so a caller passes a hashed form for a normal account
// or plain text to imitate an old one. The new id is read back as the highest in the table, which
// relies on ids growing with each insert.
int addAccount(TestDatabase& db, const QString& name, const QString& stored, const QString& allow)
{
    db.exec(QStringLiteral("insert into system (user, password, allow) values (?, ?, ?)"),
            {name, stored, allow});
    return db.scalar(QStringLiteral("select max(id) from system")).toInt();
}

// Sorting by id keeps positions stable: tests compare two snapshots index by index and take the
// last entry as the newest account.
QVector<Account> accounts(TestDatabase& db)
{
    Dataset q(&db.dm->conn);
    q.open(QStringLiteral("select * from system order by id"));
    QVector<Account> rows;
    for (q.first(); !q.eof(); q.next())
        rows.append({int(q.integer("id")), q.text("user"), q.text("password"), q.text("allow")});
    return rows;
}

Account account(TestDatabase& db, int id)
{
    for (const Account& a : accounts(db)) {
        if (a.id == id)
            return a;
    }
    // An unknown id gives id 0 and null strings instead of a failure, so a lookup of a vanished
    // row shows up in the caller's comparison of the name or rights.
    return {0, QString(), QString(), QString()};
}

QStringList names(TestDatabase& db)
{
    QStringList list;
    for (const Account& a : accounts(db))
        list << a.user;
    return list;
}

// Reads what the administration screen shows, while names() reads what the table holds. Tests use
// both to catch a list that was not refreshed after a write.
QStringList listed(QDialog* d)
{
    QStringList list;
    auto* box = child<QListWidget>(d, "ListBox1");
    for (int i = 0; i < box->count(); ++i)
        list << box->item(i)->text();
    return list;
}

// Whatever the screens wrote, no password is left in the clear.
void verifyNoClearPasswords(TestDatabase& db)
{
    // A failing QVERIFY2 returns from this helper only. The test is still marked as failed, but
    // the caller carries on, so nothing after the call may depend on it having passed.
    for (const Account& a : accounts(db))
        QVERIFY2(PasswordRule::isHashForm(a.password), qPrintable(a.user));
}

// Ann (admin, the operator unless a test says otherwise) and Bob (read).
struct TwoAccounts {
    // Needs an open database and changes the signed-in operator as a side effect. A test that
    // wants another operator must call SignedIn::set after constructing this.
    explicit TwoAccounts(TestDatabase& db)
    {
        ann = addAccount(db, "Ann", PasswordRule::makeStoredForm("ann-pw"), "admin");
        bob = addAccount(db, "Bob", PasswordRule::makeStoredForm("bob-pw"), "read");
        SignedIn::set("Ann", "admin", ann);
    }
    int ann;
    int bob;
};
} // namespace

void TestSettings::init()
{
    // Runs before every data row too, so an operator left by one row cannot influence the next.
    SignedIn::clear();
}

void TestSettings::ownAccountRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    // The old password differs from the stored one only in the case of its first letter, and both
    // new passwords agree, so the old password alone causes the refusal.
    QTest::newRow("wrong old password") << "Anna"
                                        << "Ann-pw"
                                        << "x"
                                        << "x"
                                        << "输入资料有误";
    QTest::newRow("new passwords differ") << "Anna"
                                          << "ann-pw"
                                          << "x"
                                          << "y"
                                          << "输入资料有误";
    // A single blank stands for an empty name here, so the name has to be judged after trimming.
    QTest::newRow("empty name") << " "
                                << "ann-pw"
                                << "x"
                                << "x"
                                << "输入资料有误";
    // Keeping the name Ann is refused like a name held by someone else. This is why the tests that
    // expect success always type a different name.
    QTest::newRow("own name kept") << "Ann"
                                   << "ann-pw"
                                   << "x"
                                   << "x" << Taken;
    // bOB collides with the stored Bob, so the check for a taken name ignores case.
    QTest::newRow("other account, other case") << "bOB"
                                               << "ann-pw"
                                               << "x"
                                               << "x" << Taken;
}

void TestSettings::ownAccountRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    TestDatabase db;
    TwoAccounts two(db);
    const QVector<Account> before = accounts(db);
    MessageScript script;
    script.expect(message, QStringLiteral("Brimvale"), Messages::NoIcon);
    // Starts as false so that the test also fails if the queued steps never run.
    bool stayedOpen = false;
    inDialog([&](QDialog* d) {
        setText(d, "editUser", name);
        setText(d, "editOld", oldPassword);
        setText(d, "editNew", newPassword);
        setText(d, "editRepeat", repeat);
        click(d, "btnChange");
        stayedOpen = d->isVisible();
    });
    openOwnAccount(nullptr);
    VERIFY_SCRIPT(script);
    QVERIFY(stayedOpen);
    // The whole table is compared, not just Ann's row, so a write that hit Bob would be noticed as
    // well.
    const QVector<Account> after = accounts(db);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].user, before[i].user);
        QCOMPARE(after[i].password, before[i].password);
        QCOMPARE(after[i].allow, before[i].allow);
    }
    QCOMPARE(SignedIn::name(), QStringLiteral("Ann"));
}

void TestSettings::ownAccountChangeGoesThrough()
{
    TestDatabase db;
    TwoAccounts two(db);
    // The window is not passed to openOwnAccount, yet its operator pane is expected to change, so
    // it has to exist before the dialog opens.
    Tfrmmain main;
    main.operatorPane->setText(QStringLiteral("操作员：Ann"));
    MessageScript script;
    script.expect(QStringLiteral("已提交修改！"));
    bool closed = false;
    inDialog([&](QDialog* d) {
        QCOMPARE(child<QLabel>(d, "lblOperator")->text(), QStringLiteral("操作用户:Ann   "));
        QCOMPARE(child<QLineEdit>(d, "editUser")->text(), QStringLiteral("Ann"));
        QVERIFY(child<QRadioButton>(d, "rbAdmin")->isEnabled());
        QVERIFY(child<QRadioButton>(d, "rbAdmin")->isChecked());
        // A click into the name box must select the whole name, so that typing replaces it.
        QTest::mouseClick(child<QLineEdit>(d, "editUser"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(d, "editUser")->selectedText(), QStringLiteral("Ann"));
        setText(d, "editUser", "Anna");
        setText(d, "editOld", "ann-pw");
        setText(d, "editNew", "new pw ");
        setText(d, "editRepeat", "new pw ");
        // Seven mask characters for the seven typed ones: the trailing blank of "new pw " counts.
        QCOMPARE(child<QLineEdit>(d, "editNew")->displayText(), QStringLiteral("*******"));
        // An admin may give up the admin right here. Both the row and SignedIn must then say read,
        // as checked after the dialog has closed.
        child<QRadioButton>(d, "rbRead")->click();
        click(d, "btnChange");
        closed = !d->isVisible();
    });
    openOwnAccount(nullptr);
    VERIFY_SCRIPT(script);
    QVERIFY(closed);
    const Account ann = account(db, two.ann);
    QCOMPARE(ann.user, QStringLiteral("Anna"));
    QCOMPARE(ann.allow, QStringLiteral("read"));
    // Passwords are taken as typed, blanks included.
    QVERIFY(PasswordRule::verify(QStringLiteral("new pw "), ann.password));
    QCOMPARE(SignedIn::name(), QStringLiteral("Anna"));
    QCOMPARE(SignedIn::rights(), QStringLiteral("read"));
    // The number must survive the rename, since it still identifies the same row.
    QCOMPARE(SignedIn::userNumber(), two.ann);
    // The status bar names the account as it is now stored.
    QCOMPARE(main.operatorPane->text(), QStringLiteral("操作员：Anna"));
    QCOMPARE(account(db, two.bob).user, QStringLiteral("Bob"));
    verifyNoClearPasswords(db);
}

void TestSettings::ownAccountEmptyNewPasswordKeepsPassword()
{
    TestDatabase db;
    // A plain password left by an older database.
    const int id = addAccount(db, "Old", "plain-pw", "admin");
    SignedIn::set("Old", "admin", id);
    MessageScript script;
    script.expect(QStringLiteral("已提交修改！"));
    // Both new password boxes stay untouched. The old password must still verify afterwards, but
    // the row has to end up in hash form, so a change without a new password also converts a plain
    // one.
    inDialog([](QDialog* d) {
        setText(d, "editUser", "Older");
        setText(d, "editOld", "plain-pw");
        click(d, "btnChange");
    });
    openOwnAccount(nullptr);
    VERIFY_SCRIPT(script);
    const Account old = account(db, id);
    QCOMPARE(old.user, QStringLiteral("Older"));
    QCOMPARE(old.allow, QStringLiteral("admin"));
    QVERIFY(PasswordRule::verify(QStringLiteral("plain-pw"), old.password));
    verifyNoClearPasswords(db);
}

void TestSettings::readOperatorCannotChooseSuperUser()
{
    TestDatabase db;
    TwoAccounts two(db);
    // Replaces the operator Ann that TwoAccounts has just set.
    SignedIn::set("Bob", "read", two.bob);
    MessageScript script;
    script.expect(QStringLiteral("已提交修改！"));
    inDialog([](QDialog* d) {
        auto* admin = child<QRadioButton>(d, "rbAdmin");
        QVERIFY(!admin->isEnabled());
        QVERIFY(child<QRadioButton>(d, "rbRead")->isChecked());
        // The radio button is disabled, so the click must have no effect. The rights saved below
        // then stay at read.
        QTest::mouseClick(admin, Qt::LeftButton);
        QVERIFY(!admin->isChecked());
        setText(d, "editUser", "Robert");
        setText(d, "editOld", "bob-pw");
        click(d, "btnChange");
    });
    openOwnAccount(nullptr);
    VERIFY_SCRIPT(script);
    QCOMPARE(account(db, two.bob).allow, QStringLiteral("read"));
    QCOMPARE(SignedIn::rights(), QStringLiteral("read"));
}

void TestSettings::ownAccountNotFound_data()
{
    QTest::addColumn<bool>("withAccounts");
    QTest::addColumn<QString>("operatorName");
    // The login keeps the name as typed; the row to change is found by the exact name.
    QTest::newRow("operator name in other case") << true << "ann";
    // With no rows at all the expected answer is still the not-found message, not the one about
    // wrong input, although the typed old password cannot match anything.
    QTest::newRow("no accounts, no operator") << false << "";
}

void TestSettings::ownAccountNotFound()
{
    QFETCH(bool, withAccounts);
    QFETCH(QString, operatorName);
    TestDatabase db;
    if (withAccounts)
        addAccount(db, "Ann", PasswordRule::makeStoredForm("ann-pw"), "admin");
    // The same number is used in both rows and must not rescue the lookup: "ann" does not find the
    // stored "Ann".
    SignedIn::set(operatorName, QString(), 1);
    const QVector<Account> before = accounts(db);
    MessageScript script;
    script.expect(NotFound, QStringLiteral("Brimvale"), Messages::NoIcon);
    inDialog([](QDialog* d) {
        setText(d, "editUser", "Zed");
        setText(d, "editOld", "ann-pw");
        click(d, "btnChange");
    });
    openOwnAccount(nullptr);
    VERIFY_SCRIPT(script);
    QCOMPARE(names(db).size(), before.size());
    // Without accounts the list is empty and index 0 would be out of range. The size check above
    // returns first if the row was lost.
    if (withAccounts)
        QCOMPARE(accounts(db)[0].user, QStringLiteral("Ann"));
}

void TestSettings::adminOpensOnlyForAdminsOrWithoutAccounts_data()
{
    QTest::addColumn<bool>("withAccounts");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("opens");
    QTest::newRow("admin") << true << "admin" << true;
    QTest::newRow("read") << true << "read" << false;
    QTest::newRow("no rights") << true << "" << false;
    QTest::newRow("no accounts, read") << false << "read" << true;
    // An empty table opens the screen to anyone, since otherwise nobody could create the first
    // account.
    QTest::newRow("no accounts, nobody") << false << "" << true;
}

void TestSettings::adminOpensOnlyForAdminsOrWithoutAccounts()
{
    QFETCH(bool, withAccounts);
    QFETCH(QString, rights);
    QFETCH(bool, opens);
    TestDatabase db;
    Tfrmmain main;
    MessageScript script;
    if (withAccounts)
        addAccount(db, "Ann", PasswordRule::makeStoredForm("ann-pw"), "admin");
    // X has no row in the table, so the outcome follows from the rights given here and not from
    // those stored for Ann.
    SignedIn::set(rights.isEmpty() ? QString() : QStringLiteral("X"), rights, 0);
    bool opened = false;
    inDialog([&](QDialog* d) {
        // The name check tells the administration screen apart from any other dialog that happens
        // to pick up the queued steps.
        opened = d->objectName() == QLatin1String("Umysys1");
        if (!withAccounts) {
            // The first account can be added.
            setText(d, "editUser", "First");
            setText(d, "editPassword", "first-pw");
            child<QRadioButton>(d, "rbAdmin")->click();
            click(d, "btnAdd");
            QCOMPARE(listed(d), QStringList{"First"});
        }
    });
    // Goes through the menu action instead of openAccountAdmin, because the decision whether to
    // open is what is being tested.
    main.findChild<QAction*>(QStringLiteral("mnuPassword"))->trigger();
    // Must come before the drain below, which runs the same steps on an unnamed dialog and sets
    // opened to false again.
    QCOMPARE(opened, opens);
    if (!opens) {
        // The queued steps are still waiting: hand them a throwaway dialog.
        QVERIFY(modalActionsPending());
        // Left queued, the steps would run in a later test's dialog with references to locals that
        // are gone. The plain dialog has no child widgets, which is fine because the rows that do
        // not open all have accounts and so skip the adding part.
        QDialog drain;
        execModal(&drain);
    }
    if (!withAccounts) {
        QCOMPARE(names(db), QStringList{"First"});
        QCOMPARE(accounts(db)[0].allow, QStringLiteral("admin"));
        QVERIFY(PasswordRule::verify(QStringLiteral("first-pw"), accounts(db)[0].password));
    }
    VERIFY_SCRIPT(script);
}

void TestSettings::adminAddRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Two blanks count as no name, as in the own-account dialog.
    QTest::newRow("empty name") << "  "
                                << "pw"
                                << "输入数据有误!";
    QTest::newRow("empty password") << "Cy"
                                    << ""
                                    << "输入数据有误!";
    QTest::newRow("taken in other case") << "bOb"
                                         << "pw" << Taken;
}

void TestSettings::adminAddRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TestDatabase db;
    TwoAccounts two(db);
    MessageScript script;
    script.expect(message, QStringLiteral("Brimvale"), Messages::NoIcon);
    inDialog([&](QDialog* d) {
        setText(d, "editUser", name);
        setText(d, "editPassword", password);
        click(d, "btnAdd");
        // A refused entry is cleared as well, so the next attempt starts with empty boxes.
        QVERIFY(child<QLineEdit>(d, "editUser")->text().isEmpty());
        QVERIFY(child<QLineEdit>(d, "editPassword")->text().isEmpty());
    });
    openAccountAdmin(nullptr);
    VERIFY_SCRIPT(script);
    QCOMPARE(names(db), QStringList({"Ann", "Bob"}));
}

void TestSettings::adminAddsAccount()
{
    TestDatabase db;
    TwoAccounts two(db);
    MessageScript script;
    inDialog([](QDialog* d) {
        QCOMPARE(listed(d), QStringList({"Ann", "Bob"}));
        // The radio buttons start with the first row's rights.
        QVERIFY(child<QRadioButton>(d, "rbAdmin")->isChecked());
        // The blanks around the name are dropped: " Cy " is listed and stored as "Cy". Passwords,
        // by contrast, keep theirs.
        setText(d, "editUser", " Cy ");
        setText(d, "editPassword", "cy-pw");
        child<QRadioButton>(d, "rbRead")->click();
        click(d, "btnAdd");
        QCOMPARE(listed(d), QStringList({"Ann", "Bob", "Cy"}));
        QVERIFY(child<QLineEdit>(d, "editUser")->text().isEmpty());
        QVERIFY(child<QLineEdit>(d, "editPassword")->text().isEmpty());
    });
    openAccountAdmin(nullptr);
    VERIFY_SCRIPT(script);
    // The rows are sorted by id, so the last one is the account just added.
    const Account cy = accounts(db).last();
    QCOMPARE(cy.user, QStringLiteral("Cy"));
    QCOMPARE(cy.allow, QStringLiteral("read"));
    QVERIFY(PasswordRule::verify(QStringLiteral("cy-pw"), cy.password));
    verifyNoClearPasswords(db);
}

void TestSettings::adminModifiesChosenAccount()
{
    TestDatabase db;
    TwoAccounts two(db);
    const QString bobPassword = account(db, two.bob).password;
    MessageScript script;
    inDialog([](QDialog* d) {
        auto* list = child<QListWidget>(d, "ListBox1");
        // Item views receive mouse events on their viewport, and visualItemRect gives viewport
        // coordinates, so the click lands on row 1, Bob.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(child<QLineEdit>(d, "editUser")->text(), QStringLiteral("Bob"));
        QVERIFY(child<QRadioButton>(d, "rbRead")->isChecked());
        // First only the rights and the name; an empty password box keeps the password.
        setText(d, "editUser", "Bobby");
        child<QRadioButton>(d, "rbAdmin")->click();
        click(d, "btnModify");
        QCOMPARE(listed(d), QStringList({"Ann", "Bobby"}));
        // The row is chosen before the boxes are filled because choosing a row writes that
        // account's name into the name box and would overwrite typed text.
        list->setCurrentRow(1);
        setText(d, "editUser", "Robert");
        setText(d, "editPassword", "robert-pw");
        click(d, "btnModify");
    });
    openAccountAdmin(nullptr);
    VERIFY_SCRIPT(script);
    const Account bob = account(db, two.bob);
    QCOMPARE(bob.user, QStringLiteral("Robert"));
    QCOMPARE(bob.allow, QStringLiteral("admin"));
    // Compared with the value read before the dialog opened, to show that the second change really
    // replaced the stored password.
    QVERIFY(bob.password != bobPassword);
    QVERIFY(PasswordRule::verify(QStringLiteral("robert-pw"), bob.password));
    QCOMPARE(account(db, two.ann).user, QStringLiteral("Ann"));
    verifyNoClearPasswords(db);
}

void TestSettings::adminModifyRefusals()
{
    TestDatabase db;
    TwoAccounts two(db);
    const QVector<Account> before = accounts(db);
    MessageScript script;
    // One message for each of the three clicks on btnModify below, in the same order: no row
    // chosen, name taken, name empty.
    script.expect(NotFound).expect(Taken).expect("输入数据有误!");
    inDialog([](QDialog* d) {
        // Nothing chosen yet, even once the list has the focus: there is no row to change.
        auto* list = child<QListWidget>(d, "ListBox1");
        d->activateWindow();
        list->setFocus();
        // Window activation is asynchronous, so this waits for the focus to arrive. Checking at
        // once could pass before the list had reacted to it.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QVERIFY(child<QLineEdit>(d, "editUser")->text().isEmpty());
        setText(d, "editUser", "Zed");
        click(d, "btnModify");
        // No name is typed after this. The row choice itself has to put Bob into the name box, and
        // that name is then refused as taken.
        child<QListWidget>(d, "ListBox1")->setCurrentRow(1);
        // The chosen account's own name counts as taken.
        setText(d, "editPassword", "other");
        click(d, "btnModify");
        QVERIFY(child<QLineEdit>(d, "editPassword")->text().isEmpty());
        setText(d, "editUser", "");
        click(d, "btnModify");
    });
    openAccountAdmin(nullptr);
    VERIFY_SCRIPT(script);
    const QVector<Account> after = accounts(db);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].user, before[i].user);
        QCOMPARE(after[i].password, before[i].password);
    }
}

void TestSettings::adminDeletes()
{
    TestDatabase db;
    TwoAccounts two(db);
    const int cy = addAccount(db, "Cy", PasswordRule::makeStoredForm("cy-pw"), "read");
    // Bob is the operator, so the first row is an account that could be deleted.
    SignedIn::set("Bob", "admin", two.bob);
    const QString question = QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
    MessageScript script;
    // Five entries for five clicks on btnDelete, though the first click, with nothing chosen, uses
    // none. The second is refused without a question, the third is answered No, the fourth Yes,
    // and the fifth is answered Yes and then meets the missing row, which accounts for the last
    // two entries.
    script.expect(QStringLiteral("你不能删除自己!"))
        .expectConfirm(question, QStringLiteral("重要提示"), Messages::Information, Messages::AnswerNo)
        .expectConfirm(question, QStringLiteral("重要提示"), Messages::Information, Messages::AnswerYes)
        .expectConfirm(question, QStringLiteral("重要提示"), Messages::Information, Messages::AnswerYes)
        .expect(QStringLiteral("记录已不存在"), QStringLiteral("Brimvale"), Messages::Critical);
    inDialog([&db, &two](QDialog* d) {
        auto* list = child<QListWidget>(d, "ListBox1");
        // Nothing chosen, even once the list has the focus: nothing happens.
        d->activateWindow();
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        click(d, "btnDelete");
        QCOMPARE(listed(d), QStringList({"Ann", "Bob", "Cy"}));
        // Row 1 is Bob, the operator, so this is the attempt to delete oneself.
        list->setCurrentRow(1);
        click(d, "btnDelete");
        // No keeps the account; Yes deletes it.
        list->setCurrentRow(2);
        click(d, "btnDelete");
        QCOMPARE(listed(d), QStringList({"Ann", "Bob", "Cy"}));
        list->setCurrentRow(2);
        click(d, "btnDelete");
        QCOMPARE(listed(d), QStringList({"Ann", "Bob"}));
        // An account deleted behind the screen's back is an error, not a silent success.
        list->setCurrentRow(0);
        // The list still shows Ann while her row is already gone. After the error the list must be
        // read again, leaving only Bob.
        db.exec(QStringLiteral("delete from system where id = ?"), {two.ann});
        click(d, "btnDelete");
        QCOMPARE(listed(d), QStringList({"Bob"}));
    });
    openAccountAdmin(nullptr);
    VERIFY_SCRIPT(script);
    QCOMPARE(names(db), QStringList({"Bob"}));
    // Looks Cy up by id, so the check does not depend on names or on the order of rows.
    QCOMPARE(db.count("system", "id = ?", {cy}), 0);
}

// The class uses Q_OBJECT inside a source file, so the moc output has to be included here, after
// the class is complete.
BRIMVALE_TEST_MAIN(TestSettings)
#include "test_settings.moc"
