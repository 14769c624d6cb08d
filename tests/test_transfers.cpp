// Transfers of assets between departments, places and custodians; the asset card with an asset's whole
// history; the schema step that gives assets their department.
#include "fixture.h"

#include "assets/cardunit.h"
#include "assets/transferunit.h"
#include "data/assetcard.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/schemaversion.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "data/transfer.h"
#include "data/upgrade.h"
#include "queries/borquery.h"
#include "queries/buyquery.h"
#include "queries/getquery.h"
#include "queries/listid.h"
#include "queries/transquery.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/assetlink.h"
#include "widgets/datagrid.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"
#include "widgets/reportpage.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

// Runs asset transfers, their queries and vouchers and the asset card against a fresh TestDatabase
// per test, from the plain functions up to the screens, printed PDFs, workbooks and a second
// process. Most tests call seed first, so dictionary row 3, PC-0000001, is the asset whose holding
// and history they compare. Tests that open dialogs queue the expected messages, file names and
// dialog steps before the click that needs them. Process-wide state such as the signed-in user and
// the AssetLink opener is reset by the test that sets it.
class TestTransfers : public QObject {
    Q_OBJECT
private slots:
    void upgradeFillsDepartmentsFromRoomTexts();
    void transferWritesRecordAndAssetTogether();
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table,
    // and the test then runs once per row with its own database.
    void refusedTransfersWriteNothing_data();
    void refusedTransfersWriteNothing();
    void recordsKeepNamesOfDeletedDepartments();
    void queryCriteria_data();
    void queryCriteria();
    void cardListsEveryKindOfEventInTimeOrder();
    void cardCommandInASecondProcess();
    void transferDialogFromTheAssetPage();
    void voucherTextsAndPositions();
    void transferQueryScreen();
    void queryGridsOpenTheCardOfTheirRow_data();
    void queryGridsOpenTheCardOfTheirRow();
    void cardPrintsOverPagesWithItsHeader();
    void cardShowsPicturesOfEachFormat_data();
    void cardShowsPicturesOfEachFormat();
};

namespace {
// Passed to Transfers::transfer as the current day, so the date rules give the same result
// whenever the tests run. The dialog test cannot use it, because the dialog starts from the real
// current date.
const QDate Today(2026, 6, 30);

// Departments 财务部 (1), 销售部 (2), two called 技术部 (3, 4); employees 张三 (1) and 李四 (2); the asset
// PC-0000001 bought on 2026-01-10 in 财务部, kept by 张三 in 三楼.
void seed(TestDatabase& db)
{
    // The two departments with one name make a lookup by name ambiguous, so tests refer to
    // departments by number.
    db.exec(
        QStringLiteral("insert into bra (branch, name) values (1, '财务部'), (2, '销售部'), (3, '技术部'), "
                       "(4, '技术部')"));
    db.exec(QStringLiteral("insert into employee (id, name, status, branch) values (1, '张三', 1, 1), "
                           "(2, '李四', 1, 2)"));
    // Row 1 is the top category and row 2 its subcategory; the asset hangs under row 2 and so gets
    // ID 3, which later statements use directly.
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (1, 0, '电脑设备', null), "
                       "(2, 1, '笔记本', 'PC')"));
    // Money is stored in ten-thousandths: 50000000 is 5,000.00 a piece, and two pieces make
    // 100000000, or 10,000.00. One of the two pieces is on loan, which lets a test see that a
    // transfer leaves the loan alone.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, config, buyman, room, buydate, "
                           "buynumber, buyprice, "
                           "buymoney, badnumber, borrow, usebranch, place, keeper, keeperid) values "
                           "(3, 2, '联想笔记本', 'PC-0000001', 'i5 8G', '联想公司', '财务部', '2026-01-10', "
                           "2, 50000000, 100000000, 0, "
                           "1, 1, '三楼', '张三', 1)"));
}

// Moves the seeded asset to 销售部, 四楼 and 李四, changing every part of the holding at once. The number
// is in lower case on purpose: the asset is stored as PC-0000001 and must be found all the same.
Transfers::Request toSales(const QDate& date = Today)
{
    Transfers::Request r;
    r.listid = QStringLiteral("pc-0000001");
    r.toBranch = 2;
    r.toPlace = QStringLiteral("四楼");
    r.toKeeper = QStringLiteral("李四");
    r.toKeeperId = 2;
    r.date = date;
    r.reason = QStringLiteral("人员调动");
    r.approver = QStringLiteral("王经理");
    r.operatorName = QStringLiteral("Ann");
    return r;
}

// Gives department, place, keeper and keeper id as one string, 1|三楼|张三|1 after seed, so a single
// comparison covers the whole holding.
QString assetHolding(TestDatabase& db)
{
    // In SQL, joining a null gives null for the whole string; coalesce turns an unset column into
    // an empty part instead.
    return db
        .scalar(QStringLiteral("select coalesce(usebranch, '') || '|' || coalesce(place, '') || '|' || "
                               "coalesce(keeper, '') || '|' || coalesce(keeperid, '') from dictionary "
                               "where ID = 3"))
        .toString();
}
} // namespace

