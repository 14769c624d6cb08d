/*
 * Checks the dataset layer and the grids, forms and picture boxes on top of it against real SQLite
 * databases: what is read, what may be edited, and which row is found afterwards. A wrapper around
 * the default SQLite file layer adds the size of each main database read to a shared counter, so a
 * test can prove that pictures stayed on disk. The wrapper must be registered before a connection
 * opens, because SQLite picks the file layer at open time. Most tests fill a fresh TestDatabase,
 * act through one Dataset, and compare the result with what SQL reports independently.
 */
#include "fixture.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/settings.h"
#include "shell/frmmain.h"
#include "widgets/datagrid.h"
#include "widgets/datasource.h"
#include "widgets/gridoutput.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"

#include <QBuffer>
#include <QImage>
#include <QTableView>
#include <QTreeView>
#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace {
// Counts the bytes read from main database files, below the page cache: what the engine really fetched.
std::atomic<qint64> bytesRead{0};
// The file layer that was the default before the wrapper was registered. It is null until then,
// which also tells installCountingVfs() whether it has already run.
sqlite3_vfs* baseVfs = nullptr;

// One block of memory holds two file objects: this struct, which SQLite sees, and directly behind
// it the file object of the wrapped layer.
struct CountingFile {
    // Must stay the first member: SQLite passes its sqlite3_file pointer to the methods below, and
    // counting() casts that same address back to CountingFile.
    sqlite3_file base;
    // Set once at open. It keeps journals, WAL files and temporary files out of the count.
    bool mainDb;
    // The address just past this struct is valid only because installCountingVfs() enlarges
    // szOsFile by sizeof(CountingFile), so SQLite allocates room for both objects.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

// The cast holds only for files opened by countingOpen(), since only those have the CountingFile
// layout.
CountingFile* counting(sqlite3_file* f)
{
    return reinterpret_cast<CountingFile*>(f);
}

// Counts the amount asked for, before the read runs, so a short or failed read counts in full. A
// page served from SQLite's page cache never gets here and adds nothing.
int countedRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    if (counting(f)->mainDb)
        bytesRead += amount;
    // The wrapped method must be given its own file object; passing f on would make it read
    // CountingFile as its private data.
    sqlite3_file* r = counting(f)->real();
    return r->pMethods->xRead(r, buffer, amount, offset);
}

// Generates a method that swaps the wrapper for the wrapped file and returns that file's result
// unchanged. The call argument refers to the local r, so every use below has to name the file that
// way.
#define FORWARD(name, signature, call)                                                                       \
    int name signature                                                                                       \
    {                                                                                                        \
        sqlite3_file* r = counting(f)->real();                                                               \
        return r->pMethods->call;                                                                            \
    }
// These forward without counting. That includes fFetch, so bytesRead covers only what passes
// through xRead, not memory-mapped pages.
FORWARD(fClose, (sqlite3_file * f), xClose(r))
FORWARD(fWrite, (sqlite3_file * f, const void* b, int n, sqlite3_int64 o), xWrite(r, b, n, o))
FORWARD(fTruncate, (sqlite3_file * f, sqlite3_int64 size), xTruncate(r, size))
FORWARD(fSync, (sqlite3_file * f, int flags), xSync(r, flags))
FORWARD(fFileSize, (sqlite3_file * f, sqlite3_int64* size), xFileSize(r, size))
FORWARD(fLock, (sqlite3_file * f, int lock), xLock(r, lock))
FORWARD(fUnlock, (sqlite3_file * f, int lock), xUnlock(r, lock))
FORWARD(fCheckReserved, (sqlite3_file * f, int* out), xCheckReservedLock(r, out))
FORWARD(fControl, (sqlite3_file * f, int op, void* arg), xFileControl(r, op, arg))
FORWARD(fSectorSize, (sqlite3_file * f), xSectorSize(r))
FORWARD(fDeviceChars, (sqlite3_file * f), xDeviceCharacteristics(r))
FORWARD(fShmMap, (sqlite3_file * f, int pg, int size, int extend, void volatile** p),
        xShmMap(r, pg, size, extend, p))
FORWARD(fShmLock, (sqlite3_file * f, int offset, int n, int flags), xShmLock(r, offset, n, flags))
FORWARD(fShmUnmap, (sqlite3_file * f, int del), xShmUnmap(r, del))
FORWARD(fFetch, (sqlite3_file * f, sqlite3_int64 o, int n, void** p), xFetch(r, o, n, p))
FORWARD(fUnfetch, (sqlite3_file * f, sqlite3_int64 o, void* p), xUnfetch(r, o, p))
#undef FORWARD

void fShmBarrier(sqlite3_file* f)
{
    // Written out by hand because the barrier returns void, while the FORWARD macro produces
    // functions that return int.
    sqlite3_file* r = counting(f)->real();
    r->pMethods->xShmBarrier(r);
}

// The entries are positional and must follow the member order of sqlite3_io_methods. Version 3
// announces both the shared memory methods and the fetch pair, so the wrapped file has to offer
// them as well.
const sqlite3_io_methods countingMethods = {
    3,        fClose,      countedRead,    fWrite,   fTruncate,   fSync,        fFileSize,
    fLock,    fUnlock,     fCheckReserved, fControl, fSectorSize, fDeviceChars, fShmMap,
    fShmLock, fShmBarrier, fShmUnmap,      fFetch,   fUnfetch,
};

