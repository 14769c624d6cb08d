/*
 * Exercises the data layer from text and money conversion up to the editors bound to a row, and
 * the opening of database files that are missing, foreign, damaged or not writable. Most tests
 * work on a fresh TestDatabase: a Dataset opens a query, edits go into its current row, and post()
 * sends them to the database, where a second query checks them. A DataSource ties input boxes to
 * that row. Message boxes are announced in a MessageScript before the action that raises them and
 * checked with VERIFY_SCRIPT afterwards. The program also has a second mode, started by one of its
 * own tests, that opens a file with reduced rights and prints the outcome.
 */
#include "fixture.h"

#include "data/oplog.h"

#include "data/backup.h"
#include "data/convert.h"
#include "data/errors.h"
#include "data/settings.h"
#include "data/text.h"
#include "shell/frmmain.h"
#include "widgets/assettree.h"
#include "widgets/datagrid.h"
#include "widgets/datasource.h"
#include "widgets/gridprinter.h"
#include "widgets/guard.h"
#include "widgets/reportpage.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

// The tests do not build on each other's data: each that needs a database makes its own. The
// exception to watch is cipherSettingsArePinned(), which changes defaults held by the library for
// the whole process and has to put them back before the next test opens a file.
class TestData : public QObject {
    Q_OBJECT
private slots:
    void trimmedRemovesOnlyControlAndSpace();
    void moneyParsesAndFormatsExactly_data();
    void moneyParsesAndFormatsExactly();
    void moneyRejectsNonNumbers();
    void moneyProductRoundsToFourPlaces();
    void openRefusesMissingFileAndWrongKey();
    void quotedAndPercentTextRoundTrips();
    void appendEditDeleteAndRefresh();
    void fieldsReadNullAsEmptyOrZero();
    void locateIgnoresLetterCase();
    void blobsAreReadOnDemand();
    void bookmarksFindRowsAgain();
    void failingStatementCarriesEngineMessage();
    void boundEditorsFollowRowAndWriteOnlyOnPost();
    void failedPostKeepsTheRowUntilLeft();
    void failedSaveKeepsTheTypingOnScreen_data();
    void failedSaveKeepsTheTypingOnScreen();
    void storeErrorReachesTheGeneralErrorBox();
    void assetNumbersMatchWithoutLetterCase();
    void toDateTakesWholeDaysOnly();
    void foreignFilesAreRefusedAtOpen_data();
    void foreignFilesAreRefusedAtOpen();
    void readOnlyFileOrFolderIsRefusedAtOpen_data();
    void readOnlyFileOrFolderIsRefusedAtOpen();
    void cipherSettingsArePinned();
    void composedErrorsAreChineseAndNameTheirSubject();
    void engineAndDataTextsGetChineseExplanationFirst();
};

void TestData::trimmedRemovesOnlyControlAndSpace()
{
    // Tabs, line ends and the code 1 go from both ends, while the blank between a and b stays.
    QCOMPARE(trimmed(QStringLiteral("\t\n a b \r\x01")), QStringLiteral("a b"));
    // An ideographic space is not trimmed.
    QCOMPARE(trimmed(QStringLiteral("\u3000名称 ")), QStringLiteral("\u3000名称"));
    QCOMPARE(trimmed(QStringLiteral("   ")), QString());
}

void TestData::moneyParsesAndFormatsExactly_data()
{
    // Units are ten-thousandths, so "2.5" is 25000. Each row gives the text, its units, the
    // shortest form that shows them, and the form with two decimals.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("twoDecimals"); // as the history grids show it
    QTest::newRow("integer") << "12" << qint64(120000) << "12"
                             << "12.00";
    QTest::newRow("half") << "2.5" << qint64(25000) << "2.5"
                          << "2.50";
    // The two-decimal form is rounded, not cut: 12.3456 becomes 12.35.
    QTest::newRow("four decimals") << "12.3456" << qint64(123456) << "12.3456"
                                   << "12.35";
    // 0.00005 is half a unit and rounds up to 1 unit, shown as 0.0001. With two decimals that unit
    // disappears again.
    QTest::newRow("rounded fifth") << "0.00005" << qint64(1) << "0.0001"
                                   << "0.00";
    QTest::newRow("negative") << "-3.10" << qint64(-31000) << "-3.1"
                              << "-3.10";
    QTest::newRow("leading dot") << ".5" << qint64(5000) << "0.5"
                                 << "0.50";
    // -50 units is exactly half a cent and goes away from zero, to -0.01. Rounding halves upwards
    // would give 0.00 instead.
    QTest::newRow("half a cent, negative") << "-0.005" << qint64(-50) << "-0.005"
                                           << "-0.01";
    QTest::newRow("blanks") << " 7 " << qint64(70000) << "7"
                            << "7.00";
}

void TestData::moneyParsesAndFormatsExactly()
{
    QFETCH(QString, text);
    QFETCH(qint64, units);
    QFETCH(QString, shown);
    QFETCH(QString, twoDecimals);
    const Money m = Money::parse(text);
    QCOMPARE(m.units(), units);
    QCOMPARE(m.toString(), shown);
    QCOMPARE(m.toTwoDecimals(), twoDecimals);
}

void TestData::moneyRejectsNonNumbers()
{
    // Besides plain words, the list has an empty text, a second dot, full-width digits, and twenty
    // nines, which do not fit a 64-bit integer even before scaling to ten-thousandths.
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("1.2.3"),
                               QStringLiteral("１２"), QStringLiteral("99999999999999999999")}) {
        try {
            Money::parse(bad);
            QFAIL(qPrintable(QStringLiteral("accepted '%1'").arg(bad)));
        } catch (const ConvertError& e) {
            // The message has to quote the input as given; for the empty text that means two
            // quotes side by side.
            QVERIFY(e.message().contains(u'\'' + bad + u'\''));
        }
    }
    // Only codes 0 to 32 are trimmed: an ideographic space makes the text no number.
    QVERIFY_THROWS_EXCEPTION(ConvertError, Money::parse(QStringLiteral("2.5\u3000")));
    QVERIFY_THROWS_EXCEPTION(ConvertError, toInteger(QStringLiteral("3\u3000")));
    QCOMPARE(toInteger(QStringLiteral(" 3\t")), 3);
    // A fraction is refused, not cut down to 3.
    QVERIFY_THROWS_EXCEPTION(ConvertError, toInteger(QStringLiteral("3.5")));
    // The value would fit 64 bits but not 32, and toInteger() refuses it instead of returning a
    // wrapped number.
    QVERIFY_THROWS_EXCEPTION(ConvertError, toInteger(QStringLiteral("99999999999")));
}