// Builds a database file from the older schema, upgrades it and checks which rows got a
// department, then lets the program itself report the rest.
void TestTransfers::upgradeFillsDepartmentsFromRoomTexts()
{
    // A file of the layout before departments: room texts that name one department (with blanks around),
    // two departments of the same name, a storage place, nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.DLL"));
    QFile schema(QStringLiteral(BRIMVALE_TESTS_DIR "/data/schema_v4.sql"));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    createDatabase(path, defaultDatabasePassword(), QString::fromUtf8(schema.readAll()));
    {
        // The block ends this connection before the upgrade opens the same file through another
        // one.
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        conn.exec(QStringLiteral(
            "insert into bra (branch, name) values (1, '财务部'), (3, '技术部'), (4, '技术部')"));
        // The last row has no listid, so it is a category and not an asset; it must stay without a
        // department although its room text names one.
        conn.exec(QStringLiteral(
            "insert into dictionary (PID, caption, listid, room) values "
            "(2, 'a', 'A-1', ' 财务部\t'), (2, 'b', 'A-2', '技术部'), (2, 'c', 'A-3', '三楼'), "
            "(2, 'd', 'A-4', ''), (2, 'e', 'A-5', null), (2, '小类', null, '财务部')"));
    }
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    upgradeDatabase(conn, defaultDatabasePassword(), false);
    QStringList filled;
    Dataset rows(&conn);
    rows.open(QStringLiteral("select caption, usebranch from dictionary order by ID"));
    for (rows.first(); !rows.eof(); rows.next())
        filled << rows.text(QStringLiteral("caption")) + u'=' + rows.text(QStringLiteral("usebranch"));
    // Row a matches once its blanks are dropped. Row b names two departments, and picking one
    // would be a guess, so it stays empty like the storage place and the missing texts.
    QCOMPARE(filled, QStringList({"a=1", "b=", "c=", "d=", "e=", "小类="}));
    QCOMPARE(Transfers::unmatchedRooms(&conn), 2); // 技术部 (ambiguous) and 三楼
    // Closed here so that the second process below has the file to itself.
    conn.close();

    // The count of 2 agrees with unmatchedRooms above, and the status stays 0: rooms without a
    // department are reported but do not make the check fail.
    const ProgramRun check = runBrimvale({QStringLiteral("--database"), path, QStringLiteral("--check")});
    QCOMPARE(check.status, 0);
    QVERIFY2(check.out.contains(QStringLiteral("未对应部门的存放部门：2 条")), qPrintable(check.out));
}

// The transfer record and the asset row must change as one unit. The test first breaks the second
// write, then repeats the same request without the obstacle.
void TestTransfers::transferWritesRecordAndAssetTogether()
{
    TestDatabase db;
    seed(db);
    // A failing write of the asset row undoes the record written before it.
    db.refuse(QStringLiteral("update of usebranch"), QStringLiteral("dictionary"), QStringLiteral("refused"));
    // The error has to reach the caller as a DbError; the two comparisons after it show that
    // neither table kept anything.
    QVERIFY_THROWS_EXCEPTION(DbError, Transfers::transfer(&db.dm->conn, toSales(), Today));
    QCOMPARE(db.count(QStringLiteral("istransfer")), 0);
    QCOMPARE(assetHolding(db), QStringLiteral("1|三楼|张三|1"));

    // Lifts the refusal, so the request that just failed can now go through unchanged.
    db.refuseNoMore(QStringLiteral("dictionary"));
    const Transfers::Outcome done = Transfers::transfer(&db.dm->conn, toSales(), Today);
    QCOMPARE(int(done.result), int(Transfers::Result::Done));
    QCOMPARE(assetHolding(db), QStringLiteral("2|四楼|李四|2"));
    // The loan stays with its borrower.
    QCOMPARE(db.scalar(QStringLiteral("select borrow from dictionary where ID = 3")).toInt(), 1);
    Dataset record(&db.dm->conn);
    // The outcome carries the id of the new record, which is what the voucher is later printed
    // from.
    record.open(QStringLiteral("select * from istransfer where id = ?"), {done.id});
    QStringList values;
    for (const char* c : {"listid", "caption", "transdate", "frombranch", "frombranchname", "tobranch",
                          "tobranchname", "fromplace", "toplace", "fromkeeper", "fromkeeperid", "tokeeper",
                          "tokeeperid", "reason", "approver", "operator"})
        values << record.text(QLatin1String(c));
    // The request holds just the incoming side. The caption and the outgoing department, place and
    // keeper are taken from the asset as it stood before the update, and the number is in the
    // asset's own spelling, not the request's lower case.
    QCOMPARE(values, QStringList({"PC-0000001", "联想笔记本", "2026-06-30", "1", "财务部", "2", "销售部",
                                  "三楼", "四楼", "张三", "1", "李四", "2", "人员调动", "王经理", "Ann"}));

    // Only the custodian given: department and place stay.
    Transfers::Request keeper;
    // Fields left unset in a request mean no change, as opposed to clearing the value. Starting
    // from 2|四楼|李四|2, this gives 2|四楼|张三|1.
    keeper.listid = QStringLiteral("PC-0000001");
    keeper.toKeeper = QStringLiteral("张三");
    keeper.toKeeperId = QStringLiteral("1");
    keeper.date = Today;
    QCOMPARE(int(Transfers::transfer(&db.dm->conn, keeper, Today).result), int(Transfers::Result::Done));
    QCOMPARE(assetHolding(db), QStringLiteral("2|四楼|张三|1"));
}

// Each row gives a statement to run after seed, the request's fields and the expected refusal. An
// empty setup leaves the seeded asset as it is.
void TestTransfers::refusedTransfersWriteNothing_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("toBranch"); // 0: not given
    QTest::addColumn<QString>("toPlace");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("result");
    const int scrapped = int(Transfers::Result::Scrapped);
    // Both of the two purchased pieces are marked as scrapped, so nothing is left to transfer.
    QTest::newRow("scrapped") << "update dictionary set badnumber = 2 where ID = 3" << 2 << "" << Today
                              << scrapped;
    // Department 1 and 三楼 are what seed already gave the asset; a request that would change
    // nothing counts as unchanged, just like an empty one.
    QTest::newRow("same values") << "" << 1 << "三楼" << Today << int(Transfers::Result::Unchanged);
    QTest::newRow("nothing given") << "" << 0 << "" << Today << int(Transfers::Result::Unchanged);
    QTest::newRow("after today") << "" << 2 << "" << Today.addDays(1) << int(Transfers::Result::AfterToday);
    // One day before the seeded purchase of 2026-01-10, the nearest date that has to be refused.
    QTest::newRow("before purchase") << "" << 2 << "" << QDate(2026, 1, 9)
                                     << int(Transfers::Result::BeforePurchase);
    // Department 2 exists after seed, so its removal is what turns an otherwise good request into
    // a refused one.
    QTest::newRow("department deleted")
        << "delete from bra where branch = 2" << 2 << "" << Today << int(Transfers::Result::NoDepartment);
    QTest::newRow("no such asset") << "delete from dictionary where ID = 3" << 2 << "" << Today
                                   << int(Transfers::Result::NoSuchAsset);
}