// Opens the wrapped file in the space behind the CountingFile and then puts the counting methods
// in front of it. The wrapped layer receives baseVfs, not the wrapper, as its own VFS.
int countingOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = counting(f);
    // SQLite passes exactly one file type flag on open, so this bit separates the database itself
    // from its journals and temporary files.
    file->mainDb = flags & SQLITE_OPEN_MAIN_DB;
    // Cleared first, so that after a failed open a null here reliably means that the wrapped layer
    // left nothing to close.
    file->real()->pMethods = nullptr;
    const int rc = baseVfs->xOpen(baseVfs, name, file->real(), flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even if the open failed. Mirroring the wrapped
    // file's state makes it close exactly when there is something to close.
    file->base.pMethods = file->real()->pMethods ? &countingMethods : nullptr;
    return rc;
}

// Registers the wrapper as the default VFS for the process. Connections that are already open keep
// the layer they were opened with.
void installCountingVfs()
{
    // SQLite keeps the pointer it is given and does not copy the struct, so it has to outlive this
    // call.
    static sqlite3_vfs vfs;
    if (baseVfs)
        return;
    // Has to be looked up before the registration below; afterwards the default would be the
    // wrapper itself, and countingOpen() would call itself without end.
    baseVfs = sqlite3_vfs_find(nullptr);
    // Copying takes over everything that is not about open files, such as deleting, path handling
    // and time, together with the private data those functions rely on.
    vfs = *baseVfs;
    // The struct is laid out for version 3 at most; a base that reports less keeps its lower
    // number, so SQLite does not call entries the base lacks.
    vfs.iVersion = qMin(baseVfs->iVersion, 3);
    vfs.zName = "counting";
    // Room for the wrapper and the wrapped file in one allocation. With 8-byte pointers the
    // wrapper takes 16 bytes (pointer, bool, padding), so the wrapped object starts at offset 16,
    // suitably aligned.
    vfs.szOsFile = int(sizeof(CountingFile)) + baseVfs->szOsFile;
    vfs.xOpen = countingOpen;
    // The 1 makes it the default, so connections that name no VFS go through it without any change
    // to the code that opens them.
    sqlite3_vfs_register(&vfs, 1);
}

// A valid BMP of about the given size.
QByteArray bmp(int bytes, Qt::GlobalColor color)
{
    // Three bytes per pixel give the side, rounded down to a multiple of 4 so that rows need no
    // padding. For 300000 bytes: sqrt(100000) is 316, and 316 * 316 * 3 makes 299568 bytes of
    // pixels. For 20000 the side drops from 81 to 80.
    const int side = int(std::sqrt(bytes / 3.0)) & ~3;
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(color);
    return encodeBmp(image);
}

// Reads the picture straight from its own table, past the field that the main table's dataset
// offers. It looks up by rowid, so it relies on the picture table's id being its rowid.
QByteArray pictureRow(TestDatabase& db, const QString& table, qint64 id)
{
    Dataset q(&db.dm->conn);
    q.open(QStringLiteral("select pic from %1 where rowid=?").arg(table), {id});
    return q.blob(QStringLiteral("pic"));
}

// Returns true only for DbError and types derived from it. Any other exception passes through and
// is not mistaken for the expected refusal.
bool throwsDbError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DbError&) {
        return true;
    }
    return false;
}
} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase() first. A slot ending in
// _data supplies the rows for the slot of the same name, which then runs once per row.
class TestDataset : public QObject {
    Q_OBJECT
private slots:
    // Runs before any test has opened a database, which is what lets the counter see every later
    // connection.
    void initTestCase() { installCountingVfs(); }
    void treeListsAndExportReadNoPictureBytes();
    void picturesAreKeptInTheirOwnTable();
    void boundPictureShownLaterIsTheRowsPicture();
    void statementsOverSeveralTablesAreReadOnly_data();
    void statementsOverSeveralTablesAreReadOnly();
    void footerSumsFollowWritesAndDeletes();
    void marksFindRowsAfterManyDeletes();
    void locateComparesStoredValues_data();
    void locateComparesStoredValues();
    void locateFollowsChangedRows();
    void fittedWidthsAreTheWidestTexts();
    void treeCursorReadsOtherFieldsOnDemand();
    void rowReaderGetsColumnsRowsKeepNone();
    void statementCacheIsBounded();
    void appendedNumberIsBound_data();
    void appendedNumberIsBound();
    void oneStatementServesEveryAppendedNumber();
};

