/*
 * Runs stocktakes through their screen and through the Stocktake functions, then compares the
 * database, the grids and the scan line with what was scanned. Tests that scan fill a fresh
 * database with seedCatalogue(), start a stocktake over a scope, and feed numbers in as a scanner
 * would, by key presses ending in Enter. The catalogue has to be seeded first, because a stocktake
 * records its expected items when it is created. The program can also run as its own second
 * process: with --scan-child it scans until the kill test ends it.
 */
#include "fixture.h"

#include "assets/stocktake.h"
#include "data/errors.h"
#include "data/settings.h"
#include "shell/commandmap.h"
#include "shell/frmmain.h"
#include "widgets/datagrid.h"
#include "widgets/elidedlabel.h"
#include "widgets/modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

class TestStocktake : public QObject {
    Q_OBJECT
private slots:
    void newStocktakeRecordsTheScope();
    void scanBoxCountsEachKindOfScan();
    void undoTakesBackTheLatestScan();
    void importFileCountsEveryLine();
    void finishShowsTheReportAndClosesForScans();
    void killBetweenScansLosesNone();
    void opensAsAWorkspaceTab();
    void scanBoxKeepsTheFocus();
};

namespace {
// Two classes: 电脑设备 with 笔记本 (two assets, one of them partly scrapped and lent) and 台式机; 家具 with
// 桌子 outside a scope of 电脑设备.
void seedCatalogue(TestDatabase& db)
{
    // PID points to the parent class and 0 marks the top level. Class rows carry an autoid, asset
    // rows a listid.
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid) values (1, 0, '电脑设备', null), "
        "(2, 1, '笔记本', 'PC'), (3, 1, '台式机', 'DT'), (6, 0, '家具', null), (8, 6, '桌子', 'ZZ')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, buynumber, badnumber, borrow) values "
        "(4, 2, '联想笔记本', 'PC-0000001', 4, 1, 2), (5, 2, '苹果笔记本', 'PC-0000002', 2, 0, 0), "
        "(7, 3, '戴尔台式机', 'DT-0000001', 1, 0, 0), (9, 8, '会议桌', 'ZZ-0000001', 1, 0, 0)"));
    // Only the loan with borrowstatus 1 is expected in a stocktake's onloan and borrowers. The
    // asset's borrow of 2 covers statuses 1 and 2 together; the 3 pieces with status 0 are in
    // neither figure.
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) values "
                           "(1, 'PC-0000001', '张三', 1, 1), (2, 'PC-0000001', '李四', 1, 2), "
                           "(3, 'PC-0000001', '王五', 3, 0)"));
}

// "新建盘点" through the screen, picking the scope node by its caption.
void createThroughScreen(Tfrmstocktake& screen, const QString& scope, const QString& memo)
{
    // Handed over before the click, since the steps have to run while the dialog opened by btnNew
    // is up.
    inDialog([&](QDialog* d) {
        auto* tree = child<QTreeWidget>(d, "treeScope");
        // Without MatchRecursive only top-level items would be searched and a subclass such as 桌子
        // would not be found.
        const QList<QTreeWidgetItem*> found = tree->findItems(scope, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!found.isEmpty(), qPrintable(scope));
        tree->setCurrentItem(found.first());
        child<QLineEdit>(d, "edtMemo")->setText(memo);
        click(d, "btnOk");
    });
    click(&screen, "btnNew");
}

// A scanner: the characters as key presses into the scan box, then Enter.
void scanKeys(Tfrmstocktake& screen, const QString& text)
{
    auto* box = child<QLineEdit>(&screen, "edtScan");
    // One control character is enough to set the whole text at once. Enter is still a key press in
    // both cases, so the screen handles the scan in the same way.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; }))
        box->setText(text); // a line edit takes no control characters from key presses
    else
        QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

QString lastLine(Tfrmstocktake& screen)
{
    // The full text is read because the label's visible text may be cut short with an ellipsis.
    return child<ElidedLabel>(&screen, "lblScan")->fullText();
}

qint64 found(TestDatabase& db, const QString& listid)
{
    // The query does not filter by stocktake, so it suits tests with a single one. A number
    // without a row also gives 0.
    return db.scalar(QStringLiteral("select found from stocktakeitem where listid=?"), {listid}).toLongLong();
}

// The grid's cells of the asset's row, by column title.
QString gridCell(Tfrmstocktake& screen, const QString& listid, const QString& title)
{
    // The column is looked up among the visible titles, and cell 0 holds the asset number. The
    // text returned for a missing asset makes a failed comparison tell it apart from an empty
    // cell.
    auto* grid = child<DataGrid>(&screen, "gridItems");
    const int column = int(grid->visibleTitles().indexOf(title));
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->cellText(row, 0) == listid)
            return grid->cellText(row, column);
    return QStringLiteral("(no row)");
}
} // namespace