void TestData::moneyProductRoundsToFourPlaces()
{
    QCOMPARE((Money::parse("3") * Money::parse("2.5")).toString(), QStringLiteral("7.5"));
    QCOMPARE((Money::parse("0.1") * Money::parse("0.2")).toString(), QStringLiteral("0.02"));
    // The exact product is 1.23462345, so the digits after the fourth decimal are dropped by
    // rounding down.
    QCOMPARE((Money::parse("1.2345") * Money::parse("1.0001")).toString(), QStringLiteral("1.2346"));
    // A fifth decimal of exactly 5 goes away from zero, on both sides.
    QCOMPARE((Money::parse("1.2345") * Money::parse("0.5")).toString(), QStringLiteral("0.6173"));
    // The exact product is -0.61725, which becomes -0.6173; rounding towards zero or upwards would
    // give -0.6172.
    QCOMPARE((Money::parse("-1.2345") * Money::parse("0.5")).toString(), QStringLiteral("-0.6173"));
    // Multiplying by a plain integer stays exact, where binary floating point would give slightly
    // more than 0.3.
    QCOMPARE((Money::parse("0.1") * 3).toString(), QStringLiteral("0.3"));
}

void TestData::openRefusesMissingFileAndWrongKey()
{
    if (testsOnServer())
        QSKIP("the encrypted file's own path and key");
    TestDatabase db;
    Connection conn;
    try {
        // The path is wrong but the key is right, so the error can only be about the file, and its
        // text must name it.
        conn.open(db.folder() + QStringLiteral("/missing.DLL"), defaultDatabasePassword());
        QFAIL("opened a missing file");
    } catch (const DbError& e) {
        QVERIFY(e.message().contains(QStringLiteral("missing.DLL")));
    }
    // The engine must not have created an empty file in its place.
    QVERIFY(!QFile::exists(db.folder() + QStringLiteral("/missing.DLL")));
    try {
        // With a wrong key the first page decrypts to noise, which is why the engine speaks of
        // something that is not a database and not of a password.
        conn.open(db.path(), QStringLiteral("wrong"));
        QFAIL("opened with a wrong key");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("not a database")), qPrintable(e.message()));
    }
    QVERIFY(!conn.isOpen());
    // The same Connection object has failed twice by now. It must have stayed closed and still be
    // able to open with the right key.
    conn.open(db.path(), defaultDatabasePassword());
    QVERIFY(conn.isOpen());
}

void TestData::quotedAndPercentTextRoundTrips()
{
    TestDatabase db;
    // Each value would break or change a statement if pasted into its text: the quotes would end
    // the string early, and the last one carries a command of its own. Bound as parameters they
    // are only data.
    const QStringList values = {QStringLiteral("O'Brien's \"PC\""), QStringLiteral("100% 纯'棉"),
                                QStringLiteral("a_b%'; drop table dictionary; --")};
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from dictionary"));
    for (const QString& v : values) {
        d.append();
        d.setValue(QStringLiteral("caption"), v);
        d.setValue(QStringLiteral("PID"), 0);
        d.post();
    }
    for (const QString& v : values) {
        Dataset q(&db.dm->conn);
        q.open(QStringLiteral("select * from dictionary where caption=?"), {v});
        QCOMPARE(q.recordCount(), 1);
        // The field is asked for as CAPTION although it was set as caption: column names match
        // without regard to case.
        QCOMPARE(q.text(QStringLiteral("CAPTION")), v);
    }
    // A percent sign in a bound value matches literally under '=', and LIKE wraps it as given.
    QCOMPARE(
        db.count(QStringLiteral("dictionary"), QStringLiteral("caption like ?"), {QStringLiteral("%纯'棉%")}),
        1);
    // All three values ended up as rows, and the table named in the third one is still there to be
    // counted.
    QCOMPARE(db.count(QStringLiteral("dictionary")), 3);
}

void TestData::appendEditDeleteAndRefresh()
{
    TestDatabase db;
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from isbuy order by id"));
    d.append();
    d.setValue(QStringLiteral("did"), QStringLiteral("PC-0000001"));
    d.setValue(QStringLiteral("buynumber"), 3);
    // The price goes in as a Money value and the sum below as text; both must come back as money
    // from their columns.
    d.setValue(QStringLiteral("buyprice"), QVariant::fromValue(Money::parse("12.5")));
    d.setValue(QStringLiteral("buymoney"), QStringLiteral("37.5"));
    d.setValue(QStringLiteral("buydate"), QDate(2026, 12, 1));
    d.post();
    // The appended row stays current and carries the number the database gave it.
    QCOMPARE(d.recordCount(), 1);
    QVERIFY(d.integer(QStringLiteral("ID")) > 0);
    QCOMPARE(d.money(QStringLiteral("buymoney")).toString(), QStringLiteral("37.5"));

    d.edit();
    // The row holds 3, so adding 5 must give the 8 that is checked below.
    d.setValue(QStringLiteral("buynumber"), d.integer(QStringLiteral("buynumber")) + 5);
    d.post();
    // A second dataset reads the table anew, so these checks see what was stored and not what d
    // remembers.
    Dataset check(&db.dm->conn);
    check.open(QStringLiteral("select * from isbuy"));
    QCOMPARE(check.integer(QStringLiteral("buynumber")), qint64(8));
    QCOMPARE(check.money(QStringLiteral("buyprice")), Money::parse("12.5"));
    QCOMPARE(check.date(QStringLiteral("buydate")), QDate(2026, 12, 1));
    // The date is kept as text with year, month and day in that order, which also makes it sort
    // correctly as text.
    QCOMPARE(check.text(QStringLiteral("buydate")), QStringLiteral("2026-12-01"));

    // Inserted past the dataset, which learns of the row only through refresh().
    db.exec(QStringLiteral("insert into isbuy (did) values ('X')"));
    d.refresh();
    QCOMPARE(d.recordCount(), 2);
    d.first();
    // Deletes the first row, the one d appended. The row that followed it becomes current, so the
    // text read below is 'X'.
    d.remove();
    QCOMPARE(db.count(QStringLiteral("isbuy")), 1);
    QCOMPARE(d.text(QStringLiteral("did")), QStringLiteral("X"));
}