void TestDataset::treeListsAndExportReadNoPictureBytes()
{
    // On a server the file reads do not happen in this process, so the counter has nothing to
    // measure.
    if (testsOnServer())
        QSKIP("counts the bytes read from the encrypted file below its page cache");
    TestDatabase db;
    // Large enough to stand out: the tree, the lists and the exports together must cost fewer
    // bytes than one of these pictures, so a single one read by mistake breaks the limit.
    const QByteArray picture = bmp(300000, Qt::darkCyan);
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    for (int id = 3; id <= 5; ++id) {
        // Two lent and two scrapped: the counts stood behind the picture in the old row layout.
        db.exec(
            QStringLiteral("insert into dictionary (ID, PID, caption, listid, buynumber, borrow, badnumber) "
                           "values (?, 2, ?, ?, 9, 2, 2)"),
            {id, QStringLiteral("资产%1").arg(id), QStringLiteral("PC-000000%1").arg(id)});
        db.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"), {id, picture});
    }
    db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                           "values (1, 'PC-0000003', '张三', 2, 1)"));
    for (int id = 1; id <= 2; ++id) {
        db.exec(
            QStringLiteral("insert into employee (id, name, status, branch, pay) values (?, ?, 1, 1, 3000)"),
            {id, QStringLiteral("员工%1").arg(id)});
        db.exec(QStringLiteral("insert into employee_pic (id, pic) values (?, ?)"), {id, picture});
    }
    // Start from an empty page cache.
    db.dm->open(db.path(), defaultDatabasePassword());
    // Reset after the reopening, so that neither the inserts above nor the opening itself is
    // counted.
    bytesRead = 0;

    Tfrmmain main;
    main.show();
    QApplication::processEvents();
    // Record 1 is the top node and record 2 its only child; the three assets with PID 2 hang below
    // that.
    QCOMPARE(childCount(childNode(main.TreeView1->model()->index(0, 0), 0)), 3);
    // The first two statements select every column, which includes the picture field the dataset
    // adds; the third names its columns and has no picture among them.
    const QStringList lists = {QStringLiteral("select * from dictionary where listid is not null"),
                               QStringLiteral("select * from employee"),
                               QStringLiteral("select listid, caption, borrow, badnumber from dictionary")};
    for (const QString& sql : lists) {
        Dataset rows(&db.dm->conn);
        rows.open(sql);
        DataGrid grid;
        grid.setDataset(&rows);
        grid.show();
        QApplication::processEvents();
        fitcolumns(&grid);
        // exportgrid() is given no file name, so one has to be waiting in the queue before it is
        // called.
        queueFileName(db.folder() + QStringLiteral("/list.xls"));
        exportgrid(&grid);
        renderGridPdf(&grid, db.folder() + QStringLiteral("/list.pdf"), QStringLiteral("清单"));
        // A grid that had loaded nothing would also keep the byte count low, so the rows are
        // compared too.
        QCOMPARE(grid.rowCount(), rows.recordCount());
    }
    QVERIFY2(bytesRead < picture.size(), qPrintable(QString::number(bytesRead)));

    // The counter does see pictures: opening an asset's page shows its picture.
    main.TreeView1->setCurrentIndex(childNode(childNode(main.TreeView1->model()->index(0, 0), 0), 1));
    QVERIFY2(bytesRead < picture.size(), "selecting a node read the picture of the hidden asset page");
    // Only now does the asset page become visible, so only now may its picture be fetched.
    // Selecting the node alone, as checked just before, must not do it.
    main.TreeView1DblClick();
    QApplication::processEvents();
    // Pages are read whole, so fetching the picture costs at least its own size.
    QVERIFY(bytesRead >= picture.size());
    auto* box = main.findChild<PictureBox*>(QStringLiteral("modPic"));
    QVERIFY(box->isVisible());
    QCOMPARE(box->bytes(), picture);
}

void TestDataset::picturesAreKeptInTheirOwnTable()
{
    TestDatabase db;
    const QByteArray first = bmp(20000, Qt::red);
    const QByteArray second = bmp(30000, Qt::blue);
    for (const QString& table : {QStringLiteral("dictionary"), QStringLiteral("employee")}) {
        // The main tables must not have the column themselves, compared without regard to case.
        // The field that datasets show is put together from the separate table.
        for (const TableColumn& column : tableColumns(&db.dm->conn, table))
            QVERIFY2(column.name.compare(QLatin1String("pic"), Qt::CaseInsensitive) != 0, qPrintable(table));
    }

    Dataset assets(&db.dm->conn);
    assets.open(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    // Selecting every column offers the picture field although the table has none, and its name is
    // matched in any case.
    QVERIFY(assets.hasColumn(QStringLiteral("PIC")));
    assets.append();
    assets.setValue(QStringLiteral("caption"), QStringLiteral("打印机"));
    assets.setValue(QStringLiteral("pic"), first);
    assets.post();
    // No ID was set, so this is the number the insert assigned, taken over into the current row by
    // post(). The picture row has to carry the same number.
    const qint64 id = assets.integer(QStringLiteral("ID"));
    QCOMPARE(pictureRow(db, QStringLiteral("dictionary_pic"), id), first);
    QCOMPARE(assets.blob(QStringLiteral("pic")), first);

    // A statement that names the field reads it too; one that does not, does not offer it.
    Dataset named(&db.dm->conn);
    named.open(QStringLiteral("select caption, Pic from dictionary where ID=?"), {id});
    QCOMPARE(named.blob(QStringLiteral("pic")), first);
    named.open(QStringLiteral("select caption from dictionary"));
    QVERIFY(!named.hasColumn(QStringLiteral("pic")));

    assets.edit();
    assets.setValue(QStringLiteral("pic"), second);
    assets.post();
    QCOMPARE(assets.blob(QStringLiteral("pic")), second);
    // Replacing a picture overwrites its row; a second one must not appear beside it.
    QCOMPARE(db.count(QStringLiteral("dictionary_pic")), 1);
    assets.edit();
    // An empty picture is stored as no row at all, so the count drops to 0 and not to a row with
    // an empty value.
    assets.setValue(QStringLiteral("pic"), QByteArray());
    assets.post();
    QCOMPARE(db.count(QStringLiteral("dictionary_pic")), 0);
    // Stores a picture again, so that the removal that follows has one to take along.
    assets.edit();
    assets.setValue(QStringLiteral("pic"), first);
    assets.post();
    // Deleting the row deletes its picture.
    assets.remove();
    QCOMPARE(db.count(QStringLiteral("dictionary_pic")), 0);

    // Employee photos are keyed by the employee number.
    Dataset employees(&db.dm->conn);
    employees.openTable(QStringLiteral("employee"));
    employees.append();
    employees.setValue(QStringLiteral("id"), 7);
    employees.setValue(QStringLiteral("name"), QStringLiteral("李四"));
    employees.setValue(QStringLiteral("pic"), second);
    employees.post();
    QCOMPARE(pictureRow(db, QStringLiteral("employee_pic"), 7), second);
    // A second dataset reads from the database, so the check does not rest on values that the
    // editing dataset still holds.
    Dataset one(&db.dm->conn);
    one.open(QStringLiteral("select * from employee where id=7"));
    QCOMPARE(one.blob(QStringLiteral("pic")), second);
    // Deletes by a plain statement and not through Dataset::remove(), so the photo has to go
    // without the dataset's help.
    db.exec(QStringLiteral("delete from employee where id=7"));
    QCOMPARE(db.count(QStringLiteral("employee_pic")), 0);

    // A row and its picture are written together or not at all: without a number no photo can be kept.
    employees.append();
    employees.setValue(QStringLiteral("name"), QStringLiteral("王五"));
    employees.setValue(QStringLiteral("pic"), first);
    // The photo cannot be stored without an id, and post() must then undo the employee row as
    // well. Both counts are 0 because employee 7 was deleted above.
    QVERIFY(throwsDbError([&] { employees.post(); }));
    QCOMPARE(db.count(QStringLiteral("employee")), 0);
    QCOMPARE(db.count(QStringLiteral("employee_pic")), 0);
}

void TestDataset::boundPictureShownLaterIsTheRowsPicture()
{
    TestDatabase db;
    const QByteArray red = bmp(20000, Qt::red);
    const QByteArray blue = bmp(20000, Qt::blue);
    db.exec(QStringLiteral("insert into dictionary (ID, caption) values (1, 'a'), (2, 'b'), (3, 'c')"));
    db.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (1, ?), (2, ?)"), {red, blue});
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    QWidget page;
    auto* box = new PictureBox(&page);
    DataSource source(&d);
    source.bind(box, QStringLiteral("pic"));
    // Record numbers count from 0, so this is the row with ID 2, the blue picture. Moving on
    // before anything reads the box checks that no earlier row's picture is kept.
    d.setRecNo(1);
    // Hidden: nothing is read until the bytes are needed, and then they are the row's that was current.
    d.first();
    QCOMPARE(box->bytes(), red);
    d.setRecNo(1);
    // Row 3 has no picture. Showing the page now must give an empty box, not the blue picture of
    // the row passed on the way.
    d.last();
    page.show();
    QVERIFY(box->bytes().isEmpty());
    // The box is visible now, so moving the dataset has to update it without another call to
    // show().
    d.setRecNo(1);
    QCOMPARE(box->bytes(), blue);
}

void TestDataset::statementsOverSeveralTablesAreReadOnly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("join") << "select * from dictionary d join isborrow b on b.aid = d.listid";
    QTest::newRow("comma join") << "select * from dictionary, isborrow where aid = listid";
    // Only one table is involved here, but the rows come from a nested select, which is enough to
    // make the statement read-only.
    QTest::newRow("derived table") << "select * from (select * from isborrow) where borrowstatus = 1";
    // The rows come from isborrow alone, yet a second table in the condition already makes the
    // statement read-only.
    QTest::newRow("subquery") << "select * from isborrow where aid in (select listid from dictionary)";
    QTest::newRow("union") << "select id, aid from isborrow union select ID, listid from dictionary";
    // In this case and the two after it, a result row can stand for several stored rows, so there
    // is no single row that an edit could be written to.
    QTest::newRow("group by") << "select aid, count(*) from isborrow group by aid";
    QTest::newRow("distinct") << "select distinct aid from isborrow";
    QTest::newRow("aggregate") << "select count(*), max(borrownumber) from isborrow";
}