void TestStocktake::newStocktakeRecordsTheScope()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmstocktake screen;
    // The memo is typed with spaces around it and must be stored without them.
    createThroughScreen(screen, QStringLiteral("电脑设备"), QStringLiteral(" 年终盘点 "));
    QCOMPARE(db.scalar("select scope || '|' || scopename || '|' || memo from stocktake").toString(),
             QStringLiteral("1|电脑设备|年终盘点"));
    // Expected on site: bought less scrapped less out; on loan: the loans still out, not requisitions.
    Dataset items(&db.dm->conn);
    items.open("select listid, caption, expected, onloan, borrowers, found from stocktakeitem order by id");
    QStringList rows;
    for (items.first(); !items.eof(); items.next())
        rows << QStringList{items.text("listid"), items.text("caption"),   items.text("expected"),
                            items.text("onloan"), items.text("borrowers"), items.text("found")}
                    .join(u'|');
    // PC-0000001 has 4 bought, 1 scrapped and 2 out, so 4 - 1 - 2 = 1 is expected on site. Assets
    // of both subclasses are taken in, while ZZ-0000001 lies outside the scope and gets no row.
    QCOMPARE(rows, (QStringList{"PC-0000001|联想笔记本|1|1|张三(1)|0", "PC-0000002|苹果笔记本|2|0||0",
                                "DT-0000001|戴尔台式机|1|0||0"}));
    QCOMPARE(child<DataGrid>(&screen, "gridItems")->rowCount(), 3);
    QVERIFY(child<QLineEdit>(&screen, "edtScan")->isEnabled());

    // A subclass scope and the whole catalogue; the list shows the newest first.
    createThroughScreen(screen, QStringLiteral("桌子"), QString());
    // current() has moved on to the stocktake just created, so only its own items are counted: one
    // asset under 桌子, then all four.
    QCOMPARE(db.count("stocktakeitem", "stocktake=?", {screen.current()}), 1);
    createThroughScreen(screen, QStringLiteral("全部资产"), QString());
    QCOMPARE(db.count("stocktakeitem", "stocktake=?", {screen.current()}), 4);
    auto* takes = child<DataGrid>(&screen, "gridTakes");
    QCOMPARE(takes->rowCount(), 3);
    QCOMPARE(takes->cellText(0, 2), QStringLiteral("全部资产"));
    // Row 2 is the oldest stocktake. It is still running, so starting newer ones does not close
    // it.
    QCOMPARE(takes->cellText(2, 4), QStringLiteral("进行中"));
}

