/*
 * Drives the purchase, repair and scrap dialogs through their own widgets and checks what reaches
 * the history tables, the asset's row and the cursor the main screens share. Tests build a
 * Catalogue, create a dialog from the data row's key, set up the answers to the message boxes, and
 * then run the dialog with an action executed inside its modal loop. Answers have to be in place
 * before the dialog runs, because the messages appear while the run call is still blocking. Widget
 * values are mostly copied inside the action and compared after the loop has ended, since a failed
 * check in a lambda leaves only that lambda.
 */
#include "fixture.h"

#include "data/settings.h"
#include "movements/buynew.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <memory>

namespace {
// Refusal shared by all three dialogs for a missing quantity or price; a purchase also gives it
// for zero.
const QString NeedBoth = QStringLiteral("要有数量与单价！");
const QString Title = QStringLiteral("信息提示");

// A class, a subclass and two assets; the first has one earlier row in each history table.
// The first asset's number carries blanks, which the history rows and the query drop.
struct Catalogue {
    // Tests declare the Catalogue before their dialog, so the dialog is destroyed while the
    // database still exists.
    TestDatabase db;
    Catalogue()
    {
        // PID holds the parent's ID: class 1 is at the root, subclass 2 lies under it, and assets
        // 3 and 4 lie under the subclass.
        db.exec(QStringLiteral("INSERT INTO dictionary (ID, PID, caption) VALUES (1, 0, '电脑')"));
        db.exec(QStringLiteral(
            "INSERT INTO dictionary (ID, PID, caption, autoid, lastid) VALUES (2, 1, '台式机', 'PC', 2)"));
        // BuyPrice 10, stored as ten-thousandths.
        db.exec(QStringLiteral(
            "INSERT INTO dictionary (ID, PID, caption, listid, config, buynumber, badnumber, buyprice) "
            "VALUES (3, 2, '联想台式机', ' PC-0000001 ', 'i5 8G', 4, 1, 100000)"));
        // This asset has no history rows, which gives the footer test an empty grid to look at.
        db.exec(QStringLiteral("INSERT INTO dictionary (ID, PID, caption, listid, buyprice) "
                               "VALUES (4, 2, '戴尔台式机', 'PC-0000002', 50000)"));
        // One unit at price 2 and amount 2 (20000 ten-thousandths) goes into each table, so a
        // history count of 1 means that nothing was added and 2 means one new movement.
        for (const char* table : {"isbuy", "ismaintain", "isbad"})
            db.exec(QStringLiteral("INSERT INTO %1 (did, name, buydate, buynumber, buyprice, buymoney) "
                                   "VALUES ('PC-0000001', '联想台式机', '2024-01-02', 1, 20000, 20000)")
                        .arg(QLatin1String(table)));
        // The cursor must be open before select() can place it. Asset 3 is then current, which is
        // the row the dialogs show and change.
        db.dm->ADOQuery->open(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
        select(3);
    }
    // A failed QVERIFY here marks the test as failed but returns only from this helper, so the
    // calling test goes on.
    void select(int id) { QVERIFY(db.dm->ADOQuery->locate(QStringLiteral("ID"), QString::number(id))); }
    // Reads the stored row with a query of its own instead of through the shared cursor, so that
    // tests can compare the two and notice a stale cursor. A null column comes back as 0.
    qint64 asset(const QString& column, int id = 3)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM dictionary WHERE ID=%2").arg(column).arg(id))
            .toLongLong();
    }
};

// A key other than "buy" or "repair" falls through to the scrap dialog without an error. tableOf()
// falls through in the same way, so a new kind of movement has to be added to both.
std::unique_ptr<TMovementDialog> makeDialog(const QString& which)
{
    if (which == QLatin1String("buy"))
        return std::make_unique<TFrmbuynew>();
    if (which == QLatin1String("repair"))
        return std::make_unique<Tfrmxiu>();
    return std::make_unique<Tfrmbf>();
}

// Must stay in step with makeDialog(): the dialog built for a key has to be the one that writes to
// the table named here.
QString tableOf(const QString& which)
{
    return which == QLatin1String("buy")      ? QStringLiteral("isbuy")
           : which == QLatin1String("repair") ? QStringLiteral("ismaintain")
                                              : QStringLiteral("isbad");
}

// The box helpers take a plain QWidget so that they also accept the QDialog pointer which
// queueModalAction hands to its callback.
QLineEdit* quantityBox(QWidget* d)
{
    return child<QLineEdit>(d, "edtNumber");
}
QLineEdit* priceBox(QWidget* d)
{
    return child<QLineEdit>(d, "edtPrice");
}
QLineEdit* amountBox(QWidget* d)
{
    return child<QLineEdit>(d, "edtMoney");
}
QPlainTextEdit* memoBox(QWidget* d)
{
    return child<QPlainTextEdit>(d, "memMemo");
}
DataGrid* grid(QWidget* d)
{
    return child<DataGrid>(d, "DBGridEh1");
}
void clickOk(QWidget* d)
{
    child<QPushButton>(d, "bitbtnok")->click();
}

// Opens the dialog and runs the action inside its loop; true when the dialog was still open afterwards
// (it is then cancelled, so a failing check inside the action cannot leave the test hanging).
bool runDialog(TMovementDialog* dialog, const std::function<void()>& action)
{
    bool open = false;
    // Has to be queued before run(), which blocks until the dialog closes. The callback writes to
    // this function's locals by reference, so it must execute within that call.
    queueModalAction([&](QDialog* d) {
        action();
        // A confirmed dialog has already hidden itself at this point, while a refusal or a No
        // leaves it visible.
        open = d->isVisible();
        if (open)
            d->reject();
    });
    dialog->run();
    return open;
}

// setText() bypasses key events, so this can enter text which the key filters would stop, such as
// a price of "1.2.3". Leaving out the memo empties the memo box.
void fill(QWidget* d, const QString& quantity, const QString& price, const QString& memo = QString())
{
    quantityBox(d)->setText(quantity);
    priceBox(d)->setText(price);
    memoBox(d)->setPlainText(memo);
}
} // namespace