// A refusal comes back as a result and not as an exception, and leaves no record behind.
void TestTransfers::refusedTransfersWriteNothing()
{
    QFETCH(QString, setup);
    QFETCH(int, toBranch);
    QFETCH(QString, toPlace);
    QFETCH(QDate, date);
    QFETCH(int, result);
    TestDatabase db;
    seed(db);
    if (!setup.isEmpty())
        db.exec(setup);
    Transfers::Request r;
    r.listid = QStringLiteral("PC-0000001");
    // The field is assigned only for a real value; writing 0 or an empty text into the request
    // would not be the same as leaving it unset.
    if (toBranch)
        r.toBranch = toBranch;
    if (!toPlace.isEmpty())
        r.toPlace = toPlace;
    r.date = date;
    QCOMPARE(int(Transfers::transfer(&db.dm->conn, r, Today).result), result);
    QCOMPARE(db.count(QStringLiteral("istransfer")), 0);
    // The holding is compared just for rows without a setup, since a setup may have altered the
    // asset row or, for the missing asset, deleted it.
    if (setup.isEmpty())
        QCOMPARE(assetHolding(db), QStringLiteral("1|三楼|张三|1"));
}

// Records store department names next to their numbers, so history stays readable after a
// department is gone. The test moves the asset to 销售部, deletes that department and its employee,
// and moves the asset on.
void TestTransfers::recordsKeepNamesOfDeletedDepartments()
{
    TestDatabase db;
    seed(db);
    QCOMPARE(int(Transfers::transfer(&db.dm->conn, toSales(), Today).result), int(Transfers::Result::Done));
    db.exec(QStringLiteral("delete from bra where branch = 2"));
    db.exec(QStringLiteral("delete from employee where id = 2"));
    // The asset is known by the department's last name; the next record starts from it.
    const Transfers::Asset a = Transfers::asset(&db.dm->conn, QStringLiteral("PC-0000001"));
    // The asset still points at department 2, but bra has no row left to supply the name.
    QCOMPARE(a.holding.branchName, QStringLiteral("销售部"));
    Transfers::Request back = toSales();
    // Only the department changes here; place and keeper repeat what the asset already has. 李四 no
    // longer has an employee row, and the name still ends up in the second record.
    back.toBranch = 1;
    QCOMPARE(int(Transfers::transfer(&db.dm->conn, back, Today).result), int(Transfers::Result::Done));
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(frombranchname || '>' || tobranchname || ':' || "
                                      "tokeeper, ' ') from istransfer"))
                 .toString(),
             QStringLiteral("财务部>销售部:李四 销售部>财务部:李四"));
}

// A null date or an empty text means that criterion is not applied. The ids refer to the three
// records the test inserts.
void TestTransfers::queryCriteria_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("all") << QDate() << QDate() << ""
                         << "" << QStringList({"1", "2", "3"});
    // Records 2 and 3 lie exactly on the two bounds, so an exclusive comparison at either end
    // would lose one of them.
    QTest::newRow("both days included") << QDate(2026, 3, 1) << QDate(2026, 4, 1) << ""
                                        << "" << QStringList({"2", "3"});
    // The blanks around the name must be ignored. Record 1 goes into 销售部 and record 2 comes out of
    // it, and both count.
    QTest::newRow("department out or in") << QDate() << QDate() << " 销售部 "
                                          << "" << QStringList({"1", "2"});
    QTest::newRow("asset number, any case") << QDate() << QDate() << ""
                                            << "pc-0000002" << QStringList({"3"});
    // One field serves for number and name; a part of the name is enough, here the first two
    // characters.
    QTest::newRow("asset name") << QDate() << QDate() << ""
                                << "联想" << QStringList({"1", "2"});
    // All criteria must hold together: record 1 also has 财务部 and 笔记本 but is dated 2026-02-28,
    // before the lower bound, so 3 alone is left.
    QTest::newRow("combined") << QDate(2026, 3, 2) << QDate() << "财务部"
                              << "笔记本" << QStringList({"3"});
}

void TestTransfers::queryCriteria()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, department);
    QFETCH(QString, asset);
    QFETCH(QStringList, ids);
    TestDatabase db;
    // Written straight into the table, without assets or departments, so the query has to work
    // from the names kept in the records.
    db.exec(QStringLiteral(
        "insert into istransfer (id, listid, caption, transdate, frombranchname, tobranchname) values "
        "(1, 'PC-0000001', '联想笔记本', '2026-02-28', '财务部', '销售部'), "
        "(2, 'PC-0000001', '联想笔记本', '2026-03-01', '销售部', '技术部'), "
        "(3, 'PC-0000002', '苹果笔记本', '2026-04-01', '技术部', '财务部')"));
    // The query comes back as SQL text with its parameters; running it here checks both together.
    const Transfers::Query q = Transfers::query({from, to, department, asset});
    Dataset rows(&db.dm->conn);
    rows.open(q.sql, q.params);
    QStringList got;
    for (rows.first(); !rows.eof(); rows.next())
        got << rows.text(QStringLiteral("id"));
    // Lists are compared in order, so the rows must come by ascending date, which in this data is
    // also ascending id.
    QCOMPARE(got, ids);
}