void TestData::fieldsReadNullAsEmptyOrZero()
{
    TestDatabase db;
    // Only PID is given, which leaves the other columns read below as null.
    db.exec(QStringLiteral("insert into dictionary (PID) values (0)"));
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from dictionary"));
    QCOMPARE(d.text(QStringLiteral("listid")), QString());
    QCOMPARE(d.integer(QStringLiteral("lastid")), qint64(0));
    QVERIFY(d.money(QStringLiteral("buyprice")).isZero());
    QVERIFY(!d.date(QStringLiteral("buydate")).isValid());
    QVERIFY(d.blob(QStringLiteral("pic")).isEmpty());
    // A null field reads as empty, but a column that does not exist is an error, so a misspelt
    // name cannot pass for an empty value.
    QVERIFY_THROWS_EXCEPTION(DbError, d.text(QStringLiteral("nosuchcolumn")));
}

void TestData::locateIgnoresLetterCase()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into system (user, allow) values ('Alice','read'), ('BOB','admin')"));
    Dataset d(&db.dm->conn);
    d.openTable(QStringLiteral("system"));
    // The stored name is 'BOB'. A hit also makes that row current, which the read of allow below
    // depends on.
    QVERIFY(d.locate(QStringLiteral("user"), QStringLiteral("bob")));
    QCOMPARE(d.text(QStringLiteral("allow")), QStringLiteral("admin"));
    QVERIFY(!d.locate(QStringLiteral("user"), QStringLiteral("carol")));
}

void TestData::blobsAreReadOnDemand()
{
    TestDatabase db;
    const QByteArray bytes(300000, 'x');
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from dictionary"));
    d.append();
    d.setValue(QStringLiteral("pic"), bytes);
    d.post();
    // The row set keeps no bytes; a read goes to the file.
    QVERIFY(d.valueAt(0, d.columnIndex(QStringLiteral("pic"))).isNull());
    QCOMPARE(d.blob(QStringLiteral("pic")), bytes);
    d.edit();
    // Writing an empty array clears the picture, and the next read must not return the old bytes.
    d.setValue(QStringLiteral("pic"), QByteArray());
    d.post();
    QVERIFY(d.blob(QStringLiteral("pic")).isEmpty());
}

void TestData::bookmarksFindRowsAgain()
{
    TestDatabase db;
    // The captions equal the positions counted from zero, so a caption tells which row is current.
    for (int i = 0; i < 5; ++i)
        db.exec(QStringLiteral("insert into dictionary (caption) values (?)"), {QString::number(i)});
    Dataset d(&db.dm->conn);
    // Capital letters and the trailing blank are part of the case: neither may keep a bookmark
    // from being found again.
    d.open(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    // Positions count from zero: 3 is the fourth row, with the caption "3".
    d.setRecNo(3);
    const qint64 mark = d.bookmark();
    d.first();
    QVERIFY(d.gotoBookmark(mark));
    QCOMPARE(d.text(QStringLiteral("caption")), QStringLiteral("3"));
    d.first();
    int seen = 0;
    while (!d.eof()) {
        ++seen;
        d.next();
    }
    QCOMPARE(seen, 5);
    // Running past the end leaves the last row current, so its fields can still be read after the
    // loop.
    QCOMPARE(d.text(QStringLiteral("caption")), QStringLiteral("4"));
}

void TestData::failingStatementCarriesEngineMessage()
{
    TestDatabase db;
    Dataset d(&db.dm->conn);
    try {
        d.open(QStringLiteral("select * from nosuchtable"));
        QFAIL("no error");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("nosuchtable")), qPrintable(e.message()));
    }
    // A failed open must not leave the dataset looking open, with no rows behind it.
    QVERIFY(!d.isOpen());
}

namespace {
// Types text as the operator would, one key event per character (keyClicks takes ASCII only).
void type(QWidget* editor, const QString& text)
{
    // The events carry the text but key code 0, since these characters have no key of their own.
    // They go straight to the editor, so it needs no focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
}
} // namespace

void TestData::boundEditorsFollowRowAndWriteOnlyOnPost()
{
    TestDatabase db;
    db.exec(QStringLiteral(
        "insert into dictionary (caption, buydate) values ('一', '2026-03-04'), ('二', null)"));
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from dictionary order by ID"));
    // The dataset already stands on a row here, so binding a box has to show that row's value at
    // once, without a move first.
    DataSource source(&d);
    QLineEdit caption;
    QDateEdit date;
    source.bind(&caption, QStringLiteral("caption"));
    source.bind(&date, QStringLiteral("buydate"));
    QCOMPARE(caption.text(), QStringLiteral("一"));
    QCOMPARE(date.date(), QDate(2026, 3, 4));
    // An empty date shows blank.
    d.next();
    QCOMPARE(caption.text(), QStringLiteral("二"));
    // A QDateEdit has no empty state. It can only show a special text at its minimum date, and
    // here that text is one blank.
    QCOMPARE(date.text(), QStringLiteral(" "));

    // Typing alone writes nothing; moving away shows the row again.
    type(&caption, QStringLiteral("改"));
    d.first();
    QCOMPARE(caption.text(), QStringLiteral("一"));
    QCOMPARE(db.scalar(QStringLiteral("select caption from dictionary where caption like '%改%'")),
             QVariant());

    // Typed input goes into the row when a handler posts it; a value the handler sets wins.
    caption.setFocus();
    caption.selectAll();
    type(&caption, QStringLiteral("新名"));
    // The typing happened before edit(), so starting the edit must not reload the box from the row
    // and lose it.
    d.edit();
    d.post();
    QCOMPARE(db.scalar(QStringLiteral("select caption from dictionary where ID=1")).toString(),
             QStringLiteral("新名"));
    type(&caption, QStringLiteral("x"));
    d.edit();
    // The box still holds the typed text when the handler sets the field. The value set by the
    // handler has to be the one stored, and the box must not write over it during post().
    d.setValue(QStringLiteral("caption"), QStringLiteral("定"));
    d.post();
    QCOMPARE(db.scalar(QStringLiteral("select caption from dictionary where ID=1")).toString(),
             QStringLiteral("定"));
    // The blank date of the second row stays empty when that row is posted.
    d.next();
    d.edit();
    d.setValue(QStringLiteral("caption"), QStringLiteral("二"));
    // The minimum date stands for "no date". Posting it must store null and not that date, or each
    // save of a row without a date would invent one.
    date.setDate(date.minimumDate());
    d.post();
    QVERIFY(db.scalar(QStringLiteral("select buydate from dictionary where ID=2")).isNull());
}