class TestMovements : public QObject {
    Q_OBJECT
private slots:
    void confirmStoresMovementAndChangesAsset_data();
    void confirmStoresMovementAndChangesAsset();
    void countAddsToWhatAnotherDeskStored_data();
    void countAddsToWhatAnotherDeskStored();
    void refusalsAndAcceptedZero_data();
    void refusalsAndAcceptedZero();
    void answeringNoWritesNothing_data();
    void answeringNoWritesNothing();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void failedHistoryPostChangesNothingAndRetryCountsOnce_data();
    void failedHistoryPostChangesNothingAndRetryCountsOnce();
    void amountIsExactAndKeptWhileIncomplete();
    void keyFilters_data();
    void keyFilters();
    void firstOpening_data();
    void firstOpening();
    void secondOpeningKeepsQuantityAndMemo();
    void historyFooterCountsAndSums();
    void historyGridFitsItsWidth_data();
    void historyGridFitsItsWidth();
    void assetPageButtonsOpenTheDialogs();
};

// The last two columns are the asset's counts afterwards, starting from 4 and 1 and moving 3
// units: a purchase gives 4 + 3 = 7, a scrap gives 1 + 3 = 4 bad units and leaves buynumber at 4,
// and a repair changes neither.
void TestMovements::confirmStoresMovementAndChangesAsset_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("question");
    QTest::addColumn<qint64>("buynumber");
    QTest::addColumn<qint64>("badnumber");
    QTest::newRow("purchase") << "buy"
                              << "确定要购买该资产吗！" << qint64(7) << qint64(1);
    QTest::newRow("repair") << "repair"
                            << "确定要维修该资产吗！" << qint64(4) << qint64(1);
    QTest::newRow("scrap") << "scrap"
                           << "确定要报废该资产吗！" << qint64(4) << qint64(4);
}

void TestMovements::confirmStoresMovementAndChangesAsset()
{
    QFETCH(QString, which);
    QFETCH(QString, question);
    QFETCH(qint64, buynumber);
    QFETCH(qint64, badnumber);
    Catalogue c;
    auto dialog = makeDialog(which);
    MessageScript script;
    // A scrap cannot be undone: Enter answers its question No.
    if (which == u"scrap")
        script.expectConfirm(question, Title, Messages::Warning, Messages::AnswerYes);
    else
        script.expect(question, Title, Messages::Warning, Messages::AnswerYes);
    // Filled inside the modal loop: the amount before the click, as 3 × 12.5 = 37.5, and the row
    // count straight after it.
    QString amount;
    int gridRows = 0;
    const bool open = runDialog(dialog.get(), [&] {
        fill(dialog.get(), QStringLiteral("3"), QStringLiteral("12.5"), QStringLiteral(" 备注\n第二行 "));
        amount = amountBox(dialog.get())->text();
        clickOk(dialog.get());
        gridRows = grid(dialog.get())->rowCount();
    });
    VERIFY_SCRIPT(script);
    QVERIFY(!open);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(amount, QStringLiteral("37.5"));
    // The grid shows the new row next to the earlier one at once.
    QCOMPARE(gridRows, 2);

    Dataset row(&c.db.dm->conn);
    // Descending ID makes the new movement the first row, so the field checks below read it and
    // not the seeded one.
    row.open(QStringLiteral("SELECT * FROM %1 ORDER BY ID DESC").arg(tableOf(which)));
    QCOMPARE(row.recordCount(), 2);
    // The number is stored without the blanks that surround it in the asset's row.
    QCOMPARE(row.text(QStringLiteral("did")), QStringLiteral("PC-0000001"));
    QCOMPARE(row.text(QStringLiteral("name")), QStringLiteral("联想台式机"));
    QCOMPARE(row.date(QStringLiteral("buydate")), QDate::currentDate());
    QCOMPARE(row.integer(QStringLiteral("buynumber")), qint64(3));
    QCOMPARE(row.money(QStringLiteral("buyprice")).toString(), QStringLiteral("12.5"));
    QCOMPARE(row.money(QStringLiteral("buymoney")).toString(), QStringLiteral("37.5"));
    // Unlike the asset number, the memo keeps its outer blanks and its line break.
    QCOMPARE(row.text(QStringLiteral("memo")), QStringLiteral(" 备注\n第二行 "));

    QCOMPARE(c.asset(QStringLiteral("buynumber")), buynumber);
    QCOMPARE(c.asset(QStringLiteral("badnumber")), badnumber);
    // The latest unit price entered never changes the asset's own price.
    QCOMPARE(
        c.db.scalar(QStringLiteral("SELECT buyprice FROM dictionary WHERE ID=3")).value<Money>().toString(),
        QStringLiteral("10"));
    // The shared cursor has to show the new count without the test reopening it.
    QCOMPARE(c.db.dm->ADOQuery->integer(QStringLiteral("buynumber")), buynumber);
}