namespace {
// One asset through every kind of event, written out of time order: purchase, a repair, a loan returned, a
// loan still out, a requisition, a transfer, two closed stocktakes (found, missing), an open one, and a
// scrap; events of another asset in every table.
void seedHistory(TestDatabase& db)
{
    seed(db);
    // The purchase is stored with a lower-case number, so the card must match numbers without
    // regard to case. The second row belongs to another asset and must not show up.
    db.exec(
        QStringLiteral("insert into isbuy (DID, name, buydate, buynumber, buyprice, buymoney, memo) values "
                       "('pc-0000001', '联想笔记本', '2026-01-10', 2, 50000000, 100000000, '首批'), "
                       "('PC-0000009', 'x', '2026-01-01', 1, 1, 1, '')"));
    db.exec(QStringLiteral(
        "insert into ismaintain (DID, name, buydate, buynumber, buyprice, buymoney, memo) values "
        "('PC-0000001', '联想笔记本', '2026-03-05', 1, 3000000, 3000000, '换屏')"));
    // The memo begins with an equals sign to test how the CSV writer treats text that a
    // spreadsheet would take for a formula.
    db.exec(
        QStringLiteral("insert into isbad (DID, name, buydate, buynumber, buyprice, buymoney, memo) values "
                       "('PC-0000001', '联想笔记本', '2026-06-01', 1, 50000000, 50000000, '=损坏')"));
    // Status 0 is the returned loan, 1 the one still out and 2 the requisition. Loan 7 produces
    // two events, lending on 2026-03-05 and return on 2026-04-01, so four rows here give four
    // events for this asset and none for the other.
    db.exec(QStringLiteral(
        "insert into isborrow (id, aid, borrowname, borrowdate, returndate, borrownumber, borrowuse, "
        "AuthorizeMan1, AuthorizeMan2, borrowstatus) values "
        "(7, 'PC-0000001', '李四', '2026-03-05', '2026-04-01', 1, '出差', '王经理', '赵六', 0), "
        "(8, 'PC-0000001', '张三', '2026-05-01', null, 1, '', '', '', 1), "
        "(9, 'PC-0000001', '张三', '2026-02-01', null, 1, '', '', '', 2), "
        "(10, 'PC-0000009', '张三', '2026-02-01', null, 1, '', '', '', 1)"));
    db.exec(QStringLiteral("insert into istransfer (id, listid, caption, transdate, frombranchname, "
                           "tobranchname, fromplace, toplace, "
                           "fromkeeper, tokeeper, reason, operator) values "
                           "(4, 'PC-0000001', '联想笔记本', '2026-04-01', '财务部', '销售部', '三楼', "
                           "'四楼', '张三', '张三', '调动', 'Ann')"));
    // Stocktakes 1 and 2 are closed a day after they were created, which shows that the card dates
    // them by closing: 2026-04-21 and 2026-06-21. The third is open and gives no event.
    db.exec(QStringLiteral("insert into stocktake (id, created, closed) values (1, '2026-04-20 09:00:00', "
                           "'2026-04-21 17:00:00'), (2, '2026-06-20 09:00:00', '2026-06-21 10:00:00'), "
                           "(3, '2026-06-25 09:00:00', null)"));
    db.exec(QStringLiteral(
        "insert into stocktakeitem (stocktake, listid, caption, expected, onloan, found) values "
        "(1, 'PC-0000001', '联想笔记本', 1, 1, 1), (2, 'PC-0000001', '联想笔记本', 1, 1, 0), "
        "(3, 'PC-0000001', '联想笔记本', 1, 1, 1)"));
}

// A heading and ten events. Where two share a day the order is fixed too: the repair precedes the
// loan on 2026-03-05, and the return precedes the transfer on 2026-04-01. The supplier comes from
// the asset row, amounts drop trailing zeros, and the memo starting with an equals sign gets an
// apostrophe in front.
const QStringList CardCsv = {
    "日期,事件,数量,金额,对方,经办人,说明",
    "2026-01-10,购买,2,10000,联想公司,,首批",
    "2026-02-01,领用,1,,张三,,单号 9",
    "2026-03-05,维修,1,300,,,换屏",
    "2026-03-05,借出,1,,李四,,单号 7，用途：出差，批复人：王经理",
    "2026-04-01,归还,1,,李四,,单号 7，审核人：赵六",
    "2026-04-01,调拨,,,财务部 → 销售部,Ann,单号 4，地点：三楼 → 四楼，原因：调动",
    "2026-04-21,盘点,1,,,,盘点 1，找到 1（应有 1）",
    "2026-05-01,借出,1,,张三,,单号 8",
    "2026-06-01,报废,1,5000,,,'=损坏",
    "2026-06-21,盘点,0,,,,盘点 2，缺失",
};
} // namespace

// Asks for the card in lower case and compares the complete CSV text, so order, wording and
// missing events all count.
void TestTransfers::cardListsEveryKindOfEventInTimeOrder()
{
    TestDatabase db;
    seedHistory(db);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    AssetCard::writeCsv(AssetCard::events(&db.dm->conn, QStringLiteral("pc-0000001")), &out);
    // Lines end in a carriage return and line feed; the empty piece after the last one is skipped.
    QCOMPARE(QString::fromUtf8(out.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), CardCsv);
}