void TestDataset::statementsOverSeveralTablesAreReadOnly()
{
    QFETCH(QString, sql);
    TestDatabase db;
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid) values (1, 0, 'a', 'PC-1')"));
    db.exec(QStringLiteral(
        "insert into isborrow (id, aid, borrownumber, borrowstatus) values (5, 'PC-1', 1, 1)"));
    Dataset d(&db.dm->conn);
    d.open(sql);
    // There has to be a current row, or edit() and remove() could refuse merely because the result
    // is empty. The union gives two rows, (1, 'PC-1') and (5, 'PC-1'); the others give one.
    QVERIFY(d.recordCount() > 0);
    QVERIFY(throwsDbError([&] { d.edit(); }));
    QVERIFY(throwsDbError([&] { d.append(); }));
    QVERIFY(throwsDbError([&] { d.remove(); }));
    QCOMPARE(db.count(QStringLiteral("dictionary")), 1);
    QCOMPARE(db.count(QStringLiteral("isborrow")), 1);
    // Counting the same statement in SQL shows that the refused append() left no unfinished row
    // behind in the dataset.
    QCOMPARE(d.recordCount(), db.scalar(QStringLiteral("select count(*) from (") + sql + u')').toInt());

    // The single-table statement stays editable.
    Dataset plain(&db.dm->conn);
    plain.open(QStringLiteral("select * from isborrow where borrowstatus = 1"));
    plain.edit();
    plain.setValue(QStringLiteral("borrownumber"), 2);
    plain.post();
    QCOMPARE(db.scalar(QStringLiteral("select borrownumber from isborrow")).toInt(), 2);
}