// Repair is left out because it changes no count on the asset.
void TestMovements::countAddsToWhatAnotherDeskStored_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("column");
    QTest::newRow("purchase") << "buy"
                              << "buynumber";
    QTest::newRow("scrap") << "scrap"
                           << "badnumber";
}

void TestMovements::countAddsToWhatAnotherDeskStored()
{
    QFETCH(QString, which);
    QFETCH(QString, column);
    Catalogue c;
    auto dialog = makeDialog(which);
    MessageScript script;
    if (which == u"scrap")
        script.expectConfirm(QStringLiteral("确定要报废该资产吗！"), Title, Messages::Warning,
                             Messages::AnswerYes);
    else
        script.expect(QStringLiteral("确定要购买该资产吗！"), Title, Messages::Warning, Messages::AnswerYes);
    const bool open = runDialog(dialog.get(), [&] {
        fill(dialog.get(), QStringLiteral("3"), QStringLiteral("10"), QString());
        // Another desk registers 2 of the same after this one's cursor read the asset.
        Connection other;
        // A second connection to the same database, so the change below goes past the shared
        // cursor, which still holds the count it read earlier.
        c.db.openAnother(other);
        other.exec(QStringLiteral("UPDATE dictionary SET %1 = %1 + 2 WHERE ID = 3").arg(column));
        clickOk(dialog.get());
    });
    VERIFY_SCRIPT(script);
    QVERIFY(!open);
    // For a purchase this is 4 + 2 + 3 = 9. Writing back the cursor's old value plus 3 would give
    // 7 and lose the other desk's 2 units. For a scrap it is 1 + 2 + 3 = 6.
    QCOMPARE(c.asset(column), (which == u"scrap" ? 1 : 4) + 2 + 3);
    // The cursor must end on the stored total, including the units it had not seen.
    QCOMPARE(c.db.dm->ADOQuery->integer(column), c.asset(column));
}

// The three kinds differ on zero: a purchase treats it like a missing value, a scrap has a
// separate message for it, and a repair accepts it. An empty quantity or price is refused by the
// kinds tried with it here.
void TestMovements::refusalsAndAcceptedZero_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString NotZero = QStringLiteral("数量与单价不为零！");
    QTest::newRow("purchase quantity 0") << "buy"
                                         << "0"
                                         << "12.5" << NeedBoth;
    QTest::newRow("purchase price 0") << "buy"
                                      << "3"
                                      << "0" << NeedBoth;
    QTest::newRow("purchase price 0.00") << "buy"
                                         << "3"
                                         << "0.00" << NeedBoth;
    QTest::newRow("purchase no quantity") << "buy"
                                          << ""
                                          << "12.5" << NeedBoth;
    QTest::newRow("purchase no price") << "buy"
                                       << "3"
                                       << "" << NeedBoth;
    QTest::newRow("scrap quantity 0") << "scrap"
                                      << "0"
                                      << "12.5" << NotZero;
    QTest::newRow("scrap price 0") << "scrap"
                                   << "3"
                                   << "0" << NotZero;
    // Both messages would fit this input; the zero check comes first, so the empty price is not
    // what gets reported.
    QTest::newRow("scrap zero before empty") << "scrap"
                                             << "0"
                                             << "" << NotZero;
    // Blanks alone count as no quantity, not as zero and not as a malformed number.
    QTest::newRow("scrap blank quantity") << "scrap"
                                          << "  "
                                          << "12.5" << NeedBoth;
    QTest::newRow("repair no quantity") << "repair"
                                        << ""
                                        << "12.5" << NeedBoth;
    QTest::newRow("repair no price") << "repair"
                                     << "3"
                                     << "" << NeedBoth;
    QTest::newRow("repair quantity 0 accepted") << "repair"
                                                << "0"
                                                << "12.5"
                                                << "";
    QTest::newRow("repair price 0 accepted") << "repair"
                                             << "2"
                                             << "0"
                                             << "";
}

