// Edits of a row that another connection changed or deleted since it was read: two connections on one
// database, as two desks have.
#include "fixture.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/passwordrule.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "personnel/cgaddman.h"
#include "settings/seradd.h"
#include "settings/umysys1.h"
#include "widgets/guard.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {
// Expected word for word both from RowChangedError's message and from the message boxes of the
// dialogs, so the dataset and the screens must share one wording.
const QString Changed = QStringLiteral("该记录已被其他用户修改，请刷新后再修改！");

// The other desk: a connection of its own on the test's database.
struct OtherDesk {
    // The connection opens in the constructor and lives as long as the object. A temporary
    // OtherDesk(db).exec(...) has therefore made its change before the next line of the test runs.
    explicit OtherDesk(const TestDatabase& db) { db.openAnother(conn); }
    void exec(const QString& sql) { conn.exec(sql); }
    Connection conn;
};

// Opens the assets as the tree does (the rows read on demand) or as a plain query.
void openAssets(Dataset& rows, bool onDemand)
{
    rows.setSql(QStringLiteral("select * from dictionary where ID=3"));
    // The reader's callback is empty because only the way the rows are loaded matters here. It is
    // set before open().
    if (onDemand)
        rows.setRowReader({QStringLiteral("caption")}, [](const RowCells&) {});
    rows.open();
}

// Columns not named here, such as buynumber and listid, start with the table's defaults;
// unchangedRowSavesAgainAndAgain() writes to them later.
void seedAsset(TestDatabase& db)
{
    // Nulls, a date, money and a real number among the values compared.
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, memo, buydate, buyprice, drate, warranty) "
                       "values (3, 0, 'ThinkPad', NULL, '2026-03-05', 25000, 2.5, NULL)"));
}
} // namespace

// Each test makes its own TestDatabase, so no row carries over from one to the next. The first
// three work on Dataset directly, the other three go through the edit dialogs.
class TestStaleEdits : public QObject {
    Q_OBJECT
private slots:
    void changedRowRefusedUntilReread_data();
    void changedRowRefusedUntilReread();
    void deletedRowSaysSo();
    void unchangedRowSavesAgainAndAgain();
    void supplierEditKeepsTypingThenReloads();
    void accountEditRefusedThenReloaded();
    void employeeEditReloadsItsBoxes();
};

// Qt Test runs changedRowRefusedUntilReread() once for each row added here, so both ways of
// loading must give the same results at every step.
void TestStaleEdits::changedRowRefusedUntilReread_data()
{
    QTest::addColumn<bool>("onDemand");
    QTest::newRow("plain query") << false;
    QTest::newRow("rows read on demand") << true;
}