// Expects the command line to print the same lines as writeCsv, with the exit status telling the
// outcome: 0 for a card, 1 for an unknown asset, 2 when the number is left out.
void TestTransfers::cardCommandInASecondProcess()
{
    TestDatabase db;
    seedHistory(db);
    // Fetched first, before the data module is deleted.
    const QStringList database = db.commandOptions();
    // Ends this process's use of the database before another process opens it. The pointer is
    // cleared so that nothing later touches the deleted object.
    delete db.dm;
    db.dm = nullptr;
    const ProgramRun card =
        runBrimvale(database + QStringList{QStringLiteral("--card"), QStringLiteral("PC-0000001")});
    QCOMPARE(card.status, 0);
    QCOMPARE(card.err, QString());
    QCOMPARE(card.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), CardCsv);

    // The message goes to standard error and standard output stays empty, so a caller that saves
    // the output gets no half-made card.
    const ProgramRun missing =
        runBrimvale(database + QStringList{QStringLiteral("--card"), QStringLiteral("PC-404")});
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.out, QString());
    QVERIFY2(missing.err.contains(QStringLiteral("没有编号为 PC-404 的资产")), qPrintable(missing.err));
    QCOMPARE(runBrimvale(database + QStringList{QStringLiteral("--card")}).status, 2);
}

namespace {
// The main window with the long-lived screens, shown (which builds the tree).
struct MainWindow {
    // Declared as a member so that it outlives the destructor's body: the long-lived screens are
    // destroyed first, the window they were created with afterwards.
    Tfrmmain main;
    MainWindow()
    {
        createLongLivedScreens(&main);
        main.show();
    }
    ~MainWindow() { destroyLongLivedScreens(); }
};

// Text taken from a PDF may be broken by spaces and line ends anywhere, so all white space is
// removed. Texts to look for should go through folded as well and contain no blanks.
QString pdfFlat(const QString& path)
{
    return folded(pdfText(path)).remove(QRegularExpression(QStringLiteral("\\s")));
}

// Finds the first word that equals the text as a whole, or gives null. A text with a blank is
// split into several words, so i5 8G has to be looked up as i5. The pointer leads into the given
// vector and is valid while that vector lives unchanged.
const PdfWord* word(const QVector<PdfWord>& words, const QString& text)
{
    for (const PdfWord& w : words)
        if (folded(w.text) == folded(text))
            return &w;
    return nullptr;
}
} // namespace