void TestMovements::refusalsAndAcceptedZero()
{
    QFETCH(QString, which);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, message);
    Catalogue c;
    auto dialog = makeDialog(which);
    MessageScript script;
    // The question is asked before the values are checked, so even a refused case needs a Yes
    // first.
    script.expect(dialog->kind().question, Messages::AnswerYes);
    // With an empty message the script holds the question alone, so an accepted movement must end
    // without a further box.
    if (!message.isEmpty())
        script.expect(message, Title, Messages::Warning);
    const bool open = runDialog(dialog.get(), [&] {
        fill(dialog.get(), quantity, price);
        clickOk(dialog.get());
    });
    VERIFY_SCRIPT(script);
    const QString table = tableOf(which);
    if (!message.isEmpty()) {
        // After a refusal the dialog stays open, and only the seeded history row is there.
        QVERIFY(open);
        QCOMPARE(c.db.count(table), 1);
    } else {
        QVERIFY(!open);
        QCOMPARE(c.db.count(table), 2);
        // The newest row must hold the zero or the 2 exactly as entered, and not null.
        QCOMPARE(
            c.db.scalar(QStringLiteral("SELECT buynumber FROM %1 ORDER BY ID DESC").arg(table)).toString(),
            quantity);
    }
    // Holds for refused and accepted rows alike because the accepted ones are all repairs. A row
    // with an accepted purchase or scrap would need its own expected counts.
    QCOMPARE(c.asset(QStringLiteral("buynumber")), qint64(4));
    QCOMPARE(c.asset(QStringLiteral("badnumber")), qint64(1));
}

void TestMovements::answeringNoWritesNothing_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("purchase") << "buy";
    QTest::newRow("repair") << "repair";
    QTest::newRow("scrap") << "scrap";
}

void TestMovements::answeringNoWritesNothing()
{
    QFETCH(QString, which);
    Catalogue c;
    auto dialog = makeDialog(which);
    MessageScript script;
    // The wording comes from the dialog's own kind(), so this test is about the answer; the exact
    // texts are checked in confirmStoresMovementAndChangesAsset.
    script.expect(dialog->kind().question, Messages::AnswerNo);
    QStringList after;
    const bool open = runDialog(dialog.get(), [&] {
        fill(dialog.get(), QStringLiteral("3"), QStringLiteral("12.5"), QStringLiteral("留着"));
        clickOk(dialog.get());
        // Copied before runDialog() cancels the dialog, to show that a No keeps everything the
        // user typed.
        after = {quantityBox(dialog.get())->text(), priceBox(dialog.get())->text(),
                 memoBox(dialog.get())->toPlainText()};
    });
    VERIFY_SCRIPT(script);
    QVERIFY(open);
    // The extra parentheses keep the commas of the list inside one macro argument.
    QCOMPARE(after, (QStringList{QStringLiteral("3"), QStringLiteral("12.5"), QStringLiteral("留着")}));
    QCOMPARE(c.db.count(tableOf(which)), 1);
    QCOMPARE(c.asset(QStringLiteral("buynumber")), qint64(4));
    QCOMPARE(c.asset(QStringLiteral("badnumber")), qint64(1));
}

// Each row passes the check for missing values and then fails in conversion or arithmetic, so the
// expected error differs from the dialog's own refusals.
void TestMovements::badInputChangesNothing_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("error");
    // Digits only, so the quantity box would let it be typed, but it is above 2147483647, the
    // largest 32-bit integer.
    QTest::newRow("quantity beyond integers") << "3000000000"
                                              << "12.5"
                                              << "'3000000000' 不是有效的整数";
    QTest::newRow("price with two dots") << "3"
                                         << "1.2.3"
                                         << "'1.2.3' 不是有效的数值";
    QTest::newRow("price a lone dot") << "3"
                                      << "."
                                      << "'.' 不是有效的数值";
    // Each factor is accepted by itself; only the product, about 2 × 10^20, is too large, as the
    // error's mention of multiplication shows.
    QTest::newRow("amount beyond currency") << "2000000000"
                                            << "99999999999"
                                            << "金额超出范围（乘法）";
}