void TestStaleEdits::changedRowRefusedUntilReread()
{
    QFETCH(bool, onDemand);
    TestDatabase db;
    seedAsset(db);
    Dataset rows(&db.dm->conn);
    openAssets(rows, onDemand);
    QCOMPARE(rows.text(QStringLiteral("caption")), QStringLiteral("ThinkPad"));

    // The other desk changes a column this desk does not touch.
    OtherDesk other(db);
    // The edit below touches caption only. A refusal therefore shows that the whole row is
    // compared, not just the columns being written.
    other.exec(QStringLiteral("update dictionary set memo='借出' where ID=3"));
    rows.edit();
    rows.setValue(QStringLiteral("caption"), QStringLiteral("X1"));
    try {
        // QFAIL returns from the test, so a post that goes through cannot slip past the catch
        // block.
        rows.post();
        QFAIL("a row changed meanwhile was written");
    } catch (const RowChangedError& e) {
        QCOMPARE(e.message(), Changed);
        QCOMPARE(e.dataset(), &rows);
    }
    QCOMPARE(db.scalar(QStringLiteral("select caption from dictionary where ID=3")).toString(),
             QStringLiteral("ThinkPad"));
    // A refused post leaves the dataset in Edit with the typed value still in it, so a screen can
    // go on showing what the user entered.
    QCOMPARE(rows.state(), Dataset::Edit);
    QCOMPARE(rows.text(QStringLiteral("caption")), QStringLiteral("X1"));
    // Posting again without reading the row again is refused again.
    rows.edit();
    rows.setValue(QStringLiteral("caption"), QStringLiteral("X1"));
    // The refusal must not quietly take over the other desk's values as the new basis for
    // comparison; otherwise a second try would overwrite them.
    QVERIFY_THROWS_EXCEPTION(RowChangedError, rows.post());

    // reread() drops the typed X1 and fetches the stored row, but stays in Edit. That is why
    // setValue() can follow without another edit().
    rows.reread();
    QCOMPARE(rows.state(), Dataset::Edit);
    QCOMPARE(rows.text(QStringLiteral("caption")), QStringLiteral("ThinkPad"));
    QCOMPARE(rows.text(QStringLiteral("memo")), QStringLiteral("借出"));
    rows.setValue(QStringLiteral("caption"), QStringLiteral("X1"));
    rows.post();
    // Both changes survive: the caption from this desk and the memo from the other.
    QCOMPARE(db.scalar(QStringLiteral("select caption || '/' || memo from dictionary where ID=3")).toString(),
             QStringLiteral("X1/借出"));

    // The other desk sees this desk's save, and its own stale edit is refused in turn.
    Dataset theirs(&other.conn);
    // Opened after the first save, this dataset starts out current. It goes stale only when
    // buyprice is posted through rows below.
    theirs.open(QStringLiteral("select * from dictionary where ID=3"));
    rows.edit();
    rows.setValue(QStringLiteral("buyprice"), QStringLiteral("3"));
    // No reread() is needed here, since a successful post leaves the dataset matching the stored
    // row.
    rows.post();
    theirs.edit();
    theirs.setValue(QStringLiteral("memo"), QStringLiteral("归还"));
    QVERIFY_THROWS_EXCEPTION(RowChangedError, theirs.post());
    QCOMPARE(db.scalar(QStringLiteral("select memo from dictionary where ID=3")).toString(),
             QStringLiteral("借出"));
}

// A row that is gone must be told apart from one that was changed, because reading it again cannot
// help.
void TestStaleEdits::deletedRowSaysSo()
{
    TestDatabase db;
    seedAsset(db);
    Dataset rows(&db.dm->conn);
    openAssets(rows, false);
    OtherDesk(db).exec(QStringLiteral("delete from dictionary where ID=3"));
    rows.edit();
    rows.setValue(QStringLiteral("caption"), QStringLiteral("X1"));
    try {
        rows.post();
        QFAIL("a deleted row was written");
    } catch (const RowChangedError&) {
        // Handlers are tried in order, so this one stands before DbError: a RowChangedError ends
        // the test here even if it could also be caught as a DbError.
        QFAIL("a deleted row was reported as changed");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("记录已不存在"));
    }
    QCOMPARE(rows.text(QStringLiteral("caption")), QStringLiteral("X1"));
    QVERIFY_THROWS_EXCEPTION(DbError, rows.reread());
    // The refused post has not put the deleted row back by inserting it.
    QCOMPARE(db.count(QStringLiteral("dictionary")), 0);
}