// Takes the whole way of a user: select the asset in the tree, open the dialog, get two refusals,
// correct the entries, confirm and print the voucher.
void TestTransfers::transferDialogFromTheAssetPage()
{
    TestDatabase db;
    seed(db);
    db.exec(QStringLiteral("insert into combounit (name, type) values ('四楼', 3)"));
    // The name set here is the one the record must carry as its operator.
    SignedIn::set(QStringLiteral("Ann"), QStringLiteral("admin"), 1);
    MainWindow w;
    clickAssetNode(QStringLiteral("联想笔记本"), true);
    auto* holding = child<QLineEdit>(&w.main, "modHolding");
    QCOMPARE(holding->text(), QStringLiteral("财务部 / 三楼 / 张三"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("voucher.pdf"));
    // The messages are expected in this order: the first confirmation has nothing chosen, the
    // second has tomorrow's date, the third succeeds and offers to print.
    MessageScript script;
    script.expect(QStringLiteral("调入与调出相同，无需调拨。"), QStringLiteral("信息提示"), Messages::Warning)
        .expect(QStringLiteral("调拨日期不能晚于今天！"))
        .expect(QStringLiteral("是否打印调拨单？"), QStringLiteral("提示"), Messages::Information,
                Messages::AnswerYes);
    // Starts as true so that the check after the click proves the dialog was really closed by the
    // last confirmation.
    bool leftOpen = true;
    // The steps are handed over before btnTransfer is clicked, because the dialog runs inside that
    // click.
    inDialog(
        [&](QDialog* d) {
            auto* ok = child<QPushButton>(d, "bitbtnok");
            ok->click(); // nothing chosen
            auto* branch = child<QComboBox>(d, "cbBranch");
            branch->setCurrentIndex(branch->findText(QStringLiteral("销售部")));
            child<QComboBox>(d, "cbPlace")->setEditText(QStringLiteral("四楼"));
            // Prepares the answer of the employee picker that the next click opens.
            pickNextEmployee(QStringLiteral("2"));
            click(d, "btnPickKeeper");
            QCOMPARE(child<QLineEdit>(d, "edtKeeper")->text(), QStringLiteral("李四"));
            child<QLineEdit>(d, "edtReason")->setText(QStringLiteral("人员调动"));
            auto* date = child<QDateEdit>(d, "dtpDate");
            QCOMPARE(date->date(), QDate::currentDate());
            date->setDate(QDate::currentDate().addDays(1));
            ok->click();
            // After the refusal for the date the dialog is still open and nothing is stored, so
            // the entries can be corrected.
            QCOMPARE(db.count(QStringLiteral("istransfer")), 0);
            date->setDate(QDate::currentDate());
            // Must come before the confirmation, since the print question and the preview follow
            // within the same click.
            printNextPreviewTo(pdf);
            ok->click();
        },
        nullptr, &leftOpen);
    click(&w.main, "btnTransfer");
    VERIFY_SCRIPT(script);
    QVERIFY(!leftOpen);
    QCOMPARE(assetHolding(db), QStringLiteral("2|四楼|李四|2"));
    QCOMPARE(db.scalar(QStringLiteral("select operator || reason from istransfer")).toString(),
             QStringLiteral("Ann人员调动"));
    // The asset page behind the dialog has to show the new holding without being selected again.
    QCOMPARE(holding->text(), QStringLiteral("销售部 / 四楼 / 李四"));
    QVERIFY2(pdfFlat(pdf).contains(folded(QStringLiteral("资产调拨单"))), qPrintable(pdfFlat(pdf)));

    // A scrapped asset is refused before the dialog opens, from the tree's menu as from the page.
    db.exec(QStringLiteral("update dictionary set badnumber = 2 where ID = 3"));
    // No dialog steps are prepared for this part: the single message must be all that happens.
    MessageScript scrapped;
    scrapped.expect(QStringLiteral("该资产已经报废，不能调拨！"));
    w.main.findChild<QAction*>(QStringLiteral("actTransfer"))->trigger();
    VERIFY_SCRIPT(scrapped);
    SignedIn::clear();
}

// Checks the printed voucher by the position of its words, so that a value printed beside the
// wrong label is noticed even when all texts are present.
void TestTransfers::voucherTextsAndPositions()
{
    TestDatabase db;
    seed(db);
    db.exec(QStringLiteral("insert into corpname (Unit) values ('示例有限公司')"));
    // A day other than Today, so the date found on the page can be told to be that of the
    // transfer.
    Transfers::Request r = toSales(QDate(2026, 5, 6));
    QCOMPARE(int(Transfers::transfer(&db.dm->conn, r, Today).result), int(Transfers::Result::Done));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("voucher.pdf"));
    // The table was empty, so the record just written has id 1.
    renderReportPdf(transferVoucherPage(), transferVoucherValues(&db.dm->conn, 1), pdf);
    // An A4 page is 210 mm wide, which is 210 / 25.4 * 72, or about 595 points.
    QVERIFY(pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595")));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    const QVector<PdfWord> words = pdfWords(pdf);
    // Each label with its value on its right in the same row; the incoming side right of the outgoing one.
    const struct {
        const char* label;
        const char* value;
    } pairs[] = {{"资产编号", "PC-0000001"},
                 {"资产名称", "联想笔记本"},
                 {"规格型号", "i5"},
                 {"数", "2"},
                 {"金", "¥10,000.00"},
                 {"批", "王经理"},
                 {"调出部门", "财务部"},
                 {"调入部门", "销售部"},
                 {"调出地点", "三楼"},
                 {"调入地点", "四楼"},
                 {"调出保管人", "张三"},
                 {"调入保管人", "李四"},
                 {"调拨原因", "人员调动"},
                 {"经办人：", "Ann"},
                 {"单号：", "1"}};
    // A label and its value count as one row when their vertical centres are less than 4 apart;
    // centres allow for boxes of different height, which tops would not.
    for (const auto& p : pairs) {
        const PdfWord* label = word(words, QString::fromUtf8(p.label));
        const PdfWord* value = word(words, QString::fromUtf8(p.value));
        // word gives null for a text that is not on the page; this check must stay ahead of the
        // lines that use the pointers.
        QVERIFY2(label && value, p.label);
        QVERIFY2(qAbs(label->box.center().y() - value->box.center().y()) < 4, p.label);
        QVERIFY2(value->box.left() > label->box.right(), p.label);
    }
    QVERIFY(word(words, QStringLiteral("调入部门"))->box.left() >
            word(words, QStringLiteral("财务部"))->box.right());
    QVERIFY(word(words, QStringLiteral("调出部门"))->box.top() <
            word(words, QStringLiteral("调出地点"))->box.top());
    // Titles and signature lines may be split into several words, so they are looked for in the
    // joined text and not through word.
    const QString text = pdfFlat(pdf);
    for (const QString& t : {QStringLiteral("示例有限公司"), QStringLiteral("资产调拨单"),
                             QStringLiteral("调出部门负责人："), QStringLiteral("调入部门负责人："),
                             QStringLiteral("批准人："), chineseShortDate(QDate(2026, 5, 6))})
        QVERIFY2(text.contains(folded(t)), qPrintable(t + u'\n' + text));
    // The signatures come under the cells.
    QVERIFY(word(words, QStringLiteral("经办人："))->box.top() >
            word(words, QStringLiteral("调拨原因"))->box.bottom());
}

// Goes through the transfer query from its criteria to the grid, the asset card, the printed list
// and the exported workbook.
void TestTransfers::transferQueryScreen()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into istransfer (id, listid, caption, transdate, frombranchname, "
                           "tobranchname, operator) values "
                           "(1, 'PC-0000001', '联想笔记本', '2026-02-28', '财务部', '销售部', 'Ann'), "
                           "(2, 'PC-0000001', '联想笔记本', '2026-03-01', '销售部', '技术部', 'Ann'), "
                           "(3, 'PC-0000002', '苹果笔记本', '2026-04-01', '技术部', '财务部', 'Ann')"));
    Tfrmtransquery screen;
    auto* grid = child<DataGrid>(&screen, "DBGridEh1");
    // The screen lists all records as soon as it is made, before any query is run.
    QCOMPARE(grid->rowCount(), 3);
    child<QCheckBox>(&screen, "chkDates")->setChecked(true);
    child<QDateEdit>(&screen, "dtpFrom")->setDate(QDate(2026, 3, 1));
    child<QDateEdit>(&screen, "dtpTo")->setDate(QDate(2026, 12, 31));
    // Each criterion removes something: the start date drops record 1, the department keeps 2 and
    // 3, and the asset name then leaves record 2.
    child<QComboBox>(&screen, "cbDepartment")->setEditText(QStringLiteral("技术部"));
    child<QLineEdit>(&screen, "edtAsset")->setText(QStringLiteral("联想"));
    click(&screen, "btnQuery");
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->cellText(0, 0), QStringLiteral("2"));
    // The footer of the first column holds the number of rows shown, not a sum of ids.
    QCOMPARE(grid->footerText(0), QStringLiteral("1"));

    // A double click opens the card of the row's asset.
    QStringList opened;
    // The opener is replaced to note the number instead of opening a card. It is shared by the
    // whole process and holds a reference to the local list, so it must be taken out again before
    // the list goes out of scope.
    AssetLink::setOpener([&](const QString& listid, QWidget*) { opened << listid; });
    emit grid->view()->doubleClicked(grid->view()->model()->index(0, 3));
    AssetLink::setOpener({});
    QCOMPARE(opened, QStringList({"PC-0000001"}));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    printNextPreviewTo(pdf);
    click(&screen, "btnPrint");
    const QString printed = pdfFlat(pdf);
    QVERIFY2(printed.contains(folded(QStringLiteral("调拨查询"))) &&
                 printed.contains(QStringLiteral("PC-0000001")),
             qPrintable(printed));
    const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
    // Supplies the file name the export would otherwise ask the user for.
    queueFileName(xlsx);
    click(&screen, "btnExport");
    // Each row in the result is an array of cells, and element 1 of a cell is its value.
    const QJsonArray rows = readWorkbook(QStringLiteral("read_xlsx.py"), xlsx)[QStringLiteral("sheets")]
                                .toArray()
                                .at(0)
                                .toObject()[QStringLiteral("rows")]
                                .toArray();
    QCOMPARE(rows.size(), 3); // titles, the transfer, the footer
    QCOMPARE(rows.at(0).toArray().at(4).toArray().at(1).toString(), QStringLiteral("调出部门"));
    QCOMPARE(rows.at(1).toArray().at(7).toArray().at(1).toString(), QStringLiteral("技术部"));
}