void TestDataset::footerSumsFollowWritesAndDeletes()
{
    TestDatabase db;
    for (int i = 1; i <= 50; ++i)
        db.exec(QStringLiteral("insert into isbuy (DID, buynumber, buymoney) values (?, ?, ?)"),
                {QStringLiteral("PC-%1").arg(i), i, i * 12345});
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from isbuy order by ID"));
    DataGrid grid;
    grid.setColumns({QStringLiteral("DID"), QStringLiteral("buynumber"), QStringLiteral("buymoney")});
    grid.setFooterCount(QStringLiteral("DID"));
    grid.setFooterSum(QStringLiteral("buynumber"));
    grid.setFooterSum(QStringLiteral("buymoney"));
    grid.setDataset(&d);
    // Compares the footers with totals computed by the database, so it can be repeated after each
    // change. total() is used because it yields 0 for no rows, where sum() would yield null.
    const auto check = [&] {
        QCOMPARE(grid.rowCount(), db.count(QStringLiteral("isbuy")));
        QCOMPARE(grid.footerValue(0).toLongLong(), qlonglong(db.count(QStringLiteral("isbuy"))));
        QCOMPARE(grid.footerValue(1).toLongLong(),
                 db.scalar(QStringLiteral("select total(buynumber) from isbuy")).toLongLong());
        QCOMPARE(
            grid.footerValue(2).value<Money>(),
            Money::fromUnits(db.scalar(QStringLiteral("select total(buymoney) from isbuy")).toLongLong()));
    };
    check();
    // Row 10 counted from 0 has buynumber 11. The sum of 1 to 50 is 1275, so the footer goes to
    // 1275 - 11 + 1000 = 2264.
    d.setRecNo(10);
    d.edit();
    d.setValue(QStringLiteral("buynumber"), 1000);
    // Money is stored as whole units of 0.0001, so 7.5 becomes 75000 in the column and in the
    // total.
    d.setValue(QStringLiteral("buymoney"), QStringLiteral("7.5"));
    d.post();
    check();
    // The new row leaves DID unset, yet the expected count is the number of all rows. The negative
    // number lowers the sum from 2264 to 2261, and 0.0001 adds exactly one unit.
    d.append();
    d.setValue(QStringLiteral("buynumber"), -3);
    d.setValue(QStringLiteral("buymoney"), QStringLiteral("0.0001"));
    d.post();
    check();
    for (int row : {0, 20, 49}) {
        d.setRecNo(row);
        d.remove();
        check();
    }
    // Rows changed behind the dataset count again when it is refreshed.
    db.exec(QStringLiteral("update isbuy set buynumber = buynumber + 1"));
    d.refresh();
    check();
}

void TestDataset::marksFindRowsAfterManyDeletes()
{
    TestDatabase db;
    // One transaction around the 700 inserts saves a commit to disk for each of them.
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 700; ++i)
        db.exec(QStringLiteral("insert into dictionary (ID, caption) values (?, ?)"),
                {i, QString::number(i)});
    db.exec(QStringLiteral("COMMIT"));
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    // Looks up a mark before the first delete, so that the later deletes have to keep positions
    // right that were already worked out.
    QVERIFY(d.gotoBookmark(d.markAt(0)));
    // More deletes than the index takes before it is rebuilt, from everywhere, with appends between.
    QSet<qint64> gone;
    for (int k = 0; k < 400; ++k) {
        // Steps of 37 wrapped at the current count spread the deletes over the list. Round 1 takes
        // row 37; in round 20 there are 700 - 20 + 1 = 681 rows left, so 740 wraps to row 59.
        d.setRecNo((k * 37) % d.recordCount());
        // Has to be read before remove(), which makes another row the current one.
        gone.insert(d.integer(QStringLiteral("ID")));
        d.remove();
        // Appends in rounds 0, 50 and so on up to 350, eight in all, so the list ends at 700 - 400
        // + 8 = 308 rows.
        if (k % 50 == 0) {
            d.append();
            d.setValue(QStringLiteral("caption"), QStringLiteral("new"));
            d.post();
        }
        // Checks every seventh round and the last nine. The first row, one a third of the way down
        // and the last show positions shifted by different numbers of deletes.
        if (k % 7 == 0 || k > 390) {
            for (int row : {0, d.recordCount() / 3, d.recordCount() - 1}) {
                const qint64 mark = d.markAt(row);
                // Moves away first, so that the row number compared below comes from
                // gotoBookmark() and not from where the cursor happened to stand.
                d.first();
                QVERIFY(d.gotoBookmark(mark));
                QCOMPARE(d.recNo(), row);
            }
        }
    }
    for (qint64 id : gone)
        QVERIFY(!d.gotoBookmark(id));
    QCOMPARE(d.recordCount(), db.count(QStringLiteral("dictionary")));
}

void TestDataset::locateComparesStoredValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<int>("found"); // ID of the row found, 0 for none
    // Text is compared without regard to case, but as a whole: the two cases after this one differ
    // in the last character or go on past the stored text, and find nothing.
    QTest::newRow("text, other case") << "listid"
                                      << "pc-0000002" << 2;
    QTest::newRow("text, differs at the end") << "listid"
                                              << "PC-0000009" << 0;
    QTest::newRow("text, longer") << "listid"
                                  << "PC-00000021" << 0;
    QTest::newRow("integer") << "buynumber"
                             << "12" << 2;
    // The sought text has to be what the field shows, not just equal in value: 012 does not find
    // 12, and 7.50 further down does not find 7.5.
    QTest::newRow("integer, not as shown") << "buynumber"
                                           << "012" << 0;
    // A null shows as empty text, so seeking an empty text finds the row whose number is null.
    QTest::newRow("integer, empty finds the null") << "buynumber"
                                                   << "" << 3;
    // The column holds 75000 units, shown as 7.5. Rows 2 and 3 both have that price, and the first
    // of them is expected.
    QTest::newRow("currency as shown") << "buyprice"
                                       << "7.5" << 2;
    QTest::newRow("currency, not as shown") << "buyprice"
                                            << "7.50" << 0;
    QTest::newRow("currency, not a number") << "buyprice"
                                            << "abc" << 0;
    QTest::newRow("date") << "buydate"
                          << "2020-05-06" << 2;
    QTest::newRow("date, another day") << "buydate"
                                       << "2020-05-07" << 0;
}