void TestStaleEdits::unchangedRowSavesAgainAndAgain()
{
    // Every kind of stored value (nulls, texts in another letter case than typed, dates, money, a real
    // number, values the engine converted on the way in) still matches what the dataset holds after its
    // own posts.
    TestDatabase db;
    seedAsset(db);
    for (bool onDemand : {false, true}) {
        Dataset rows(&db.dm->conn);
        openAssets(rows, onDemand);
        // The order matters for memo: it is set to a text first and back to null last, so both
        // directions are posted and the final check expects null.
        const QVector<QPair<QString, QVariant>> edits = {
            {"memo", QStringLiteral("旧")},
            {"buydate", QDate(2026, 4, 1)},
            {"buyprice", "12.5"},
            {"buynumber", QStringLiteral("7")},
            {"listid", "pc-1"},
            {"drate", 3},
            {"warranty", QString()},
            {"memo", QVariant()},
        };
        // Each column is posted on its own, so every post after the first is compared with what
        // the dataset kept from the one before.
        for (const auto& [column, value] : edits) {
            rows.edit();
            rows.setValue(column, value);
            rows.post();
        }
        // Money is stored in ten-thousandths: 12.5 becomes 125000. In SQL, joining a null makes
        // the whole text null, so memo goes through a case expression.
        QCOMPARE(db.scalar(QStringLiteral("select buydate || '/' || buyprice || '/' || buynumber || '/' || "
                                          "listid || '/' || drate || '/' || (case when memo is null then 1 "
                                          "else 0 end) from dictionary"))
                     .toString(),
                 QStringLiteral("2026-04-01/125000/7/pc-1/3/1"));
    }
}

void TestStaleEdits::supplierEditKeepsTypingThenReloads()
{
    TestDatabase db;
    db.exec(
        QStringLiteral("insert into purvey (inc, type, name, tel) values ('甲公司', 'a', '张三', '111')"));
    Tfrmseredit edit;
    Registry::add(&edit);
    // The dialog edits the current row of this shared dataset, so it is opened before FormShow()
    // fills the boxes.
    db.dm->puralladoq->open(QStringLiteral("select * from purvey"));
    edit.FormShow();
    auto* tel = child<QLineEdit>(&edit, QStringLiteral("tel"));
    auto* name = child<QLineEdit>(&edit, QStringLiteral("name"));
    QCOMPARE(tel->text(), QStringLiteral("111"));
    // The other desk changes name while this one types in tel, so the two edits share a row but
    // not a column.
    OtherDesk(db).exec(QStringLiteral("update purvey set name='李四'"));

    tel->setText(QStringLiteral("999"));
    {
        MessageScript script;
        script.expect(Changed, QStringLiteral("信息提示"), Messages::Warning, Messages::AnswerOk);
        click(&edit, QStringLiteral("btnSave"));
    }
    // Answering OK keeps everything as it was on screen: the typed tel and the old name, with
    // nothing written.
    QCOMPARE(tel->text(), QStringLiteral("999"));
    QCOMPARE(name->text(), QStringLiteral("张三"));
    QCOMPARE(db.scalar(QStringLiteral("select tel from purvey")).toString(), QStringLiteral("111"));
    {
        MessageScript script;
        script.expect(Changed, QStringLiteral("信息提示"), Messages::Warning, Messages::AnswerReload);
        click(&edit, QStringLiteral("btnSave"));
    }
    // Answering reload fills every box from the stored row, so the typed 999 is lost and has to be
    // entered again.
    QCOMPARE(name->text(), QStringLiteral("李四"));
    QCOMPARE(tel->text(), QStringLiteral("111"));
    // The list behind the dialog shows the row from the same dataset.
    Dataset* list = db.dm->puralladoq;
    QCOMPARE(list->textAt(0, list->columnIndex(QStringLiteral("name"))), QStringLiteral("李四"));
    tel->setText(QStringLiteral("999"));
    {
        MessageScript script;
        script.expect(QStringLiteral("保存完毕!!"));
        click(&edit, QStringLiteral("btnSave"));
    }
    QCOMPARE(db.scalar(QStringLiteral("select name || tel from purvey")).toString(),
             QStringLiteral("李四999"));
}