void TestMovements::badInputChangesNothing()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, error);
    Catalogue c;
    TFrmbuynew dialog;
    MessageScript script;
    // These errors arrive after the Yes, as critical boxes under the application's title instead
    // of the title used for refusals.
    script.expect(QStringLiteral("确定要购买该资产吗！"), Messages::AnswerYes)
        .expect(error, QStringLiteral("Brimvale"), Messages::Critical);
    const bool open = runDialog(&dialog, [&] {
        fill(&dialog, quantity, price);
        clickOk(&dialog);
    });
    VERIFY_SCRIPT(script);
    QVERIFY(open);
    QCOMPARE(c.db.count(QStringLiteral("isbuy")), 1);
    QCOMPARE(c.asset(QStringLiteral("buynumber")), qint64(4));
    // The shared cursor must not be left in an edit state, or the failed purchase would still be
    // pending on the asset.
    QCOMPARE(c.db.dm->ADOQuery->state(), Dataset::Browse);
}

void TestMovements::failedHistoryPostChangesNothingAndRetryCountsOnce_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("before");
    QTest::newRow("purchase") << "buy"
                              << "buynumber" << qint64(4);
    QTest::newRow("scrap") << "scrap"
                           << "badnumber" << qint64(1);
}

// The history insert is made to fail once and the same dialog is then confirmed again. The count
// change and the history row have to succeed or fail together, and the retry must start from the
// original count.
void TestMovements::failedHistoryPostChangesNothingAndRetryCountsOnce()
{
    QFETCH(QString, which);
    QFETCH(QString, column);
    QFETCH(qint64, before);
    Catalogue c;
    const QString table = tableOf(which);
    // Refuses inserts into the history table only; updates of the asset remain possible, so a
    // count changed on its own would show up.
    c.db.refuse(QStringLiteral("insert"), table, QStringLiteral("disk full"));
    auto dialog = makeDialog(which);
    QVector<Messages::Message> seen;
    // A responder takes the place of MessageScript because the error is checked only for
    // containing "disk full". Boxes with more than an OK button get a Yes, so both questions are
    // confirmed.
    Messages::setResponder([&seen](const Messages::Message& m) {
        seen.append(m);
        return m.buttons != Messages::Ok ? Messages::AnswerYes : Messages::AnswerOk;
    });
    qint64 afterFailure = -1;
    int rowsAfterFailure = -1;
    const bool open = runDialog(dialog.get(), [&] {
        fill(dialog.get(), QStringLiteral("5"), QStringLiteral("12.5"));
        clickOk(dialog.get());
        // Read between the two clicks, since the retry would hide a count left behind by the
        // failure.
        afterFailure = c.asset(column);
        rowsAfterFailure = c.db.count(table);
        c.db.refuseNoMore(table);
        clickOk(dialog.get());
    });
    // The responder refers to the local list, so it is removed before the checks below, any of
    // which may return early and destroy that list.
    Messages::setResponder(nullptr);
    QVERIFY(!open);
    // The question, the database error, and the question again for the retry. The size check also
    // makes the index 1 below valid.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[1].title, QStringLiteral("Brimvale"));
    QVERIFY2(seen[1].text.contains(QStringLiteral("disk full")), qPrintable(seen[1].text));
    // The refused history row took the count change with it.
    QCOMPARE(afterFailure, before);
    QCOMPARE(rowsAfterFailure, 1);
    // The 5 units count once: a purchase goes from 4 to 9, not to 14, and a scrap from 1 to 6.
    QCOMPARE(c.asset(column), before + 5);
    QCOMPARE(c.db.dm->ADOQuery->integer(column), before + 5);
    QCOMPARE(c.db.count(table), 2);
    // The dialog's own history dataset must not keep the refused row as a pending insert, nor show
    // it as a third row.
    QCOMPARE(dialog->history()->state(), Dataset::Browse);
    QCOMPARE(dialog->history()->recordCount(), 2);
}

// The amount follows each edit of quantity or price: 3 × 10 = 30, then 3 × 0.1 = 0.3, where binary
// floating point would give 0.30000000000000004. Clearing the price keeps the last amount, and 7 ×
// 12.25 gives 85.75.
void TestMovements::amountIsExactAndKeptWhileIncomplete()
{
    Catalogue c;
    Tfrmxiu dialog;
    QStringList amounts;
    runDialog(&dialog, [&] {
        // Opening puts the asset's price 10 in the price box; the repair's empty quantity leaves the amount
        // empty.
        amounts << amountBox(&dialog)->text();
        quantityBox(&dialog)->setText(QStringLiteral("3"));
        amounts << amountBox(&dialog)->text();
        priceBox(&dialog)->setText(QStringLiteral("0.1"));
        amounts << amountBox(&dialog)->text();
        priceBox(&dialog)->clear();
        amounts << amountBox(&dialog)->text();
        priceBox(&dialog)->setText(QStringLiteral("12.25"));
        quantityBox(&dialog)->setText(QStringLiteral("7"));
        amounts << amountBox(&dialog)->text();
    });
    QCOMPARE(amounts, (QStringList{QString(), QStringLiteral("30"), QStringLiteral("0.3"),
                                   QStringLiteral("0.3"), QStringLiteral("85.75")}));
}