void TestData::failedPostKeepsTheRowUntilLeft()
{
    TestDatabase db;
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from purvey"));
    d.append();
    d.setValue(QStringLiteral("name"), QStringLiteral("张三")); // inc and type are required
    QVERIFY_THROWS_EXCEPTION(DbError, d.post());
    // The row stays as it was written, and posting it again once the cause is gone stores it.
    QCOMPARE(d.state(), Dataset::Insert);
    QCOMPARE(d.text(QStringLiteral("name")), QStringLiteral("张三"));
    // The new row is in the insert state but not yet among the counted rows; it joins them once
    // the database has accepted it.
    QCOMPARE(d.recordCount(), 0);
    d.setValue(QStringLiteral("inc"), QStringLiteral("某公司"));
    d.setValue(QStringLiteral("type"), QStringLiteral("电脑"));
    d.post();
    QCOMPARE(db.count(QStringLiteral("purvey"), QStringLiteral("inc='某公司' and name='张三'")), 1);

    // A move gives a failed row up: not retried, even when it would now succeed.
    const auto failOnce = [&](const std::function<void()>& move) {
        // Makes a post fail by clearing the required inc, then fills inc in again so that a retry
        // would succeed, and only then moves. If the name is still 张三 in the dataset and in the
        // table, the move dropped the row and did not try it again.
        d.edit();
        d.setValue(QStringLiteral("name"), QStringLiteral("李四"));
        d.setValue(QStringLiteral("inc"), QVariant());
        QVERIFY_THROWS_EXCEPTION(DbError, d.post());
        QCOMPARE(d.state(), Dataset::Edit);
        d.setValue(QStringLiteral("inc"), QStringLiteral("另一公司"));
        move();
        QCOMPARE(d.state(), Dataset::Browse);
        QCOMPARE(d.text(QStringLiteral("name")), QStringLiteral("张三"));
        QCOMPARE(db.count(QStringLiteral("purvey"), QStringLiteral("name='张三'")), 1);
    };
    failOnce([&] { d.first(); });
    // The table has one row, so none of these calls leads to a different record. They count as
    // moves all the same and must give up the failed edit.
    failOnce([&] { d.refresh(); });
    failOnce([&] { d.setRecNo(0); });
    // Starting a new row gives up the failed one too. cancel() then drops the new row, which
    // brings the dataset back to browsing the stored 张三.
    failOnce([&] {
        d.append();
        d.cancel();
    });
    QCOMPARE(db.count(QStringLiteral("purvey")), 1);

    // A handler that reads, adds and posts starts again from the stored value when pressed again.
    Dataset counter(&db.dm->conn);
    counter.open(QStringLiteral("select * from endid"));
    Connection other;
    db.holdWriteLock(other);
    // Reads the number, adds one and posts, as a handler does. Pressed twice with the first post
    // failing, it must reach 1: starting from the failed row's value instead of the stored 0 would
    // give 2.
    const auto advance = [&counter] {
        counter.edit();
        counter.setValue(QStringLiteral("borrownum"), counter.integer(QStringLiteral("borrownum")) + 1);
        counter.post();
    };
    QVERIFY_THROWS_EXCEPTION(DbError, advance());
    // Ends the transaction that held the write lock, so the second call can store its row.
    other.exec(QStringLiteral("ROLLBACK"));
    advance();
    QCOMPARE(db.scalar(QStringLiteral("select borrownum from endid")).toInt(), 1);
}

namespace {
// Looks a widget up by its object name inside the main window, so a Tfrmmain has to exist when it
// is called. A name that is not found ends the program at once, since going on would mean using a
// null pointer.
QWidget* control(const char* name)
{
    QWidget* w = mainWindow()->findChild<QWidget*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Returns null when the named control exists but is not a line edit.
QLineEdit* box(const char* name)
{
    return qobject_cast<QLineEdit*>(control(name));
}

// Selects a tree node as a mouse click does; a double click opens its entry page.
void clickNode(const QString& caption, bool twice = false)
{
    clickAssetNode(caption, twice);
}

// A class, the subclass 笔记本 (prefix PC) and two assets under it.
void seedAssets(TestDatabase& db)
{
    // The numbers are given explicitly because rows refer to each other by them: 2 hangs under 1,
    // and 3 and 4 under 2. Tests also ask for ID=3 directly.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, type, sn) values "
        "(3, 2, 'ThinkPad', 'PC-0000001', 0, 'S-1'), (4, 2, 'MacBook', 'PC-0000002', 0, 'S-2')"));
}
} // namespace

void TestData::failedSaveKeepsTheTypingOnScreen_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("retry");
    // Two causes of failure, each followed by both things an operator can do next: press save
    // again or leave the asset.
    QTest::newRow("locked, pressed again") << "locked" << true;
    QTest::newRow("locked, left") << "locked" << false;
    QTest::newRow("refused, pressed again") << "refused" << true;
    QTest::newRow("refused, left") << "refused" << false;
}