void TestStaleEdits::accountEditRefusedThenReloaded()
{
    // The account chosen in the list is the row changed: another desk's change of its rights since the
    // list was read is not overwritten.
    TestDatabase db;
    // Ann is inserted first and Bob second, which makes Bob row 1 of the list and rowid 2 in the
    // table.
    db.exec(QStringLiteral("insert into system (user, password, allow) values ('Ann', ?, 'admin'), "
                           "('Bob', ?, 'read')"),
            {PasswordRule::makeStoredForm("ann-pw"), PasswordRule::makeStoredForm("bob-pw")});
    SignedIn::set("Ann", "admin", 1);
    MessageScript script;
    script.expect(Changed, QStringLiteral("信息提示"), Messages::Warning, Messages::AnswerReload);
    // The steps are handed over before openAccountAdmin() is called and run while its dialog is
    // open.
    inDialog([&db](QDialog* d) {
        auto* list = child<QListWidget>(d, "ListBox1");
        auto* user = child<QLineEdit>(d, "editUser");
        list->setCurrentRow(1);
        QCOMPARE(user->text(), QStringLiteral("Bob"));
        OtherDesk(db).exec(QStringLiteral("update system set user='Bobby', allow='admin' where user='Bob'"));
        user->setText(QStringLiteral("Robert"));
        child<QRadioButton>(d, "rbRead")->click();
        click(d, "btnModify");
        // "刷新": the row as the other desk left it, in the boxes and the list.
        QCOMPARE(user->text(), QStringLiteral("Bobby"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Bobby"));
        QVERIFY(child<QRadioButton>(d, "rbAdmin")->isChecked());
        // After the refusal Bob's row is 'Bobby' with admin rights. Finding no account with 'read'
        // shows that the first click wrote nothing.
        QCOMPARE(db.scalar(QStringLiteral("select user from system where allow='read'")), QVariant());
        user->setText(QStringLiteral("Robert"));
        child<QRadioButton>(d, "rbRead")->click();
        click(d, "btnModify");
    });
    openAccountAdmin(nullptr);
    VERIFY_SCRIPT(script);
    // Looked up by rowid, because the user name has changed twice by now.
    QCOMPARE(db.scalar(QStringLiteral("select user || allow from system where rowid=2")).toString(),
             QStringLiteral("Robertread"));
}

void TestStaleEdits::employeeEditReloadsItsBoxes()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into bra (branch, name) values (4, '研发部')"));
    db.exec(QStringLiteral("insert into employee (id, name, workyear, temppay, pay, status, branch, tel) "
                           "values (30, '钱一', 12, 2500, 6800, 1, 4, '111')"));
    MessageScript script;
    // Three clicks on the button follow but only two messages are scripted: the first two saves
    // are refused, the third goes through.
    script.expect(Changed, QStringLiteral("信息提示"), Messages::Warning, Messages::AnswerOk)
        .expect(Changed, QStringLiteral("信息提示"), Messages::Warning, Messages::AnswerReload);
    Tfrmcgaddman edit(30);
    queueModalAction([&db](QDialog* d) {
        auto* pay = child<QLineEdit>(d, "pay");
        auto* tel = child<QLineEdit>(d, "tel");
        OtherDesk(db).exec(QStringLiteral("update employee set tel='222' where id=30"));
        pay->setText(QStringLiteral("7100"));
        click(d, "bitbtnok");
        QVERIFY(d->isVisible());
        QCOMPARE(pay->text(), QStringLiteral("7100"));
        QCOMPARE(tel->text(), QStringLiteral("111"));
        // Clicked again with nothing reread, the save is still stale and is refused a second time,
        // now answered with reload.
        click(d, "bitbtnok");
        QCOMPARE(pay->text(), QStringLiteral("6800"));
        QCOMPARE(tel->text(), QStringLiteral("222"));
        pay->setText(QStringLiteral("7100"));
        click(d, "bitbtnok");
        QVERIFY(!d->isVisible());
    });
    edit.run();
    VERIFY_SCRIPT(script);
    // The tel of 222 shows that saving pay did not write back the 111 the dialog was opened with.
    QCOMPARE(db.scalar(QStringLiteral("select pay || '/' || tel from employee where id=30")).toString(),
             QStringLiteral("7100/222"));
}

BRIMVALE_TEST_MAIN(TestStaleEdits)
#include "test_staleedits.moc"