// The quantity takes digits only. The price filters differ by kind: the purchase box allows a
// leading minus and stops at two decimals, while the repair box drops the minus and a second dot.
void TestMovements::keyFilters_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed"); // "\b" is a backspace
    QTest::addColumn<QString>("shown");
    QTest::newRow("purchase quantity") << "buy"
                                       << "edtNumber"
                                       << "1a.2-3 4"
                                       << "1234";
    QTest::newRow("repair quantity backspace") << "repair"
                                               << "edtNumber"
                                               << "12\b5"
                                               << "15";
    QTest::newRow("purchase price: numeric box only") << "buy"
                                                      << "edtPrice"
                                                      << "-1.2x56"
                                                      << "-1.25";
    QTest::newRow("repair price: one dot") << "repair"
                                           << "edtPrice"
                                           << "-1.2.5"
                                           << "1.25";
    // The letter and the second dot are dropped, the backspace removes the first dot, and a dot
    // may then be typed again, which gives 7.5.
    QTest::newRow("scrap price: letters and backspace") << "scrap"
                                                        << "edtPrice"
                                                        << "a7..\b.5"
                                                        << "7.5";
}

void TestMovements::keyFilters()
{
    QFETCH(QString, which);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Catalogue c;
    auto dialog = makeDialog(which);
    QString text;
    runDialog(dialog.get(), [&] {
        auto* edit = dialog->findChild<QLineEdit*>(box);
        // Opening has already put text in some boxes, such as the asset's price 10, and the typed
        // keys would be added to it.
        edit->clear();
        // Keys are sent one at a time as real key events, because setText() would not pass through
        // the filter. Backspace needs its key code, as it is not a printable character.
        for (const QChar ch : typed) {
            if (ch == u'\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(edit, QString(ch));
        }
        text = edit->text();
    });
    QCOMPARE(text, shown);
}

// A purchase and a scrap start with quantity 0 on the second tab, a repair with an empty quantity
// on the first tab.
void TestMovements::firstOpening_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("tab");
    QTest::newRow("purchase") << "buy"
                              << "0" << 1;
    QTest::newRow("repair") << "repair"
                            << "" << 0;
    QTest::newRow("scrap") << "scrap"
                           << "0" << 1;
}

void TestMovements::firstOpening()
{
    QFETCH(QString, which);
    QFETCH(QString, quantity);
    QFETCH(int, tab);
    Catalogue c;
    auto dialog = makeDialog(which);
    QStringList shown;
    int currentTab = -1;
    runDialog(dialog.get(), [&] {
        shown = {child<QLineEdit>(dialog.get(), "edtListid")->text(),
                 child<QLineEdit>(dialog.get(), "edtCaption")->text(),
                 child<QPlainTextEdit>(dialog.get(), "memConfig")->toPlainText(),
                 quantityBox(dialog.get())->text(), priceBox(dialog.get())->text()};
        currentTab = child<QTabWidget>(dialog.get(), "PageControl1")->currentIndex();
    });
    // The form shows the asset number with its outer blanks, although they are dropped for the
    // history rows, and takes the price 10 from the asset.
    QCOMPARE(shown, (QStringList{QStringLiteral(" PC-0000001 "), QStringLiteral("联想台式机"),
                                 QStringLiteral("i5 8G"), quantity, QStringLiteral("10")}));
    QCOMPARE(currentTab, tab);
}