void TestData::failedSaveKeepsTheTypingOnScreen()
{
    QFETCH(QString, cause);
    QFETCH(bool, retry);
    TestDatabase db;
    seedAssets(db);
    Tfrmmain main;
    main.show();
    // The double click opens the entry page on asset 3. The assets were seeded before the window
    // was made, so its tree has the node to click.
    clickNode(QStringLiteral("ThinkPad"), true);
    QCOMPARE(box("modCaption")->text(), QStringLiteral("ThinkPad"));

    // Another program holds the write lock, or the database refuses the row.
    Connection other;
    // Each branch below stores how to lift its own cause, so the steps after the failure are the
    // same for both.
    std::function<void()> removeCause;
    QString engineText;
    if (cause == u"locked") {
        if (testsOnServer())
            QSKIP("another program holding the encrypted file's write lock, and the file's text for it");
        // The save gives up sooner than the program's wait for a passing backup.
        db.holdWriteLock(other);
        removeCause = [&] { other.exec(QStringLiteral("ROLLBACK")); };
        // The engine's own words are known, so a Chinese explanation goes in front of them and
        // they follow in brackets. The refusal text in the other branch has no such explanation
        // and is shown as it is.
        engineText = QStringLiteral("数据库正被其他程序使用，请稍后再试。（database is locked）");
    } else {
        db.refuse(QStringLiteral("update"), QStringLiteral("dictionary"), QStringLiteral("不许修改"));
        removeCause = [&] { db.refuseNoMore(QStringLiteral("dictionary")); };
        engineText = QStringLiteral("不许修改");
    }
    MessageScript script;
    // Announced before the click, because the box comes up while the click is still being handled.
    script.expect(engineText, QStringLiteral("Brimvale"), Messages::Critical);
    box("modCaption")->setFocus();
    box("modCaption")->selectAll();
    QTest::keyClicks(box("modCaption"), QStringLiteral("ThinkPad X1"));
    box("modSn")->selectAll();
    QTest::keyClicks(box("modSn"), QStringLiteral("S-9"));
    qobject_cast<QPushButton*>(control("btnModOk"))->click();
    VERIFY_SCRIPT(script);
    // The typing is still on screen and in the row being edited; nothing was written.
    QCOMPARE(box("modCaption")->text(), QStringLiteral("ThinkPad X1"));
    QCOMPARE(box("modSn")->text(), QStringLiteral("S-9"));
    QVERIFY(main.PageControl1->isTabVisible(Tfrmmain::AssetPage));
    // The dataset has to stay in the edit state: that is what lets a second press of the same
    // button post this row again.
    QCOMPARE(db.dm->ADOQuery->state(), Dataset::Edit);
    QCOMPARE(db.dm->ADOQuery->text(QStringLiteral("caption")), QStringLiteral("ThinkPad X1"));
    // Both columns are checked in one condition, so a save that got only one of the two values
    // through would also be noticed.
    QCOMPARE(
        db.count(QStringLiteral("dictionary"), QStringLiteral("ID=3 and caption='ThinkPad' and sn='S-1'")),
        1);

    // The cause is lifted in both branches. In the branch that leaves, a post would therefore
    // succeed, and finding the old values proves that none was tried.
    removeCause();
    if (retry) {
        qobject_cast<QPushButton*>(control("btnModOk"))->click();
        QCOMPARE(db.count(QStringLiteral("dictionary"),
                          QStringLiteral("ID=3 and caption='ThinkPad X1' and sn='S-9'")),
                 1);
        // A save that works also closes the entry page, unlike the failed one above, which left it
        // open.
        QVERIFY(!main.entryPagesVisible());
    } else {
        // Going to another asset drops the typing, as 取消 does; it is never posted on the way.
        clickNode(QStringLiteral("MacBook"), true);
        QCOMPARE(box("modCaption")->text(), QStringLiteral("MacBook"));
        // Coming back to the first asset must load the stored values again, not the typing that
        // was given up.
        clickNode(QStringLiteral("ThinkPad"), true);
        QCOMPARE(box("modCaption")->text(), QStringLiteral("ThinkPad"));
        QCOMPARE(box("modSn")->text(), QStringLiteral("S-1"));
        QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("caption='ThinkPad' and sn='S-1'")),
                 1);
        QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("caption like 'ThinkPad X1'")), 0);
    }
    VERIFY_SCRIPT(script);
}

void TestData::storeErrorReachesTheGeneralErrorBox()
{
    TestDatabase db;
    db.exec(
        QStringLiteral("insert into dictionary (ID, caption, buynumber) values (1, '一', 1), (2, '二', 2)"));
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from dictionary order by ID"));
    DataSource source(&d);
    QLineEdit caption;
    QLineEdit number;
    source.bind(&caption, QStringLiteral("caption"));
    source.bind(&number, QStringLiteral("buynumber"));
    QPushButton save;
    // The handler is connected through onEvent(), so the exception thrown inside it ends as a
    // message box and does not travel on through Qt's event code.
    onEvent(&save, &QPushButton::clicked, &save, [&d] {
        const Operation operation(QStringLiteral("资产修改"));
        d.edit();
        d.post();
    });

    // The caption is valid and the number is not. The post has to fail as a whole: the row in the
    // table keeps both old values, although the caption alone could have been stored.
    caption.selectAll();
    QTest::keyClicks(&caption, QStringLiteral("abc"));
    number.selectAll();
    QTest::keyClicks(&number, QStringLiteral("3a"));
    MessageScript script;
    script.expect(QStringLiteral("'3a' 不是有效的整数"), QStringLiteral("Brimvale"), Messages::Critical);
    save.click();
    VERIFY_SCRIPT(script);
    QCOMPARE(number.text(), QStringLiteral("3a"));
    QCOMPARE(d.state(), Dataset::Edit);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("caption='一' and buynumber=1")), 1);

    // Corrected, the same press stores both boxes. The boxes are read by a direct call, so even with
    // the dataset's signals blocked their input reaches the row.
    number.selectAll();
    QTest::keyClicks(&number, QStringLiteral("7"));
    {
        // With signals blocked, a design that collected the boxes' input through a signal of the
        // dataset would store the old values here without an error.
        const QSignalBlocker blocked(&d);
        save.click();
    }
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("ID=1 and caption='abc' and buynumber=7")),
             1);

    // A failed store is given up by a move like any failed post.
    number.selectAll();
    QTest::keyClicks(&number, QStringLiteral("b"));
    script.expect(QStringLiteral("'b' 不是有效的整数"));
    save.click();
    VERIFY_SCRIPT(script);
    // Moving to the second row shows its 2, and going back shows the stored 7, so the rejected 'b'
    // is neither kept nor tried again.
    d.next();
    QCOMPARE(number.text(), QStringLiteral("2"));
    d.first();
    QCOMPARE(number.text(), QStringLiteral("7"));
}