void TestDataset::locateComparesStoredValues()
{
    QFETCH(QString, column);
    QFETCH(QString, sought);
    QFETCH(int, found);
    TestDatabase db;
    db.exec(QStringLiteral(
        "insert into dictionary (ID, listid, buynumber, buyprice, buydate) values "
        "(1, 'PC-0000001', 3, 10000, '2019-01-01'), (2, 'PC-0000002', 12, 75000, '2020-05-06'),"
        "(3, 'PC-0000003', NULL, 75000, '2020-05-06')"));
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    // Starts on row 3, which shares price and date with row 2. A search that began at the current
    // row would stop there and give the wrong ID.
    d.last();
    QCOMPARE(d.locate(column, sought), found != 0);
    if (found) {
        QCOMPARE(d.integer(QStringLiteral("ID")), qint64(found));
        QCOMPARE(d.text(column).compare(sought, Qt::CaseInsensitive), 0);
    }
}

void TestDataset::locateFollowsChangedRows()
{
    TestDatabase db;
    db.exec(
        QStringLiteral("insert into system (user, allow) values ('Alice', 'a'), ('bob', 'b'), ('BOB', 'c'), "
                       "('carol', 'd')"));
    Dataset d(&db.dm->conn);
    d.openTable(QStringLiteral("system"));
    // Leaves the cursor on the row it finds, and the remove() and edit() calls below act on that
    // row. Changing the order of the lookups changes which row they hit.
    const auto found = [&](const QString& user) {
        return d.locate(QStringLiteral("user"), user) ? d.text(QStringLiteral("allow")) : QString();
    };
    QCOMPARE(found(QStringLiteral("Bob")), QStringLiteral("b"));
    // Removes the row 'bob' with b, so the next lookup has to fall through to 'BOB' with c.
    d.remove();
    QCOMPARE(found(QStringLiteral("bob")), QStringLiteral("c"));
    QVERIFY(d.locate(QStringLiteral("user"), QStringLiteral("CAROL")));
    d.edit();
    // The row with d changes from carol to Bob. It has to vanish under the old name and be found
    // under the new one, but only behind the row with c.
    d.setValue(QStringLiteral("user"), QStringLiteral("Bob"));
    d.post();
    QCOMPARE(found(QStringLiteral("carol")), QString());
    // The first row of a text is found first, whatever order the rows took it in.
    QCOMPARE(found(QStringLiteral("BOB")), QStringLiteral("c"));
    d.remove();
    QCOMPARE(found(QStringLiteral("bob")), QStringLiteral("d"));
    d.append();
    d.setValue(QStringLiteral("user"), QStringLiteral("bOb"));
    d.setValue(QStringLiteral("allow"), QStringLiteral("e"));
    d.post();
    QCOMPARE(found(QStringLiteral("bob")), QStringLiteral("d"));
    // The lookup just before left the cursor on the row with d. Renaming it leaves e as the only
    // Bob.
    d.edit();
    d.setValue(QStringLiteral("user"), QStringLiteral("dave"));
    d.post();
    QCOMPARE(found(QStringLiteral("bob")), QStringLiteral("e"));
    QCOMPARE(found(QStringLiteral("Dave")), QStringLiteral("d"));
    QCOMPARE(found(QStringLiteral("alice")), QStringLiteral("a"));
}

void TestDataset::fittedWidthsAreTheWidestTexts()
{
    TestDatabase db;
    db.exec(QStringLiteral("BEGIN"));
    // Enough different values that only the widest candidates are measured exactly.
    for (int i = 0; i < 3000; ++i) {
        // Mixes wide and narrow characters in independent cycles, so the text with the most
        // characters need not be the widest. For i = 27 it is the two ideographs six times, then
        // bbbb, then WW.
        const QString name = QStringLiteral("资产").repeated(i % 7) +
                             QString(QChar(u'a' + i % 26)).repeated(i % 23) +
                             QStringLiteral("W").repeated(i % 5);
        // The multiplied and wrapped numbers come in no sorted order, odd rows are negative, and
        // two of three memos are null, so the widest cell can be anywhere in its column.
        db.exec(QStringLiteral(
                    "insert into isbuy (DID, name, buydate, buynumber, buyprice, memo) values (?,?,?,?,?,?)"),
                {QStringLiteral("X-%1").arg(i * 7919 % 100003), name,
                 QDate(2000, 1, 1).addDays(i * 13).toString(Qt::ISODate),
                 (i % 2 ? -1 : 1) * (i * 7919 % 100003), qlonglong(i) * 123457 % 987654321,
                 i % 3 ? QVariant() : QVariant(i)});
    }
    db.exec(QStringLiteral("COMMIT"));
    Dataset d(&db.dm->conn);
    d.open(QStringLiteral("select * from isbuy"));
    DataGrid grid;
    grid.setDataset(&d);
    const QFontMetricsF metrics(grid.view()->font());
    QVector<int> columns;
    for (int c = 0; c < grid.columnCount(); ++c)
        columns << c;
    // The result follows the order of the columns asked for. As those are 0, 1, 2 and so on,
    // widest[c] below is the width of column c.
    const QVector<qreal> widest = grid.widestTexts(columns, metrics);
    for (int c : columns) {
        // Measures each cell of the column directly, the slow way, as the reference for the faster
        // search.
        qreal exact = 0;
        for (int row = 0; row < grid.rowCount(); ++row)
            exact = qMax(exact, metrics.horizontalAdvance(grid.cellText(row, c)));
        // Half a pixel is allowed between the two ways of measuring. The call for a single column,
        // however, must agree with the call for several.
        QVERIFY2(qAbs(widest[c] - exact) < 0.5, qPrintable(grid.columnField(c)));
        QCOMPARE(grid.widestText(c, metrics), widest[c]);
    }
}