// The same dialog object is run twice. Quantity, memo and the chosen tab survive from the first
// run, while price, date, amount and history are set afresh.
void TestMovements::secondOpeningKeepsQuantityAndMemo()
{
    Catalogue c;
    TFrmbuynew dialog;
    MessageScript script;
    script.expect(QStringLiteral("确定要购买该资产吗！"), Messages::AnswerYes)
        .expect(QStringLiteral("确定要购买该资产吗！"), Messages::AnswerYes);
    runDialog(&dialog, [&] {
        // Price 99 differs from the asset's 10, so the second opening shows whether the box
        // returns to the asset's price.
        fill(&dialog, QStringLiteral("3"), QStringLiteral("99"), QStringLiteral("上次"));
        child<QDateEdit>(&dialog, "dtpDate")->setDate(QDate(2020, 1, 1));
        // A purchase first opens on tab 1, so finding tab 0 later proves that reopening leaves the
        // user's choice alone.
        child<QTabWidget>(&dialog, "PageControl1")->setCurrentIndex(0);
        clickOk(&dialog);
    });
    // A row added elsewhere meanwhile shows up: the history is read again.
    c.db.exec(QStringLiteral("INSERT INTO isbuy (did, buynumber, buymoney) VALUES ('PC-0000001', 1, 10000)"));
    QStringList shown;
    QDate date;
    int rows = 0;
    int tab = -1;
    const bool open = runDialog(&dialog, [&] {
        shown = {quantityBox(&dialog)->text(), memoBox(&dialog)->toPlainText(), priceBox(&dialog)->text(),
                 amountBox(&dialog)->text()};
        date = child<QDateEdit>(&dialog, "dtpDate")->date();
        rows = grid(&dialog)->rowCount();
        tab = child<QTabWidget>(&dialog, "PageControl1")->currentIndex();
        // Confirmed without filling in anything, so the second movement uses exactly what the
        // reopened dialog shows.
        clickOk(&dialog);
    });
    VERIFY_SCRIPT(script);
    QVERIFY(!open);
    QCOMPARE(shown, (QStringList{QStringLiteral("3"), QStringLiteral("上次"), QStringLiteral("10"),
                                 QStringLiteral("30")}));
    QCOMPARE(date, QDate::currentDate());
    // The seeded row, the first purchase and the row added from outside; the second purchase is
    // not yet stored when this is read.
    QCOMPARE(rows, 3);
    QCOMPARE(tab, 0);
    // The second purchase adds to the first one's count, read from the cursor's current row.
    QCOMPARE(c.asset(QStringLiteral("buynumber")), qint64(10));
    // The newest row carries 3 × 10 = 30, from the price set again on opening, and not 3 × 99.
    QCOMPARE(
        c.db.scalar(QStringLiteral("SELECT buymoney FROM isbuy ORDER BY ID DESC")).value<Money>().toString(),
        QStringLiteral("30"));
}

void TestMovements::historyFooterCountsAndSums()
{
    Catalogue c;
    c.db.exec(QStringLiteral("INSERT INTO isbuy (did, buynumber, buyprice, buymoney, buydate) "
                             "VALUES ('PC-0000001', 5, 5000, 25000, '2024-03-04')"));
    // This number only begins with the second asset's number. It must not appear in that asset's
    // history, so the lookup has to match the whole number.
    c.db.exec(
        QStringLiteral("INSERT INTO isbuy (did, buynumber, buymoney) VALUES ('PC-0000002x', 1, 990000)"));
    TFrmbuynew dialog;
    // Holds copies of the grid's contents, because the second opening of the same dialog replaces
    // them.
    struct Seen {
        int rows;
        QString count;
        QString sum;
        QStringList titles;
        QString firstId;
    };
    auto look = [&dialog] {
        DataGrid* g = grid(&dialog);
        // Footer column 0 carries the row count and column 6 the sum of the amounts. The cell is
        // read only when there is a row to read.
        return Seen{g->rowCount(), g->footerText(0), g->footerText(6), g->visibleTitles(),
                    g->rowCount() ? g->cellText(0, 0) : QString()};
    };
    Seen first, second;
    runDialog(&dialog, [&] { first = look(); });
    // Moving the shared cursor between runs makes the reopened dialog load another asset's
    // history.
    c.select(4);
    runDialog(&dialog, [&] { second = look(); });

    QCOMPARE(first.rows, 2);
    QCOMPARE(first.count, QStringLiteral("2"));
    // 20000 + 25000 = 45000 ten-thousandths, which is 4.5. The other asset's 990000 is not
    // included.
    QCOMPARE(first.sum, QStringLiteral("4.50")); // money with two decimals, as on the asset page
    QCOMPARE(first.firstId, QStringLiteral("1"));
    QCOMPARE(first.titles,
             (QStringList{QStringLiteral("流水编号"), QStringLiteral("资产编号"), QStringLiteral("购买数量"),
                          QStringLiteral("购买价格"), QStringLiteral("购买日期"), QStringLiteral("备注"),
                          QStringLiteral("购买金额")}));
    // An asset without history: an empty grid counting 0.
    QCOMPARE(second.rows, 0);
    QCOMPARE(second.count, QStringLiteral("0"));
}

void TestMovements::historyGridFitsItsWidth_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("purchase") << "buy";
    QTest::newRow("repair") << "repair";
    QTest::newRow("scrap") << "scrap";
}