void TestData::assetNumbersMatchWithoutLetterCase()
{
    TestDatabase db;
    seedAssets(db);
    // Written in another case than the asset's number.
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                           "values (7, 'pc-0000002', '张三', 1, 1)"));
    // A table name cannot be bound as a parameter, so it is put into the text of the statement;
    // the names come from this fixed list.
    for (const char* table : {"isbuy", "ismaintain", "isbad"})
        db.exec(QStringLiteral("insert into %1 (DID, buynumber) values ('pc-0000002', 1)")
                    .arg(QLatin1String(table)));
    for (const char* table : {"isbuy", "ismaintain", "isbad"}) {
        // The rows were written with 'pc-0000002' and are asked for in capitals. The comparison
        // with a bound value and the join below must both ignore case.
        QCOMPARE(db.count(QLatin1String(table), QStringLiteral("DID=?"), {QStringLiteral("PC-0000002")}), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from %1 h join dictionary d on h.DID=d.listid")
                               .arg(QLatin1String(table)))
                     .toInt(),
                 1);
    }
    QCOMPARE(db.count(QStringLiteral("isborrow"), QStringLiteral("aid=? and borrowstatus=1"),
                      {QStringLiteral("PC-0000002")}),
             1);

    // The tree shows the loan under its asset, built at once or added one asset at a time ...
    Tfrmmain main;
    // Calls the handler directly, which fills the tree without the window being put on screen.
    main.FormShow();
    // The latest node of the asset's.
    const auto loanNodes = [&main] {
        // Returns -1 when the asset has no node, so that a missing node is not taken for an asset
        // without loans.
        const QModelIndexList assets = treeNodes(main.TreeView1, QStringLiteral("MacBook"));
        return assets.isEmpty() ? -1 : childCount(assets.last());
    };
    QCOMPARE(loanNodes(), 1);
    // The label is made up of the loan's number 7, the borrower, and the one piece that is out.
    QCOMPARE(treeNodes(main.TreeView1, QStringLiteral("7)张三[借:1]")).size(), 1);
    // addCurrent() works on the row the query stands on, so the asset has to be located first.
    db.dm->ADOQuery->locate(QStringLiteral("caption"), QStringLiteral("MacBook"));
    main.assetTree()->addCurrent(false);
    // The node from the first build is still there beside the added one. That is why loanNodes()
    // looks at the last of them.
    QCOMPARE(treeNodes(main.TreeView1, QStringLiteral("MacBook")).size(), 2);
    QCOMPARE(loanNodes(), 1);

    // ... and the asset cannot be deleted while the loan is out.
    main.assetTree()->build();
    main.TreeView1->setCurrentIndex(treeNode(main.TreeView1, QStringLiteral("MacBook")));
    MessageScript script;
    // The confirmation is answered with yes, so it must be the check for open loans that stops the
    // deletion and not the operator.
    script.expectConfirm(
        QStringLiteral(
            "             确定删除   '\r\nMacBook'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
        Messages::AnswerYes);
    script.expect(QStringLiteral("有相关资产借出事宜，不能删除！"));
    main.delselect();
    VERIFY_SCRIPT(script);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("caption='MacBook'")), 1);
}

void TestData::toDateTakesWholeDaysOnly()
{
    // Blanks and tabs around the date are dropped before it is read.
    QCOMPARE(toDate(QStringLiteral(" 2006-01-31\t")), QDate(2006, 1, 31));
    // Refused are text or a time after the date, a day the month does not have, full-width digits
    // and an empty text. Cutting the input down to the part that fits would accept the first two.
    for (const QString& bad : {QStringLiteral("2006-01-01xyz"), QStringLiteral("2006-01-01 12:00"),
                               QStringLiteral("2006-02-30"), QStringLiteral("２００６-01-01"), QString()}) {
        try {
            toDate(bad);
            QFAIL(qPrintable(QStringLiteral("accepted '%1'").arg(bad)));
        } catch (const ConvertError& e) {
            QCOMPARE(e.message(), QStringLiteral("'%1' 不是有效的日期").arg(bad));
        }
    }
}