void TestDataset::treeCursorReadsOtherFieldsOnDemand()
{
    TestDatabase db;
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备'), (2, 1, '笔记本')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, memo, buynumber, buyprice) "
        "values (3, 2, 'ThinkPad', 'PC-1', '旧', 4, 25000), (5, 2, 'MacBook', 'PC-2', '新', 1, 100),"
        "(6, 2, 'Dell', 'PC-3', '', 2, 100)"));
    Tfrmmain main;
    main.FormShow();
    // The form moves this shared dataset when the tree selection changes, so selecting a node
    // below sets its current row.
    Dataset* cursor = db.dm->ADOQuery;
    main.TreeView1->setCurrentIndex(childNode(childNode(main.TreeView1->model()->index(0, 0), 0), 0));
    QCOMPARE(cursor->text(QStringLiteral("caption")), QStringLiteral("ThinkPad"));
    QCOMPARE(cursor->text(QStringLiteral("memo")), QStringLiteral("旧"));
    QCOMPARE(cursor->money(QStringLiteral("buyprice")), Money::parse("2.5"));
    // Changes a single field of a row that was not read whole. Posting must write 4 + 1 = 5 and
    // leave the memo as stored, not blank it.
    cursor->edit();
    cursor->setValue(QStringLiteral("buynumber"), cursor->integer(QStringLiteral("buynumber")) + 1);
    cursor->post();
    QCOMPARE(db.scalar(QStringLiteral("select buynumber from dictionary where ID=3")).toInt(), 5);
    QCOMPARE(db.scalar(QStringLiteral("select memo from dictionary where ID=3")).toString(),
             QStringLiteral("旧"));
    QCOMPARE(cursor->text(QStringLiteral("memo")), QStringLiteral("旧"));

    // The rows stay as they were when read: writes through another dataset or a statement do not show
    // in fields the cursor had not read yet.
    Dataset other(&db.dm->conn);
    other.open(QStringLiteral("select * from dictionary where ID=5"));
    other.edit();
    other.setValue(QStringLiteral("memo"), QStringLiteral("改"));
    other.post();
    db.exec(QStringLiteral("update dictionary set buynumber = 99"));
    // Row 5 was not visited before the two writes above, but its fields must still show the values
    // from the time the tree was read: the old memo, and 1 instead of 99.
    QVERIFY(cursor->locate(QStringLiteral("ID"), QStringLiteral("5")));
    QCOMPARE(cursor->text(QStringLiteral("memo")), QStringLiteral("新"));
    QCOMPARE(cursor->integer(QStringLiteral("buynumber")), qint64(1));
    QVERIFY(cursor->locate(QStringLiteral("ID"), QStringLiteral("6")));
    QCOMPARE(cursor->integer(QStringLiteral("buynumber")), qint64(2));
    // Only refresh() brings in the outside writes, and the cursor now shows 99.
    cursor->refresh();
    QCOMPARE(cursor->integer(QStringLiteral("buynumber")), qint64(99));

    // Cells by position of rows not read whole: a later column comes from the file, a picture reads as
    // null, and a deleted row reports every column.
    QVERIFY(cursor->locate(QStringLiteral("ID"), QStringLiteral("3")));
    QCOMPARE(cursor->storedAt(cursor->recNo(), cursor->columnIndex(QStringLiteral("memo"))).toString(),
             QStringLiteral("旧"));
    QVERIFY(cursor->locate(QStringLiteral("ID"), QStringLiteral("6")));
    const int dell = cursor->recNo();
    QCOMPARE(cursor->integerAt(dell, cursor->columnIndex(QStringLiteral("buynumber"))), qint64(99));
    QVERIFY(cursor->columnIndex(QStringLiteral("pic")) >= 0);
    QVERIFY(cursor->valueAt(dell, cursor->columnIndex(QStringLiteral("pic"))).isNull());
    QVERIFY(cursor->locate(QStringLiteral("ID"), QStringLiteral("5")));
    QVector<QVariant> removed;
    // rowRemoved hands over the values from before the delete. They are copied here because the
    // row itself is gone once remove() returns.
    connect(cursor, &Dataset::rowRemoved, this,
            [&](int, const QVector<QVariant>& before) { removed = before; });
    cursor->remove();
    QCOMPARE(removed.size(), cursor->columnCount());
    // The signal has to carry the memo as of the last refresh, the text written by the other
    // dataset, although the cursor had not been asked for it on this row.
    QCOMPARE(removed.value(cursor->columnIndex(QStringLiteral("memo"))).toString(), QStringLiteral("改"));
}

// The reader sees the named columns of every row once, in row order; the rows still give every field, as
// they stood when read, after a refresh too.
void TestDataset::rowReaderGetsColumnsRowsKeepNone()
{
    TestDatabase db;
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, memo) values (4, 0, '电脑', NULL, '甲'), "
        "(2, 4, '笔记本', 'PC-1', '乙'), (9, 4, NULL, 'pc-2', '丙')"));
    Dataset rows(&db.dm->conn);
    rows.setSql(QStringLiteral("SELECT * FROM dictionary ORDER BY ID"));
    QStringList seen;
    // Registered before open(), because the reader is called while the rows are being read. Cells
    // are numbered by the order of the names given here, not by the table: 0 is listid, 1 is ID, 2
    // is caption.
    rows.setRowReader({QStringLiteral("listid"), QStringLiteral("ID"), QStringLiteral("caption")},
                      [&](const RowCells& cells) {
                          seen << QStringLiteral("%1:%2/%3/%4")
                                      .arg(cells.mark())
                                      .arg(cells.text(0))
                                      .arg(cells.integer(1))
                                      .arg(cells.text(2));
                      });
    rows.open();
    // Inserted as 4, 2, 9 but seen as 2, 4, 9, following the statement's order. The mark equals
    // the ID, and a null listid or caption arrives as empty text.
    QCOMPARE(seen, (QStringList{"2:PC-1/2/笔记本", "4:/4/电脑", "9:pc-2/9/"}));
    QCOMPARE(rows.recordCount(), 3);
    db.exec(QStringLiteral("update dictionary set memo='改' where ID=4"));
    QCOMPARE(rows.markAt(1), qint64(4));
    // Row 1 is the one with ID 4. Its memo was not among the reader's columns, and it still shows
    // the text from before the update.
    QCOMPARE(rows.textAt(1, rows.columnIndex(QStringLiteral("memo"))), QStringLiteral("甲"));
    rows.setRecNo(2);
    QCOMPARE(rows.text(QStringLiteral("listid")), QStringLiteral("pc-2"));
    QCOMPARE(rows.integer(QStringLiteral("PID")), qint64(4));
    rows.refresh();
    // refresh() reads the rows again without calling the reader, so the list keeps its three
    // entries.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(rows.recordCount(), 3);
    QCOMPARE(rows.textAt(1, rows.columnIndex(QStringLiteral("memo"))), QStringLiteral("改"));
    // The cursor is still on ID 9, the one row whose caption is null.
    QCOMPARE(rows.text(QStringLiteral("caption")), QString());
}