void TestStocktake::scanBoxCountsEachKindOfScan()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmstocktake screen;
    createThroughScreen(screen, QStringLiteral("电脑设备"), QString());
    // Deleted while the stocktake runs: it keeps its row, number and name. Added to the scope (a new
    // asset, one moved in from outside): neither was there at the start.
    db.exec("delete from dictionary where ID=7");
    db.exec("insert into dictionary (ID, PID, caption, listid, buynumber) values (10, 2, '新笔记本', "
            "'PC-0000003', 1)");
    db.exec("insert into dictionary (ID, PID, caption, listid, buynumber) values (11, 6, '书柜', "
            "'ZZ-0000002', 1)");
    db.exec("update dictionary set PID=3 where ID=11");
    // Longer than a stored number may be. The scan is not refused but cut to MaxNumberLength and
    // kept as an unknown number.
    const QString longScan = QString(1000, u'X');
    // The cases build on each other: counts are running totals over one stocktake. Blank input and
    // control characters leave the total at 4 and the line unchanged. PC-0000002 is reported as a
    // repeat at its third scan, when 3 found exceed the 2 expected.
    const struct {
        QString typed;
        QString line; // empty: the line before stays
        int scans;    // stored scans after it
    } cases[] = {
        {"  pc-0000002 ", "PC-0000002 苹果笔记本：实有 1，应有 2", 1},
        {"PC-0000002", "PC-0000002 苹果笔记本：实有 2，应有 2", 2},
        {"ZZ-0000001", "范围外：ZZ-0000001 会议桌", 3},
        {"NO-1", "未知编号：NO-1", 4},
        {"", "", 4},
        {"\x01\x02\x1b", "", 4},
        {"DT-0000001", "DT-0000001 戴尔台式机：实有 1，应有 1", 5},
        {longScan, "未知编号：" + longScan.left(Stocktake::MaxNumberLength), 6},
        {"PC-0000002", "重复扫描：PC-0000002 苹果笔记本：实有 3，应有 2", 7},
        {"PC-0000003", "盘点开始后新增：PC-0000003 新笔记本", 8},
        {"ZZ-0000002", "盘点开始后新增：ZZ-0000002 书柜", 9},
    };
    QStringList colours;
    QString line;
    for (const auto& c : cases) {
        scanKeys(screen, c.typed);
        if (!c.line.isEmpty())
            line = c.line;
        QCOMPARE(lastLine(screen), line);
        QCOMPARE(db.count("stocktakescan"), c.scans);
        // The box is emptied after ignored input too, so leftovers cannot run into the next
        // number.
        QVERIFY(child<QLineEdit>(&screen, "edtScan")->text().isEmpty());
        colours << child<QLabel>(&screen, "lblScan")->styleSheet();
    }
    // A repeat and a late addition each in a colour of their own.
    QCOMPARE(colours[0], colours[1]);
    // Five colours for eleven inputs: counted, out of scope, unknown, repeat and late addition.
    // The ignored inputs add none of their own.
    QCOMPARE(QSet<QString>(colours.begin(), colours.end()).size(), 5);
    QCOMPARE(found(db, "PC-0000002"), 3);
    QCOMPARE(found(db, "PC-0000001"), 0);
    QCOMPARE(gridCell(screen, "PC-0000002", "实有"), QStringLiteral("3"));
    QCOMPARE(gridCell(screen, "PC-0000002", "差异"), QStringLiteral("1"));
    // The asset was deleted from the catalogue above, so its name can only come from what the
    // stocktake recorded at the start.
    QCOMPARE(gridCell(screen, "DT-0000001", "资产名称"), QStringLiteral("戴尔台式机"));
    // Kind 0 is a counted scan, 1 out of scope, 2 unknown and 3 added since the start. The repeat,
    // seventh in the list, is stored as 0 like any other counted scan.
    QCOMPARE(
        db.scalar("select group_concat(kind) from (select kind from stocktakescan order by id)").toString(),
        QStringLiteral("0,0,1,2,0,2,0,3,3"));
    // Rows coloured by state: missing, more than expected, as expected.
    QAbstractItemModel* model = child<DataGrid>(&screen, "gridItems")->view()->model();
    // Rows follow the order of the items: 0 is PC-0000001, 1 is PC-0000002, 2 is DT-0000001.
    const auto colour = [&](int row) { return model->data(model->index(row, 0), Qt::BackgroundRole); };
    QVERIFY(colour(1).isValid());
    QVERIFY(colour(0) != colour(2)); // PC-0000001 none of 1, DT-0000001 1 of 1
    QVERIFY(colour(1) !=
            colour(2)); // PC-0000002 3 of 2
                        // The counted row is the grid's current row; the lines are listed newest first.
    QCOMPARE(child<DataGrid>(&screen, "gridItems")->view()->currentIndex().row(), 1);
    auto* lines = child<QListWidget>(&screen, "lstScans");
    // One line for each stored scan; the two ignored inputs leave none. The first scan is
    // therefore the last item, at index 8.
    QCOMPARE(lines->count(), 9);
    QCOMPARE(lines->item(8)->text(), QStringLiteral("PC-0000002 苹果笔记本：实有 1，应有 2"));
}

void TestStocktake::undoTakesBackTheLatestScan()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmstocktake screen;
    createThroughScreen(screen, QStringLiteral("电脑设备"), QString());
    scanKeys(screen, "PC-0000001");
    scanKeys(screen, "PC-0000001");
    scanKeys(screen, "NO-1");
    // The latest scan is the unknown number, so taking it back leaves the asset's count at 2.
    click(&screen, "btnUndo");
    QCOMPARE(lastLine(screen), QStringLiteral("已撤销：NO-1"));
    QCOMPARE(found(db, "PC-0000001"), 2);
    click(&screen, "btnUndo");
    QCOMPARE(lastLine(screen), QStringLiteral("已撤销：PC-0000001"));
    QCOMPARE(found(db, "PC-0000001"), 1);
    QCOMPARE(gridCell(screen, "PC-0000001", "实有"), QStringLiteral("1"));
    click(&screen, "btnUndo");
    QCOMPARE(found(db, "PC-0000001"), 0);
    QCOMPARE(db.count("stocktakescan"), 0);
    MessageScript script;
    // A fourth undo finds nothing left and says so, instead of pushing the count below zero.
    script.expect(QStringLiteral("没有可撤销的扫描！"));
    click(&screen, "btnUndo");
    VERIFY_SCRIPT(script);
    // The focus must be back in the scan box even after a message, or the next scan would go
    // astray.
    QCOMPARE(screen.focusWidget(), child<QLineEdit>(&screen, "edtScan"));
}