namespace {
// An empty result means that the file opened. A connection that reports an error and is still open
// gets a text of its own, which matches no expected message, so that state cannot pass unnoticed.
QString openError(const QString& path, const QString& key = defaultDatabasePassword())
{
    Connection conn;
    try {
        conn.open(path, key);
    } catch (const DbError& e) {
        return conn.isOpen() ? QStringLiteral("open after error") : e.message();
    }
    return QString();
}

QString schemaSql()
{
    // Read from the source folder, so the test uses the same table definitions as the program's
    // source.
    QFile schema(QStringLiteral(BRIMVALE_TESTS_DIR "/../src/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema");
    return QString::fromUtf8(schema.readAll());
}

// Runs a script on a raw engine connection; with a key, under the cipher settings spelled out here, which
// are those of every Brimvale file written so far. Returns the engine's result code.
int rawExec(const QString& path, const char* key, const QString& sql, bool pinned = true)
{
    // Goes past Connection so that a file can be written or read independently of the code under
    // test. The key comes first, then the cipher settings, then the script: the settings must be
    // in place before the first page is read. With pinned false the library's current defaults
    // apply instead. Each step runs only if the previous one succeeded, so the first failure is
    // the code returned.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK && key)
        rc = sqlite3_key(db, key, int(qstrlen(key)));
    if (rc == SQLITE_OK && key && pinned)
        rc = sqlite3_exec(
            db,
            "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000; PRAGMA cipher_use_hmac = ON;"
            "PRAGMA cipher_hmac_algorithm = HMAC_SHA1; PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
            nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    // Closed on the failure path too, because SQLite usually hands out a handle even when opening
    // fails.
    sqlite3_close(db);
    return rc;
}

// The library's defaults for new connections, as an upgrade of it might change them.
void setCipherDefaults(int pageSize, int kdfIter, bool hmac)
{
    // The database in memory is only there to carry the statements: the cipher_default settings
    // belong to the library and outlive this connection.
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    const QByteArray sql =
        QStringLiteral("PRAGMA cipher_default_page_size = %1; PRAGMA cipher_default_kdf_iter = %2; "
                       "PRAGMA cipher_default_use_hmac = %3")
            .arg(pageSize)
            .arg(kdfIter)
            .arg(hmac ? "ON" : "OFF")
            .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
} // namespace

void TestData::foreignFilesAreRefusedAtOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // SQLite takes a file of length zero for a new database without tables, whatever the key, so
    // it is the table check that refuses it.
    QTest::newRow("empty file") << "empty"
                                << "缺少表 dictionary";
    QTest::newRow("plain SQLite file") << "plain"
                                       << "文件没有加密";
    // This file decrypts and has a dictionary table, so the check gets past that and names the
    // next table it misses.
    QTest::newRow("our key, other tables") << "foreign"
                                           << "缺少表 isbuy";
}

void TestData::foreignFilesAreRefusedAtOpen()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    const QByteArray key = defaultDatabasePassword().toUtf8();
    if (kind == u"empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == u"plain") {
        QCOMPARE(rawExec(path, nullptr, QStringLiteral("create table system (user text)")), SQLITE_OK);
    } else {
        QCOMPARE(rawExec(path, key.constData(),
                         QStringLiteral("create table dictionary (x); create table notes (y)")),
                 SQLITE_OK);
    }
    // The size is noted before the attempt, so that a refused file which was nevertheless written
    // to and grew, the empty one above all, is noticed.
    const qint64 size = QFileInfo(path).size();
    // Told at open, in the general error box's text, and the file is left as it was.
    Tdm data;
    MessageScript script;
    script.expect(QStringLiteral("'%1' 不是 Brimvale 的数据库文件（%2）").arg(path, reason),
                  QStringLiteral("Brimvale"), Messages::Critical);
    // runGuarded() turns the exception into the message box that the script expects; without it
    // the exception would end the test.
    runGuarded([&] { data.open(path, defaultDatabasePassword()); });
    VERIFY_SCRIPT(script);
    QVERIFY(!data.conn.isOpen());
    QCOMPARE(QFileInfo(path).size(), size);
}

void TestData::readOnlyFileOrFolderIsRefusedAtOpen_data()
{
    // The folder's mode matters as much as the file's, because SQLite creates its journal next to
    // the database when it writes.
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    // %1: the file, %2: its folder; after "|", how the file fares when it is only checked (a backup).
    QTest::addColumn<QString>("outcome");
    QTest::newRow("read-only file")
        << 0444 << 0777
        << QStringLiteral(
               "数据库文件 '%1' 只能以只读方式打开，修改将无法保存：请检查文件的写入权限 | checked");
    QTest::newRow("read-only folder")
        << 0666 << 0555
        << QStringLiteral("数据库文件夹 '%2' 不能写入，修改将无法保存：请检查文件夹的写入权限 | checked");
    // With both at fault, the message about the file is the one given.
    QTest::newRow("both read-only")
        << 0444 << 0555
        << QStringLiteral(
               "数据库文件 '%1' 只能以只读方式打开，修改将无法保存：请检查文件的写入权限 | checked");
    QTest::newRow("both writable") << 0666 << 0777 << QStringLiteral("open, saved | checked");
}

void TestData::readOnlyFileOrFolderIsRefusedAtOpen()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, outcome);
    // Permissions do not hold for root: the open then runs in a child that gives up its rights.
    QTemporaryDir dir(QStringLiteral("/tmp/brimvale-ro-XXXXXX"));
    const QString folder = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("quenmoor.DLL"));
    QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
    // QTemporaryDir makes a folder that only its owner may enter. The child may run as another
    // user, so the way to the data folder has to be opened first.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    // Done last: once the folder is read-only, a test not run by root could no longer copy the
    // file into it.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    QProcess child;
    // Starts this same program again; main() sees --open and answers with one line on its standard
    // output in place of running the tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), path});
    QVERIFY(child.waitForFinished(20000));
    // The whole output is compared, so a child that could not give up its rights, and printed
    // nothing, fails here as well.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
             QString(outcome).replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

void TestData::cipherSettingsArePinned()
{
    // A destructor does this because a failed check returns from the test early. Without it, the
    // tests that follow would run under the changed defaults.
    struct Restore {
        ~Restore() { setCipherDefaults(1024, 64000, true); }
    } restore;
    setCipherDefaults(4096, 4000, false);
    QTemporaryDir dir;
    const QByteArray key = defaultDatabasePassword().toUtf8();
    // The changed defaults are real: a file written under them does not read with our settings.
    const QString drifted = dir.filePath(QStringLiteral("drifted"));
    // The last argument leaves the pinned settings out, so this file follows the changed defaults.
    // The next read uses the pinned ones and must fail, which shows that the change took effect.
    QCOMPARE(rawExec(drifted, key.constData(), QStringLiteral("create table t (x)"), false), SQLITE_OK);
    QVERIFY(rawExec(drifted, key.constData(), QStringLiteral("select count(*) from sqlite_master")) !=
            SQLITE_OK);

    // A file written with the pinned settings, and the build's template, still open ...
    const QString written = dir.filePath(QStringLiteral("written.DLL"));
    QCOMPARE(rawExec(written, key.constData(), schemaSql()), SQLITE_OK);
    // Connection has to set the cipher values itself for this to work, as the defaults now in
    // force would not read the file.
    QCOMPARE(openError(written), QString());
    const QString copy = dir.filePath(QStringLiteral("template.DLL"));
    QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), copy));
    QCOMPARE(openError(copy), QString());
    // ... and a new file is written with them.
    const QString created = dir.filePath(QStringLiteral("created.DLL"));
    createDatabase(created, defaultDatabasePassword(), schemaSql());
    // Read back through rawExec() with the settings spelled out there. Opening it through
    // Connection would only show that writer and reader agree with each other.
    QCOMPARE(rawExec(created, key.constData(), QStringLiteral("select count(*) from dictionary")), SQLITE_OK);
}