using ScreenMaker = std::function<QWidget*()>;
// Qt Test keeps table values by their meta type, so a std::function column has to be declared as
// one, outside any namespace.
Q_DECLARE_METATYPE(ScreenMaker)

void TestTransfers::queryGridsOpenTheCardOfTheirRow_data()
{
    // The row holds a function and not a screen, because a screen may be made only after the test
    // has created its database.
    QTest::addColumn<ScreenMaker>("make");
    QTest::addColumn<QString>("query");
    QTest::newRow("资产资料查询") << ScreenMaker([] { return new TFRMLISTID; }) << "btnAll";
    QTest::newRow("资产借用查询") << ScreenMaker([] { return new Tfrmborquery; }) << "btnAllQuery";
    QTest::newRow("资产领用查询") << ScreenMaker([] { return new Tfrmgetquery; }) << "btnAllQuery";
    QTest::newRow("资产采购查询") << ScreenMaker([] {
        auto* screen = new THistoryQuery(HistoryKinds::Purchase);
        screen->FormShow();
        return screen;
    }) << "btnAll";
}

// Whatever the query lists, a double click on a row must lead to the asset of that row and not to
// the loan or purchase itself.
void TestTransfers::queryGridsOpenTheCardOfTheirRow()
{
    QFETCH(ScreenMaker, make);
    QFETCH(QString, query);
    TestDatabase db;
    seed(db);
    db.exec(QStringLiteral("insert into isbuy (DID, name, buydate, buynumber, buyprice, buymoney) values "
                           "('pc-0000001', '联想笔记本', '2026-01-10', 2, 50000000, 100000000)"));
    // One loan and one requisition, so that the loan query and the requisition query each have a
    // row to show.
    db.exec(QStringLiteral(
        "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, borrownumber, eid, "
        "borrowstatus) values (1, 'PC-0000001', '联想笔记本', '李四', '2026-05-01', 1, 2, 1), "
        "(2, 'PC-0000001', '联想笔记本', '李四', '2026-05-02', 1, 2, 2)"));
    // Takes ownership of the screen the function made, so it is deleted before the database, which
    // was declared earlier.
    std::unique_ptr<QWidget> screen(make());
    click(screen.get(), query);
    auto* grid = child<DataGrid>(screen.get(), "DBGridEh1");
    // Without a row the index used below would be invalid and the double click would prove
    // nothing.
    QVERIFY(grid->rowCount() > 0);
    QStringList opened;
    // The purchase row spells the number in lower case; upper case lets one expectation serve all
    // four screens.
    AssetLink::setOpener([&](const QString& listid, QWidget*) { opened << listid.toUpper(); });
    emit grid->view()->doubleClicked(grid->view()->model()->index(0, 1));
    AssetLink::setOpener({});
    QCOMPARE(opened, QStringList({"PC-0000001"}));
}