void TestStocktake::importFileCountsEveryLine()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmstocktake screen;
    createThroughScreen(screen, QStringLiteral("电脑设备"), QString());
    const QString path = db.folder() + "/scans.txt";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Mixes both line endings, lower case, a blank line, spaces around a number, a line of control
    // characters and a last line with no line end. Four lines count (PC-0000001 twice, DT-0000001,
    // PC-0000002), one is out of scope and one unknown. The blank and control lines are skipped,
    // which leaves 6 stored scans.
    file.write("PC-0000001\r\npc-0000001\n\nZZ-0000001\nNOPE\n  DT-0000001  \n\x01\x02\nPC-0000002");
    file.close();
    // The file name is queued before the click, because the import asks for it while the click is
    // being handled.
    queueFileName(path);
    click(&screen, "btnImport");
    QCOMPARE(lastLine(screen), QStringLiteral("导入完毕：计数 4，范围外 1，未知编号 1"));
    QCOMPARE(found(db, "PC-0000001"), 2);
    QCOMPARE(found(db, "DT-0000001"), 1);
    QCOMPARE(found(db, "PC-0000002"), 1);
    QCOMPARE(db.count("stocktakescan"), 6);
    QCOMPARE(gridCell(screen, "PC-0000001", "差异"), QStringLiteral("1"));

    // A file that cannot be read: the error names it and nothing is counted.
    QVERIFY_THROWS_EXCEPTION(
        FileError, Stocktake::importFile(db.dm->conn, screen.current(), db.folder() + "/missing.txt"));
    QCOMPARE(db.count("stocktakescan"), 6);
}

void TestStocktake::finishShowsTheReportAndClosesForScans()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmstocktake screen;
    createThroughScreen(screen, QStringLiteral("电脑设备"), QString());
    db.exec("insert into dictionary (ID, PID, caption, listid, buynumber) values (10, 2, '新笔记本', "
            "'PC-0000003', 1)");
    // NO-1 and no-1 differ only in case and have to end up as one line of the report with a count
    // of 2.
    for (const char* scan :
         {"PC-0000001", "PC-0000001", "DT-0000001", "ZZ-0000001", "NO-1", "no-1", "PC-0000003"})
        scanKeys(screen, scan);
    const QString xls = db.folder() + "/report.xls";
    QStringList report;
    MessageScript script;
    script.expectConfirm(QStringLiteral("确定完成本次盘点吗？完成后不能再扫描。"), QStringLiteral("提示"),
                         Messages::Information, Messages::AnswerYes);
    // Queued before btnFinish is clicked: finishing first asks for confirmation, then opens the
    // report in a dialog, where the cells are read and exported.
    inDialog([&](QDialog* d) {
        auto* grid = child<DataGrid>(d, "gridReport");
        for (int row = 0; row < grid->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 7; ++column)
                cells << grid->cellText(row, column);
            report << cells.join(u'|');
        }
        queueFileName(xls);
        click(d, "btnExport");
    });
    click(&screen, "btnFinish");
    VERIFY_SCRIPT(script);
    // kind, number, name, expected, found, difference, on loan
    QCOMPARE(report, (QStringList{"盘亏|PC-0000002|苹果笔记本|2|0|-2|0", "盘盈|PC-0000001|联想笔记本|1|2|1|1",
                                  "借出|PC-0000001|联想笔记本|1|2|1|1", "范围外|ZZ-0000001|会议桌||1||",
                                  "盘点开始后新增|PC-0000003|新笔记本||1||", "未知编号|NO-1|||2||"}));
    const QJsonArray rows = readXlsRows(xls);
    QCOMPARE(rows.size(), 1 + 6 + 1); // titles, the rows, the footer
    // Index 0 holds the titles, so the report's first line is at 1 and its sixth at 6.
    QCOMPARE(rows[1].toArray()[1].toArray()[1].toString(), QStringLiteral("PC-0000002"));
    QCOMPARE(rows[6].toArray()[0].toArray()[1].toString(), QStringLiteral("未知编号"));

    // Closed: no more scans, whichever way they come; reopened later it is read-only.
    QVERIFY(!child<QLineEdit>(&screen, "edtScan")->isEnabled());
    QVERIFY(!child<QPushButton>(&screen, "btnUndo")->isEnabled());
    // The functions are called directly because the disabled widgets would hide whether they
    // refuse on their own. For the import the error is a DbError rather than a FileError, so it is
    // the closed stocktake that stops it.
    QVERIFY_THROWS_EXCEPTION(DbError, Stocktake::scan(db.dm->conn, screen.current(), "PC-0000002"));
    QVERIFY_THROWS_EXCEPTION(DbError, Stocktake::undoLast(db.dm->conn, screen.current()));
    QVERIFY_THROWS_EXCEPTION(DbError, Stocktake::importFile(db.dm->conn, screen.current(), db.path()));
    QCOMPARE(db.count("stocktakescan"), 7);
    QCOMPARE(child<DataGrid>(&screen, "gridTakes")->cellText(0, 4), QStringLiteral("已完成"));
    // A new screen opens the stocktake by itself, without being given its id. The report stays
    // available although scanning and importing are disabled.
    Tfrmstocktake reopened;
    QCOMPARE(reopened.current(), screen.current());
    QVERIFY(!child<QLineEdit>(&reopened, "edtScan")->isEnabled());
    QVERIFY(!child<QPushButton>(&reopened, "btnImport")->isEnabled());
    QVERIFY(child<QPushButton>(&reopened, "btnReport")->isEnabled());
    QVERIFY(child<QLabel>(&reopened, "lblTitle")->text().contains(QStringLiteral("已完成")));
    QCOMPARE(gridCell(reopened, "PC-0000001", "实有"), QStringLiteral("2"));
}