void TestData::composedErrorsAreChineseAndNameTheirSubject()
{
    TestDatabase db;
    Dataset rows(&db.dm->conn);
    rows.open(QStringLiteral("select * from isbuy"));
    DataGrid grid;
    grid.setDataset(&rows);
    // The folder "missing" is never created, so both PDF writers below fail for the same reason
    // and must give the same text.
    const QString pdf = db.folder() + QStringLiteral("/missing/list.pdf");
    // Each entry pairs an action with its complete message. The largest 64-bit integer overflows
    // when Money scales it by ten thousand, hence the text about the range.
    const struct {
        std::function<void()> action;
        QString message;
    } cases[] = {
        {[] { toInteger(QStringLiteral("3a")); }, QStringLiteral("'3a' 不是有效的整数")},
        {[] { Money::parse(QStringLiteral("1,5")); }, QStringLiteral("'1,5' 不是有效的数值")},
        {[] { Money::fromInt(std::numeric_limits<qint64>::max()); }, QStringLiteral("金额超出范围（换算）")},
        {[] { toDate(QStringLiteral("2006-13-01")); }, QStringLiteral("'2006-13-01' 不是有效的日期")},
        {[&] { renderGridPdfFile(&grid, GridPageSetup(), pdf); },
         QStringLiteral("无法写入PDF文件：%1（目录不存在）").arg(pdf)},
        {[&] { renderReportPdf(ReportPage(), ReportValues(), pdf); },
         QStringLiteral("无法写入PDF文件：%1（目录不存在）").arg(pdf)},
    };
    for (const auto& c : cases) {
        try {
            // Catching AppError below covers conversion and printing errors alike.
            c.action();
            QFAIL(qPrintable(QStringLiteral("no error, expected: ") + c.message));
        } catch (const AppError& e) {
            QCOMPARE(e.message(), c.message);
        }
    }
}

// The engine's and the data layer's own English texts, as real failures produce them.
void TestData::engineAndDataTextsGetChineseExplanationFirst()
{
    TestDatabase db;
    // A damaged page past the first, the employee table's: the file opens, a read of the table fails. (A
    // file's own fault: on the server the other cases run alone.)
    const QString damaged = db.folder() + QStringLiteral("/damaged.DLL");
    if (!testsOnServer()) {
        QVERIFY(QFile::copy(db.path(), damaged));
        // The table's root page tells where in the file its rows begin, so the damage can be aimed
        // at this table.
        const qint64 page =
            db.scalar(QStringLiteral("select rootpage from sqlite_master where name='employee'"))
                .toLongLong();
        const qint64 pageSize = db.scalar(QStringLiteral("pragma page_size")).toLongLong();
        // Page 1 holds the file's header and the list of tables. Damage there would already stop
        // the open, and the later read would not be reached.
        QVERIFY(page > 1);
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() >= page * pageSize);
        // Pages are numbered from 1, so page 5 with pages of 1024 bytes starts at 4 * 1024 = 4096
        // and the writing at 4196. The 600 bytes then end at 700 within the page and leave its
        // neighbours alone.
        file.seek((page - 1) * pageSize + 100);
        file.write(QByteArray(600, '\x5a'));
    }
    // The condition is never true, so the dataset is open but has no row to remove.
    Dataset none(&db.dm->conn);
    none.open(QStringLiteral("select * from purvey where 1=0"));
    struct Case {
        const char* name;
        std::function<void()> action;
        QString message;
    };
    // In the second entry the inner DbError has already added the explanation. The outer one finds
    // the engine's words again inside the brackets and must not explain them a second time.
    QVector<Case> cases = {
        {"no current row", [&] { none.remove(); },
         QStringLiteral(
             "没有当前记录。（Either BOF or EOF is True, or the current record has been deleted）")},
        // An error passed on inside another is explained once.
        {"passed on",
         [] { throw DbError(DbError(QStringLiteral("读取失败：database is locked")).message()); },
         QStringLiteral("读取失败：数据库正被其他程序使用，请稍后再试。（database is locked）")},
    };
    if (!testsOnServer())
        cases.append(
            {"damaged file",
             [&] {
                 Connection conn;
                 conn.open(damaged, defaultDatabasePassword());
                 conn.exec(QStringLiteral(
                     "select count(*) from dictionary; select * from purvey; pragma integrity_check"));
                 conn.exec(QStringLiteral("select * from employee"));
             },
             QStringLiteral("数据库文件已损坏。（database disk image is malformed）")});
    for (const auto& c : cases) {
        try {
            c.action();
            QFAIL(c.name);
        } catch (const DbError& e) {
            // Only part of the message is compared, as other text may stand around the
            // explanation. On failure the case's name is printed with what came instead.
            QVERIFY2(e.message().contains(c.message),
                     qPrintable(QStringLiteral("%1: %2").arg(c.name, e.message())));
        }
    }
}

int main(int argc, char** argv)
{
    // Comes before the choice of mode, so the child runs in the same prepared environment as the
    // tests, and before QApplication is made.
    prepareTestEnvironment();
    // Child mode: open a database file without the rights of root and tell how it went.
    if (argc == 3 && qstrcmp(argv[1], "--open") == 0) {
        // The group is changed first, because after setuid() the process no longer has the right
        // to change it. If either call fails, the child ends without output and the comparison in
        // the parent fails. Started by an ordinary user, it keeps its rights as they are.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 2;
        const QString path = QString::fromLocal8Bit(argv[2]);
        QString error = openError(path);
        if (error.isEmpty()) {
            // An open file takes a save too.
            try {
                // Opening alone does not prove that the file can be written, so a row is stored
                // through a new connection. A failure here gets a text of its own, apart from a
                // refused open.
                Connection conn;
                conn.open(path, defaultDatabasePassword());
                conn.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
                error = QStringLiteral("open, saved");
            } catch (const DbError& e) {
                error = QStringLiteral("open, not saved: ") + e.message();
            }
        }
        // Checked only to be read, as a backup is before a restore, it is fine however it may be written.
        try {
            // Runs whatever the open gave, and its result is appended after the bar. A file that
            // may only be read is refused for work but has to pass here.
            verifyDatabaseFile(path, defaultDatabasePassword());
            error += QStringLiteral(" | checked");
        } catch (const AppError& e) {
            error += QStringLiteral(" | not checked: ") + e.message();
        }
        // Written as UTF-8, which is how the parent decodes it. No line end is added, since the
        // parent compares the output exactly.
        std::fputs(error.toUtf8().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    return execTests<TestData>(argc, argv);
}
#include "test_data.moc"