// Prints and exports a card with a history long enough for several pages, and checks that the
// heading is repeated and no event is lost.
void TestTransfers::cardPrintsOverPagesWithItsHeader()
{
    TestDatabase db;
    seed(db);
    db.exec(QStringLiteral("insert into corpname (Unit) values ('示例有限公司')"));
    db.exec(QStringLiteral(
        "update dictionary set type = 0 where ID = 3")); // a fixed asset: its depreciation terms
    // 45 repairs after the purchase: three pages of history.
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 45) "
                           "insert into ismaintain (DID, name, buydate, buynumber, buyprice, buymoney, memo) "
                           "select 'PC-0000001', '联想笔记本', date('2026-01-10', '+' || i || ' days'), 1, "
                           "10000, 10000, '维修' || i from n"));
    db.exec(QStringLiteral("insert into isbuy (DID, name, buydate, buynumber, buyprice, buymoney) values "
                           "('PC-0000001', '联想笔记本', '2026-01-10', 2, 50000000, 100000000)"));
    // A transfer whose 说明 takes more than a line of its cell.
    db.exec(QStringLiteral(
        "insert into istransfer (listid, caption, transdate, frombranchname, tobranchname, fromplace, "
        "toplace, fromkeeper, tokeeper, reason) values ('PC-0000001', '联想笔记本', '2026-01-10', "
        "'财务部', '销售部', '三楼东侧档案室', '四楼西侧开放办公区', '张三', '李四', '部门合并后统一调配')"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
    const QString xlsx = dir.filePath(QStringLiteral("card.xlsx"));
    inDialog([&](QDialog* d) {
        auto* history = child<QTableWidget>(d, "tblHistory");
        // One purchase, one transfer and 45 repairs. The repairs run from 2026-01-11 to
        // 2026-02-24, a day apart, so the purchase comes first and repair 45 last.
        QCOMPARE(history->rowCount(), 47);
        QCOMPARE(history->item(0, 1)->text(), QStringLiteral("购买"));
        QCOMPARE(history->item(0, 3)->text(), QStringLiteral("10000.00"));
        QCOMPARE(history->item(46, 6)->text(), QStringLiteral("维修45"));
        auto* fields = child<QTableWidget>(d, "tblFields");
        QStringList shown;
        // A cell may have no item at all; it is taken as empty text. Joining the cells with bars
        // lets a label and the value next to it be checked as one piece.
        for (int r = 0; r < fields->rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                shown << (fields->item(r, c) ? fields->item(r, c)->text() : QString());
        // The transfer was inserted straight into the history table, so the asset itself still has
        // the holding from seed.
        QVERIFY(shown.join(u'|').contains(QStringLiteral("使用部门：|财务部|存放地点：|三楼")));
        QVERIFY(shown.join(u'|').contains(QStringLiteral("原始单价：|¥5,000.00|")));
        QVERIFY2(shown.join(u'|').contains(QStringLiteral("折旧方法：|年限平均法|")),
                 qPrintable(shown.join(u'|')));
        // The net value is still the full purchase sum, two pieces at 5,000.00.
        QVERIFY2(shown.join(u'|').contains(QStringLiteral("净值：|¥10,000.00")),
                 qPrintable(shown.join(u'|')));
        printNextPreviewTo(pdf);
        click(d, "btnPrint");
        queueFileName(xlsx);
        click(d, "btnExport");
    });
    // Returns after the dialog steps given above are done, so both output files can be read from
    // here on.
    Tfrmcard::showCard(QStringLiteral("pc-0000001"), nullptr);

    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    // A form feed ends each page's text. Reading with value gives an empty text for a page that is
    // missing, and the check below then reports it.
    const QStringList pages = pdfText(pdf).split(u'\f');
    for (int p = 0; p < 3; ++p) {
        const QString page = folded(pages.value(p)).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString& t :
             {QStringLiteral("资产卡片"), QStringLiteral("示例有限公司"), QStringLiteral("资产编号："),
              QStringLiteral("PC-0000001"), QStringLiteral("保管人：张三"), QStringLiteral("日期事件数量"),
              QStringLiteral("第%1页，共3页").arg(p + 1)})
            QVERIFY2(page.contains(folded(t)),
                     qPrintable(QStringLiteral("page %1: %2\n%3").arg(p + 1).arg(t, page)));
    }
    QVERIFY(folded(pages.value(2)).contains(QStringLiteral("维修45")));
    const QString first = folded(pages.value(0)).remove(QRegularExpression(QStringLiteral("\\s")));
    // The long reason wraps inside its cell; with the white space removed it must be found in one
    // piece, which a cut-off cell would not give.
    QVERIFY2(first.contains(folded(QStringLiteral("原因：部门合并后统一调配"))), qPrintable(first));
    // Together with the check on the last page this shows that the history really continues over
    // the pages and does not start again.
    QVERIFY(!folded(pages.value(0)).contains(QStringLiteral("维修45")));

    const QJsonArray rows = readWorkbook(QStringLiteral("read_xlsx.py"), xlsx)[QStringLiteral("sheets")]
                                .toArray()
                                .at(0)
                                .toObject()[QStringLiteral("rows")]
                                .toArray();
    // The titles and 47 events; unlike the query's workbook there is no footer row.
    QCOMPARE(rows.size(), 48);
    QCOMPARE(rows.at(0).toArray().at(6).toArray().at(1).toString(), QStringLiteral("说明"));
    QCOMPARE(rows.at(1).toArray().at(0).toArray().at(1).toString(), QStringLiteral("2026-01-10"));
    // The amount is exported as a number of whole currency units, not as text or in the stored
    // ten-thousandths.
    QCOMPARE(rows.at(1).toArray().at(3).toArray().at(1).toDouble(), 10000.0);

    // An unknown number ends in a message, without a dialog to be closed.
    MessageScript missing;
    missing.expect(QStringLiteral("没有这个资产！"));
    Tfrmcard::showCard(QStringLiteral("PC-404"), nullptr);
    VERIFY_SCRIPT(missing);
}

void TestTransfers::cardShowsPicturesOfEachFormat_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << QByteArray("PNG");
    QTest::newRow("jpeg") << QByteArray("JPG");
    QTest::newRow("bmp") << QByteArray("BMP");
}

// Stores a red picture of 40 by 30 in the given format and expects it back on the screen as well
// as on paper.
void TestTransfers::cardShowsPicturesOfEachFormat()
{
    QFETCH(QByteArray, format);
    TestDatabase db;
    seed(db);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, format.constData()));
    db.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (3, ?)"), {bytes});
    Tfrmcard card(QStringLiteral("PC-0000001"));
    // The form is not shown in this test, so the step that fills it is called directly.
    card.FormShow();
    QCOMPARE(child<PictureBox>(&card, "cardPic")->image().size(), QSize(40, 30));
    // On paper as well: the picture's red in the card's picture box.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
    const CardContent content = cardContent(&db.dm->conn, QStringLiteral("PC-0000001"));
    renderReportPdf(cardPages(content), cardValues(content), pdf);
    // The checked point is the middle of that box: 171 mm across and 37 mm down, each plus the
    // margin. At 50 dots per inch this is (10 + 171) / 25.4 * 50, pixel 356, and (10 + 37) / 25.4
    // * 50, pixel 92.
    const QImage page = pdfPageImage(pdf, 50);
    // The box at 152..190 mm across, 18..56 mm down, inside 10 mm margins.
    const QColor centre = page.pixelColor(int((10 + 171) / 25.4 * 50), int((10 + 37) / 25.4 * 50));
    // The bounds leave room for JPEG, which does not bring back the exact red.
    QVERIFY2(centre.red() > 200 && centre.green() < 60, qPrintable(centre.name()));
}

// The test class is declared in this source file and not in a header, so the moc output has to be
// included here for its Q_OBJECT code to be built.
BRIMVALE_TEST_MAIN(TestTransfers)
#include "test_transfers.moc"