// The scans of a second process that is killed (SIGKILL) right after its last one are all in the database.
void TestStocktake::killBetweenScansLosesNone()
{
    TestDatabase db;
    seedCatalogue(db);
    // Scope 0 takes in the whole catalogue, so the child's ZZ-0000001 scans are counted too.
    const qint64 id = Stocktake::create(db.dm->conn, 0, QStringLiteral("全部资产"), QString());
    // This process gives up its data module before the other one starts scanning. The pointer is
    // cleared until a new module is opened for the checks.
    delete db.dm;
    db.dm = nullptr;
    const int scans = 25;
    QProcess scanner;
    // Starts this same program again. With the program's name these make the five arguments main()
    // looks for.
    scanner.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--scan-child"), db.name(), QString::number(id), QString::number(scans)});
    QVERIFY(scanner.waitForStarted());
    QByteArray told;
    // Output may arrive in pieces, so it is collected until the whole last line is there. Each
    // wait for more output is limited to a minute.
    while (!told.contains(QByteArray("scanned ") + QByteArray::number(scans) + '\n')) {
        QVERIFY2(scanner.waitForReadyRead(60000), qPrintable(scanner.readAllStandardError()));
        told += scanner.readAllStandardOutput();
    }
    scanner.kill();
    QVERIFY(scanner.waitForFinished());
    // CrashExit shows that the child was stopped by the kill and did not end in an orderly way
    // that could have saved pending scans.
    QCOMPARE(scanner.exitStatus(), QProcess::CrashExit);

    db.dm = new Tdm;
    openTestDatabase(*db.dm, db.name());
    QCOMPARE(db.count("stocktakescan", "stocktake=?", {id}), scans);
    // The child scans PC-0000001 on odd turns and ZZ-0000001 on even ones: of 25 scans, (25 + 1) /
    // 2 = 13 and 25 / 2 = 12.
    QCOMPARE(found(db, "PC-0000001"), (scans + 1) / 2);
    QCOMPARE(found(db, "ZZ-0000001"), scans / 2);
}

void TestStocktake::opensAsAWorkspaceTab()
{
    TestDatabase db;
    Tfrmmain main;
    main.FormShow();
    child<QAction>(&main, "mnuStocktake")->trigger();
    auto* screen =
        qobject_cast<Tfrmstocktake*>(main.workspace->currentWidget()->findChild<QWidget*>("frmstocktake"));
    QVERIFY(screen);
    QCOMPARE(main.workspace->tabText(main.workspace->currentIndex()), QStringLiteral("资产盘点"));
    // Choosing the command again must bring up the existing tab, not make a second screen.
    child<QAction>(&main, "mnuStocktake")->trigger();
    QCOMPARE(main.findChildren<Tfrmstocktake*>().size(), 1);
}