void TestMovements::historyGridFitsItsWidth()
{
    QFETCH(QString, which);
    Catalogue c;
    // A long memo would push the amount column out of sight.
    c.db.exec(QStringLiteral("INSERT INTO %1 (did, buynumber, buyprice, buymoney, buydate, memo) "
                             "VALUES ('PC-0000001', 3, 1234567, 3703701, '2024-03-04', ?)")
                  .arg(tableOf(which)),
              {QString(120, u'备')});
    const std::unique_ptr<TMovementDialog> dialog = makeDialog(which);
    QStringList problems;
    // Collects problems as text instead of asserting, so that one run reports the faults of both
    // window sizes.
    const auto check = [&](const QString& when) {
        DataGrid* g = grid(dialog.get());
        QTableView* view = g->view();
        int total = 0;
        for (int col : g->visibleColumns())
            total += g->columnWidth(col);
        // The columns must fill the view exactly: a smaller total leaves a gap and a larger one
        // pushes the amount out of sight.
        if (total != view->viewport()->width())
            problems << QStringLiteral("%1: columns %2 wide in %3")
                            .arg(when)
                            .arg(total)
                            .arg(view->viewport()->width());
        if (view->horizontalScrollBar()->maximum() != 0)
            problems << when + QStringLiteral(": scrolls");
        // The amount column shows its footer sum whole.
        const QString sum = g->footerText(6);
        // A sum exactly as wide as its column already counts as cut, since no room is left for a
        // margin.
        if (view->fontMetrics().horizontalAdvance(sum) >= g->columnWidth(6))
            problems << QStringLiteral("%1: sum %2 cut to %3").arg(when, sum).arg(g->columnWidth(6));
    };
    runDialog(dialog.get(), [&] {
        auto* pages = child<QTabWidget>(dialog.get(), "PageControl1");
        // The repair dialog opens on another tab, and the widths mean something only once the
        // grid's page is shown and laid out.
        pages->setCurrentWidget(child<QWidget>(dialog.get(), "TabSheet2"));
        // Lets the pending layout and resize events run before anything is measured.
        QTest::qWait(0);
        // 20000 + 3703701 = 3723701 ten-thousandths, or 372.3701, shown with two decimals. If this
        // check fails it leaves only the lambda, and runDialog() still closes the dialog.
        QCOMPARE(grid(dialog.get())->footerText(6), QStringLiteral("372.37"));
        check(QStringLiteral("opened"));
        // The columns have to take up the extra 300 pixels as well, not just fit at the opening
        // size.
        dialog->resize(dialog->width() + 300, dialog->height());
        QTest::qWait(0);
        check(QStringLiteral("widened"));
    });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// Goes through the main window instead of building the dialogs directly, to check that each button
// opens its own dialog and that the page follows the change.
void TestMovements::assetPageButtonsOpenTheDialogs()
{
    Catalogue c;
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.FormShow();
    // Selecting the asset in the tree comes before the action, which brings up the asset page
    // whose buttons are used below.
    main.TreeView1->setCurrentIndex(treeNode(main.TreeView1, QStringLiteral("联想台式机")));
    main.actModAsset->trigger();
    QWidget* page = main.entryPage(Tfrmmain::AssetPage);
    MessageScript script;
    script.expect(QStringLiteral("确定要购买该资产吗！"), Messages::AnswerYes);
    QString opened;
    // Queued before the click, which does not return until the dialog has closed.
    queueModalAction([&](QDialog* d) {
        opened = d->objectName();
        // Only the quantity is entered. The price 10 filled in on opening completes the purchase,
        // which would be refused without one.
        quantityBox(d)->setText(QStringLiteral("2"));
        child<QPushButton>(d, "bitbtnok")->click();
    });
    child<QPushButton>(page, "btnBuy")->click();
    VERIFY_SCRIPT(script);
    QCOMPARE(opened, QStringLiteral("Frmbuynew"));
    // 4 + 2 = 6, the same value the page's own box must show below.
    QCOMPARE(c.asset(QStringLiteral("buynumber")), qint64(6));
    // The page shows the new count at once.
    QCOMPARE(child<QLineEdit>(page, "modNumber")->text(), QStringLiteral("6"));
    // Cancelled dialogs change nothing.
    for (const char* button : {"btnXiu", "btnBf"}) {
        queueModalAction([&](QDialog* d) {
            opened = d->objectName();
            child<QPushButton>(d, "bitbtncancel")->click();
        });
        child<QPushButton>(page, button)->click();
        QCOMPARE(opened, QLatin1String(button) == QLatin1String("btnXiu") ? QStringLiteral("frmxiu")
                                                                          : QStringLiteral("frmbf"));
    }
    QCOMPARE(c.db.count(QStringLiteral("ismaintain")), 1);
    // The screens are taken down while the main window they were created with still exists.
    destroyLongLivedScreens();
}

// The include after this brings in the generated meta-object code, needed here because the
// Q_OBJECT class is defined in a source file and not in a header.
BRIMVALE_TEST_MAIN(TestMovements)
#include "test_movements.moc"