void TestDataset::statementCacheIsBounded()
{
    TestDatabase db;
    Connection& conn = db.dm->conn;
    // The number is written into the text, so each round brings a statement not seen before, three
    // times as many as the cache may hold.
    for (int i = 0; i < 3 * Connection::MaxCachedStatements; ++i)
        conn.exec(QStringLiteral("update endid set borrownum = %1").arg(i));
    QVERIFY(conn.cachedStatements() <= Connection::MaxCachedStatements);
    // A statement that was let go is prepared again when it comes back.
    conn.exec(QStringLiteral("update endid set borrownum = 0"));
    QCOMPARE(db.scalar(QStringLiteral("select borrownum from endid")).toInt(), 0);
}

// Each row gives a statement, the text expected after bindTrailingNumber(), and the parameters
// expected with it. Rows whose two texts are equal are those that must be left alone.
void TestDataset::appendedNumberIsBound_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("prepared");
    QTest::addColumn<QVariantList>("params");
    const QVariantList none;
    QTest::newRow("at the end") << "select * from isborrow where id=42"
                                << "select * from isborrow where id=?" << QVariantList{42};
    // The blanks between the comparison and the number go with the number, while all other spacing
    // and the tail stay as they were.
    QTest::newRow("blanks and a tail")
        << "select *  from employee where  id= 7 order by id "
        << "select *  from employee where  id=? order by id " << QVariantList{7};
    QTest::newRow("negative, after >=") << "select * from t where n>=-3"
                                        << "select * from t where n>=?" << QVariantList{-3};
    // The number comes after the existing parameter, so adding it at the end of the list keeps
    // values and question marks in the same order.
    QTest::newRow("after a parameter")
        << "select * from t where a=? and b=5"
        << "select * from t where a=? and b=?" << QVariantList{QStringLiteral("x"), 5};
    // Here the number stands before the question mark. Appending it to the list would bind x to b
    // and 5 to a, so the statement is left as it is.
    QTest::newRow("before a parameter")
        << "select * from t where b=5 and a=?"
        << "select * from t where b=5 and a=?" << QVariantList{QStringLiteral("x")};
    // The digits belong to a text value, so replacing them would change what is compared. In the
    // next case a quoted text merely follows the number, and that one is left alone too.
    QTest::newRow("inside a quoted text") << "select * from t where a='b=5'"
                                          << "select * from t where a='b=5'" << none;
    QTest::newRow("quote after it") << "select * from t where b=5 and a='x'"
                                    << "select * from t where b=5 and a='x'" << none;
    QTest::newRow("a decimal") << "select * from t where a=1.5"
                               << "select * from t where a=1.5" << none;
    QTest::newRow("a name") << "select * from t where a=b2"
                            << "select * from t where a=b2" << none;
}

void TestDataset::appendedNumberIsBound()
{
    QFETCH(QString, sql);
    QFETCH(QString, prepared);
    QFETCH(QVariantList, params);
    QVariantList bound;
    // Gives the statement's own question mark its value. This has to be looked at before the call
    // below, which may add a question mark of its own.
    if (sql.contains(u'?'))
        bound << QStringLiteral("x");
    bindTrailingNumber(sql, bound);
    QCOMPARE(sql, prepared);
    QCOMPARE(bound.size(), params.size());
    // Compared as text, so the integer type in which the number is bound does not matter.
    for (int i = 0; i < params.size(); ++i)
        QCOMPARE(bound[i].toString(), params[i].toString());
}

void TestDataset::oneStatementServesEveryAppendedNumber()
{
    TestDatabase db;
    for (int id = 1; id <= 40; ++id)
        db.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"),
                {id, QStringLiteral("部门%1").arg(id)});
    Connection& conn = db.dm->conn;
    Dataset row(&conn);
    // Opened once before counting, so that the shared statement is already cached when the number
    // is taken.
    row.open(QStringLiteral("select * from bra where branch=1"));
    const int before = conn.cachedStatements();
    for (int id = 1; id <= 40; ++id) {
        // The texts differ only in the number at the end. Checking each name shows that the shared
        // statement was given the new number and did not return the previous row.
        row.open(QStringLiteral("select * from bra where branch=") + QString::number(id));
        QCOMPARE(row.recordCount(), 1);
        QCOMPARE(row.text(QStringLiteral("name")), QStringLiteral("部门%1").arg(id));
    }
    // Forty further openings must not add a single entry, which holds only if they all use the
    // same prepared text.
    QCOMPARE(conn.cachedStatements(), before);
    // The statement as written stays what the dataset tells.
    QCOMPARE(row.sql(), QStringLiteral("select * from bra where branch=40"));
}

// TestDataset is declared in a source file and not in a header, so its generated moc code is
// included below, where the class is complete.
BRIMVALE_TEST_MAIN(TestDataset)
#include "test_dataset.moc"