// In the real window: after a click in the asset tree, after another tab, the scan box has the focus and a
// scan typed then is counted; a long name neither widens the window nor shows beyond the line.
void TestStocktake::scanBoxKeepsTheFocus()
{
    TestDatabase db;
    seedCatalogue(db);
    const QString longName =
        QStringLiteral("联想 ThinkPad X1 Carbon 笔记本电脑（第十一代，16GB 内存，1TB 固态硬盘）").repeated(4);
    // Changed before the stocktake is created, because the item keeps the name the asset had at
    // that moment.
    db.exec("update dictionary set caption=? where ID=5", {longName});
    Tfrmmain main;
    main.FormShow();
    main.resize(1000, 700);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    child<QAction>(&main, "mnuStocktake")->trigger();
    auto* screen = main.findChild<Tfrmstocktake*>();
    const int stocktakeTab = main.workspace->currentIndex();
    createThroughScreen(*screen, QStringLiteral("全部资产"), QString());
    // The dialog for the new stocktake had the activation. The window needs it back, since
    // QApplication::focusWidget() depends on the active window.
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    auto* scan = child<QLineEdit>(screen, "edtScan");
    const auto typeScan = [&](const QString& number) {
        // Lets pending events run first, so a focus change that the screen has only queued takes
        // effect. The keys then go to whichever widget has the focus, as a real scanner's would.
        QTest::qWait(0);
        QCOMPARE(QApplication::focusWidget(), scan);
        QTest::keyClicks(QApplication::focusWidget(), number);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };

    QTreeView* tree = main.TreeView1;
    const QModelIndex node = treeNode(tree, QStringLiteral("笔记本"));
    QVERIFY(node.isValid());
    // A node under a collapsed parent has no visible rectangle, so the click below would miss it
    // without expanding and scrolling.
    tree->expand(node.parent());
    tree->scrollTo(node);
    QTest::qWait(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
    QCOMPARE(tree->currentIndex(), node);
    typeScan(QStringLiteral("PC-0000002"));
    QCOMPARE(found(db, "PC-0000002"), 1);

    main.workspace->setCurrentIndex(0);
    // Puts the focus outside the stocktake on purpose: coming back to its tab has to move it into
    // the scan box again.
    tree->setFocus();
    main.workspace->setCurrentIndex(stocktakeTab);
    typeScan(QStringLiteral("DT-0000001"));
    QCOMPARE(found(db, "DT-0000001"), 1);

    // Measured before the next scan puts the long name on the line, and compared afterwards to
    // show that the window has not grown.
    const int width = main.width();
    typeScan(QStringLiteral("PC-0000002"));
    auto* line = child<ElidedLabel>(screen, "lblScan");
    QVERIFY(line->fullText().contains(longName));
    // The visible text ends in an ellipsis and fits the label, while fullText() still holds the
    // complete name.
    QVERIFY(line->text().endsWith(QChar(0x2026)));
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
    QCOMPARE(main.width(), width);
}

namespace {
// The second process: opens the stocktake in its screen, scans by key presses, tells each scan, then
// waits to be killed.
int scanChild(const QString& database, qint64 id, int scans)
{
    Tdm data;
    openTestDatabase(data, database);
    Tfrmstocktake screen;
    screen.openStocktake(id);
    for (int i = 1; i <= scans; ++i) {
        scanKeys(screen, i % 2 ? QStringLiteral("PC-0000001") : QStringLiteral("ZZ-0000001"));
        std::printf("scanned %d\n", i);
        // Standard output is a pipe here and would be buffered. Flushing after each finished scan
        // lets the parent kill the process as soon as the last one is reported.
        std::fflush(stdout);
    }
    // Never returns, so the process can only end from outside.
    for (;;)
        QTest::qWait(1000);
}
} // namespace

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    // Checked before the tests start, so that Qt Test does not take the child's arguments for its
    // own.
    if (argc == 5 && QByteArray(argv[1]) == "--scan-child")
        return scanChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(),
                         QByteArray(argv[4]).toInt());
    return execTests<TestStocktake>(argc, argv);
}

#include "test_stocktake.moc"
