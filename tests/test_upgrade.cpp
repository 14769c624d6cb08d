// Schema versions: files of every earlier layout open, upgrade without losing a byte and are checked;
// newer, damaged and foreign files are refused untouched; the administrator's command line.
#include "fixture.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/schemaversion.h"
#include "data/settings.h"
#include "data/upgrade.h"
#include "settings/sysinit.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>

// Builds database files of earlier layouts, brings them up to the current layout and compares what
// they hold before and after. A typical test writes a file, records contents() and fileBytes(),
// triggers the upgrade through Tdm::open, a restore, an initialisation or the program's command
// line, and then reads the file again. The helpers open files with a plain Connection, which
// leaves the layout as it is, so the state before an upgrade has to be taken that way. The test
// binary also serves as its own child process, which main() turns into a bare upgrade that can be
// killed midway.
class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    void upgradedLayoutIsTheSchemasLayout();
    void upgradeKeepsEveryValueAndPicture_data();
    void upgradeKeepsEveryValueAndPicture();
    void upgradeFromEveryEarlierLayout_data();
    void upgradeFromEveryEarlierLayout();
    void depreciationDefaultsForExistingRows();
    void badFilesAreRefusedUntouched_data();
    void badFilesAreRefusedUntouched();
    void failedStepIsNamedAndRolledBack();
    void restoreUpgradesTheCopyNotTheBackup();
    void restoreRefusesNewerAndIncompleteBackups();
    void initialisationUpgradesAnOlderTemplate();
    void killedUpgradeLeavesOldOrNewFile();
    void twoUpgradesAtOnceUpgradeOnce();
    void upgradedFileIsCompact();
    void commandLine_data();
    void commandLine();
    void windowOpensTheNamedFile();
};

namespace {
const QString Key = defaultDatabasePassword();
// contents() selects from each of these tables in this order, so a table belongs here only if
// every layout being compared has it. Tables that a later step creates, such as depreciation,
// would make the query fail on an older file.
const QStringList ProgramTables = {
    QStringLiteral("dictionary"), QStringLiteral("isbuy"),    QStringLiteral("ismaintain"),
    QStringLiteral("isbad"),      QStringLiteral("isborrow"), QStringLiteral("endid"),
    QStringLiteral("bra"),        QStringLiteral("employee"), QStringLiteral("combounit"),
    QStringLiteral("purvey"),     QStringLiteral("corpname"), QStringLiteral("system")};

// A step that adds a column with a value in existing rows needs that column listed here. Otherwise
// contents() would show it after the upgrade but not before, and the comparisons would fail.
const QStringList DefaultedColumns = {QStringLiteral("dmethod"), QStringLiteral("dlife"),
                                      QStringLiteral("drate")};

// Replaces the whole file. A failure ends the test process, so callers have nothing to check, and
// the QFile closes on return, before a caller opens the path again.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString readText(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    // An empty file counts as unreadable: as a schema it would quietly create a database without
    // tables.
    if (bytes.isEmpty())
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(bytes);
}

QString firstLayoutSchema()
{
    return readText(QStringLiteral(BRIMVALE_TESTS_DIR "/data/schema_v1.sql"));
}

// The same seed gives the same bytes, so a run can be repeated. The size must be at least 8,
// because index 7 is set to zero; code that treated the picture as text would cut it there.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(rng.generate());
    bytes[7] = '\0'; // a picture is bytes, not text
    return bytes;
}

// Rows of one statement, every value with its storage class, as text.
QStringList rows(Connection& conn, const QString& sql, const QVariantList& params = {})
{
    QStringList out;
    eachRow(conn, sql, params, [&](const Statement& row) {
        QStringList values;
        // Each value becomes "class:hex", so an integer 1 reads 1:31. The class in front tells it
        // from the text '1', whose bytes are also 31, and a step that changed a storage class
        // would show. Hex keeps zero bytes and keeps the separators out of the values.
        for (int i = 0; i < row.columnCount(); ++i)
            values << QStringLiteral("%1:%2").arg(row.type(i)).arg(QString::fromLatin1(row.blob(i).toHex()));
        out << values.join(u'|');
    });
    return out;
}

// First value of the first row as text. It is meant for statements with one column: the split at
// ':' would leave the class of a second column stuck to the first value. No row gives a null
// QVariant and SQL NULL an empty string, both of which toInt() turns into 0.
QVariant scalar(Connection& conn, const QString& sql)
{
    const QStringList r = rows(conn, sql);
    if (r.isEmpty())
        return QVariant();
    // For "1:3132" the second part is "3132", which decodes to the text "12".
    const QStringList parts = r.first().split(u':');
    return QString::fromUtf8(QByteArray::fromHex(parts.value(1).toLatin1()));
}

// What a file holds, whatever its layout: every row of the program's tables with its rowid and every
// column that holds a value (by name, in name order; a column that a step adds holds none), and the
// pictures by their owner's key.
QStringList contents(const QString& path)
{
    Connection conn;
    conn.open(path, Key);
    QStringList out;
    for (const QString& table : ProgramTables) {
        // The rowid comes first in each row, so a step that rebuilds a table and renumbers its
        // rows is caught even when all other values survive.
        QStringList columns{QStringLiteral("_rowid_")};
        QStringList names;
        for (const TableColumn& c : tableColumns(&conn, table))
            if (c.name.compare(QLatin1String("pic"), Qt::CaseInsensitive) != 0 &&
                // Filled by its step from returndate; upgradeKeepsEveryValueAndPicture checks it.
                c.name.compare(QLatin1String("duedate"), Qt::CaseInsensitive) != 0 &&
                // Given their defaults by their step; depreciationDefaultsForExistingRows checks them.
                !DefaultedColumns.contains(c.name, Qt::CaseInsensitive) &&
                scalar(conn, QStringLiteral("SELECT count(%1) FROM %2").arg(quotedName(c.name), table))
                        .toInt() > 0)
                names << quotedName(c.name);
        // Sorting by lower-case name takes the order of the columns in the table out of the
        // result, so two layouts that order them differently still compare equal.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        columns += names;
        for (const QString& row :
             rows(conn, QStringLiteral("SELECT %1 FROM %2 ORDER BY _rowid_").arg(columns.join(u','), table)))
            out << table + u'|' + row;
    }
    // Reads pictures from wherever the layout keeps them and writes them out in one form, so a
    // picture moved from its owner's row to the picture table gives the same line before and
    // after. The key must have the same name in both tables.
    const auto pictures = [&](const QString& owner, const QString& key) {
        const QVector<TableColumn> columns = tableColumns(&conn, owner);
        const bool inRows = std::any_of(columns.begin(), columns.end(),
                                        [](const TableColumn& c) { return c.name == u"pic"; });
        // The older form skips NULL and empty pictures, while the newer form takes every row of
        // the picture table. The two agree only if the upgrade makes no picture row for an owner
        // without a picture. GROUP BY gives one line per key, as the picture table does.
        const QString sql =
            inRows ? QStringLiteral("SELECT %2, pic FROM %1 WHERE length(pic) > 0 GROUP BY %2 ORDER BY %2")
                   : QStringLiteral("SELECT %2, pic FROM %1_pic ORDER BY %2");
        for (const QString& row : rows(conn, sql.arg(owner, key)))
            out << owner + QStringLiteral(" picture|") + row;
    };
    pictures(QStringLiteral("dictionary"), QStringLiteral("ID"));
    pictures(QStringLiteral("employee"), QStringLiteral("id"));
    return out;
}

// Goes through Connection and not Tdm, whose open would upgrade the file before its version could
// be read.
int userVersion(const QString& path)
{
    Connection conn;
    conn.open(path, Key);
    return scalar(conn, QStringLiteral("PRAGMA user_version")).toInt();
}

// A file of the first release's layout with rows in every table: pictures in the rows, asset numbers in
// mixed case across the catalogue, loans and history, a deleted last asset (its number stays used).
void writeFirstLayoutFile(const QString& path, int version, int assets = 3, int pictureSize = 30000)
{
    // The version is appended after the schema, so it has the last word. Version 0 stands for a
    // file that carries no version, which the upgrade is expected to treat as version 1.
    createDatabase(path, Key,
                   firstLayoutSchema() + QStringLiteral("\nPRAGMA user_version = %1;").arg(version));
    Connection conn;
    conn.open(path, Key);
    // One transaction for all rows. Without it each INSERT would commit by itself, which is slow
    // for the tests that ask for 200 or 300 assets with pictures.
    conn.exec(QStringLiteral("BEGIN"));
    // The IDs are left to SQLite and have to start at 1, because later rows refer to them by
    // number: the class is 1, the subclass 2 (PID 1), and the assets are 3 onwards (PID 2).
    conn.exec(QStringLiteral("INSERT INTO dictionary (PID, caption) VALUES (0, '电脑')"));
    conn.exec(
        QStringLiteral("INSERT INTO dictionary (PID, caption, autoid, lastid) VALUES (1, '笔记本', 'Nb', ?)"),
        {assets});
    for (int i = 1; i <= assets; ++i) {
        // buymoney is the product of the two columns before it: 4 times 123450000 is 493800000.
        // The day is built from one digit, i % 9 + 1, which stays within 1 to 9 for any number of
        // assets, so the date remains valid. The line break in config checks that text over
        // several lines survives.
        conn.exec(
            QStringLiteral(
                "INSERT INTO dictionary (PID, caption, listid, config, type, purpose, buyman, room, unit, "
                "memo, sn, buydate, buynumber, buyprice, buymoney, pic, borrow, badnumber) VALUES "
                "(2, ?, ?, ?, 0, '办公', '供应商', '三楼', '台', '备注', ?, '2006-03-0' || ?, 4, 123450000, "
                "493800000, ?, 1, 0)"),
            {QStringLiteral("笔记本%1").arg(i), QStringLiteral("Nb-000000%1").arg(i),
             QStringLiteral("内存 8G\r\n硬盘 1T"), QStringLiteral("SN%1").arg(i), i % 9 + 1,
             i == 2 ? QByteArray() : randomBytes(pictureSize + i, quint32(i))});
        // The history tables get nb-0000001 and the loans NB-0000001 for the asset listed as
        // Nb-0000001. A plain comparison matches none of them, so a match after the upgrade shows
        // that the columns now ignore case.
        const QString lower = QStringLiteral("nb-000000%1").arg(i);
        for (const char* table : {"isbuy", "ismaintain", "isbad"})
            conn.exec(
                QStringLiteral("INSERT INTO %1 (DID, name, buydate, buynumber, buyprice, buymoney, memo) "
                               "VALUES (?, '笔记本', '2006-04-01', 1, 5000, 5000, '记录')")
                    .arg(QLatin1String(table)),
                {lower});
        // Every loan has a return date, from which the upgrade fills duedate. The status i % 3
        // runs through 1, 2 and 0.
        conn.exec(
            QStringLiteral(
                "INSERT INTO isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                "borrownumber, "
                "borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, eid1, borrowstatus) VALUES "
                "(?, ?, '笔记本', '张三', '2006-05-01', '2006-06-01', 1, '出差', '李四', '', '借', 1, 0, ?)"),
            {i, QStringLiteral("NB-000000%1").arg(i), i % 3});
    }
    // With three assets this row gets ID 6 and is gone again. If the upgrade rebuilt the table
    // without carrying over the highest number used, the next asset would get 6 again instead of
    // 7.
    conn.exec(QStringLiteral("INSERT INTO dictionary (PID, caption, listid) VALUES (2, '已删', 'Nb-9')"));
    conn.exec(QStringLiteral("DELETE FROM dictionary WHERE listid = 'Nb-9'"));
    conn.exec(QStringLiteral("UPDATE endid SET borrownum = ?, branch = 3, employee = 2"), {assets});
    conn.exec(QStringLiteral("INSERT INTO bra (branch, name) VALUES (1, '行政部'), (2, '技术部')"));
    // The third employee has neither picture nor branch and NULL in most other columns, which
    // shows that a missing value stays NULL and does not become empty text or 0.
    conn.exec(
        QStringLiteral(
            "INSERT INTO employee (id, gid, name, sex, Birthday, status, branch, pay, pic, job, memo) VALUES "
            "(1, 'G01', '张三', '男', '1980-01-02', 1, 1, 3000, ?, '经历', '备注'), "
            "(2, 'G02', '李四', '女', '1982-03-04', 0, 2, 3500, ?, NULL, NULL), "
            "(3, 'G03', '王五', '男', NULL, 1, NULL, NULL, NULL, NULL, NULL)"),
        {randomBytes(pictureSize, 101), randomBytes(pictureSize / 2, 102)});
    conn.exec(QStringLiteral("INSERT INTO combounit (name, memo, type) VALUES ('台', '', 1), ('经理', '', "
                             "2), ('三楼', '', 3), ('办公', '', 4)"));
    conn.exec(QStringLiteral(
        "INSERT INTO purvey (inc, type, name, qq) VALUES ('供应商', '电脑', '赵六', '12345')"));
    conn.exec(QStringLiteral("INSERT INTO corpname (Unit, Address, Tel, Post, Email, QQ) VALUES ('公司', "
                             "'地址', '1', '2', 'a@b', 3)"));
    conn.exec(QStringLiteral("INSERT INTO system (user, password, allow) VALUES ('Ann', 'x', 'admin')"));
    conn.exec(QStringLiteral("COMMIT"));
}

// The company table without its Email column, as an incomplete backup may have it.
void dropCompanyEmail(const QString& path)
{
    Connection conn;
    conn.open(path, Key);
    // The table is copied without the column and takes the old name once the old table is dropped.
    // CREATE TABLE AS carries over names and values but no constraints or indexes. The file's
    // user_version stays as it was, so the program still takes the file for that version.
    conn.exec(
        QStringLiteral("CREATE TABLE corpname_short AS SELECT Unit, Address, Tel, Post, QQ FROM corpname"));
    conn.exec(QStringLiteral("DROP TABLE corpname"));
    conn.exec(QStringLiteral("ALTER TABLE corpname_short RENAME TO corpname"));
}

unsigned modeOf(const QString& path)
{
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    // The mask 07777 removes the file type and leaves the permission bits. A file that cannot be
    // examined gives 0, which matches none of the modes the tests expect.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The copies kept before an upgrade in a folder.
QStringList keptCopies(const QString& folder)
{
    // The pattern fixes the start of the name, which is why the tests that look for a kept copy
    // call their database quenmoor.DLL.
    return QDir(folder).entryList({QStringLiteral("quenmoor-before-upgrade-*.DLL")}, QDir::Files);
}

// Objects of the file's schema (table, index, trigger) by name, their SQL without quotes and spacing.
QMap<QString, QString> layoutOf(const QString& path)
{
    Connection conn;
    conn.open(path, Key);
    QMap<QString, QString> layout;
    // The key holds type and name together, so a table and an index of the same name would not
    // overwrite each other. Names beginning with sqlite belong to SQLite itself, such as
    // sqlite_sequence and automatic indexes, and are left out.
    eachRow(
        conn,
        QStringLiteral("SELECT type || ' ' || name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite%'"),
        {}, [&](const Statement& row) {
            // SQLite stores the text of the statement that made an object and puts the new name in
            // quotes when a table is renamed. With quotes, white space and case removed, CREATE
            // TABLE "bra" and create table bra both become createtablebra. Column order and
            // constraints still count.
            layout.insert(row.text(0), row.text(1).remove(u'"').simplified().remove(u' ').toLower());
        });
    return layout;
}

} // namespace

void TestUpgrade::upgradedLayoutIsTheSchemasLayout()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.DLL"));
    // The schema script sets user_version itself, which the next check relies on.
    createDatabase(fresh, Key, readText(QStringLiteral(BRIMVALE_TESTS_DIR "/../src/data/schema.sql")));
    QCOMPARE(userVersion(fresh), latestSchemaVersion());
    QCOMPARE(userVersion(QStringLiteral(BRIMVALE_TEMPLATE)), latestSchemaVersion());

    const QString old = dir.filePath(QStringLiteral("quenmoor.DLL"));
    writeFirstLayoutFile(old, 1);
    // Opening through Tdm runs the upgrade. The data module is closed again before the helpers
    // open the file with connections of their own.
    Tdm data;
    data.open(old, Key);
    data.close();
    QCOMPARE(userVersion(old), latestSchemaVersion());
    // The steps and schema.sql describe the same tables, columns, collations, indexes and triggers.
    const QMap<QString, QString> expected = layoutOf(fresh);
    const QMap<QString, QString> upgraded = layoutOf(old);
    // The object names are compared first, in both directions. After that the loop over the
    // expected objects covers all the upgraded ones too.
    QCOMPARE(upgraded.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(upgraded.value(it.key()), it.value());
}

void TestUpgrade::upgradeKeepsEveryValueAndPicture_data()
{
    QTest::addColumn<QString>("kind");
    // The version in the name of the kept copy. It is 1 for the unversioned files as well,
    // including the one that already has today's tables, so the steps have to cope with finding
    // their work done.
    QTest::addColumn<int>("keptVersion");
    QTest::newRow("first layout, unversioned") << "first" << 1;
    QTest::newRow("first layout, version 1") << "first1" << 1;
    QTest::newRow("today's layout, unversioned") << "today" << 1;
}

void TestUpgrade::upgradeKeepsEveryValueAndPicture()
{
    QFETCH(QString, kind);
    QFETCH(int, keptVersion);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    if (kind == u"today") {
        // What the program wrote before files carried a version: pictures already in their tables.
        QString schema = readText(QStringLiteral(BRIMVALE_TESTS_DIR "/../src/data/schema.sql"));
        schema.replace(QStringLiteral("PRAGMA user_version"), QStringLiteral("-- "));
        createDatabase(path, Key, schema);
        Tdm writer;
        // Opens the connection directly, because Tdm::open would upgrade the file while it is
        // still being prepared.
        writer.conn.open(path, Key);
        Dataset assets(&writer.conn);
        assets.open(QStringLiteral("select * from dictionary"));
        assets.append();
        assets.setValue(QStringLiteral("listid"), QStringLiteral("Nb-0000001"));
        assets.setValue(QStringLiteral("pic"), randomBytes(40000, 9));
        assets.post();
        // This loan has no return date, so the due date check below meets a NULL on both sides.
        writer.conn.exec(
            QStringLiteral("INSERT INTO isborrow (id, aid, borrowstatus) VALUES (1, 'NB-0000001', 1)"));
    } else {
        writeFirstLayoutFile(path, kind == u"first1" ? 1 : 0);
    }
    const QStringList before = contents(path);
    const QByteArray original = fileBytes(path);
    // Without this check a mistake in reading pictures could yield none both before and after, and
    // the comparison would pass with nothing compared.
    QVERIFY(!before.filter(QStringLiteral("dictionary picture|")).isEmpty());

    Tdm data;
    data.open(path, Key);
    // Asset numbers now match without regard to case wherever they are stored.
    Dataset loans(&data.conn);
    loans.open(QStringLiteral("select count(*) from isborrow where aid = ?"), {QStringLiteral("nb-0000001")});
    QCOMPARE(loans.valueAt(0, 0).toInt(), 1);
    // Every loan's due date starts as its planned return date, kept in returndate until now.
    Dataset due(&data.conn);
    // IS treats two NULLs as equal, where = would give NULL and drop the row from the sum. The
    // first sum must therefore equal the number of loans. count(duedate) counts the dates really
    // filled in: 3 for the first layout, while the loan of today's layout has none and is not
    // checked for it.
    due.open(QStringLiteral("select count(*), sum(duedate is returndate), count(duedate) from isborrow"));
    QCOMPARE(due.valueAt(0, 1).toInt(), due.valueAt(0, 0).toInt());
    if (kind != u"today")
        QCOMPARE(due.valueAt(0, 2).toInt(), 3);
    // A new asset does not take the number of a deleted one.
    data.conn.exec(QStringLiteral("INSERT INTO dictionary (caption) VALUES ('新')"));
    // The row is deleted again once its ID is known, so that contents() below still compares
    // equal.
    const qint64 newId = data.conn.lastInsertRowId();
    data.conn.exec(QStringLiteral("DELETE FROM dictionary WHERE ID = ?"), {newId});
    data.close();
    // IDs 1 and 2 are the class and subclass, 3 to 5 the assets and 6 the deleted one, which
    // leaves 7.
    if (kind != u"today")
        QCOMPARE(newId, 7);

    QCOMPARE(userVersion(path), latestSchemaVersion());
    QCOMPARE(contents(path), before);
    // The copy kept beside it is the file as it was.
    const QStringList kept = keptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    // The hyphen after the version keeps version 1 from matching a name with version 10.
    QVERIFY2(kept.first().startsWith(QStringLiteral("quenmoor-before-upgrade-%1-").arg(keptVersion)),
             qPrintable(kept.first()));
    QCOMPARE(fileBytes(QDir(dir.path()).filePath(kept.first())), original);
    // A plain SQLite file begins with these words. Their absence shows that the copy is kept
    // encrypted like the original.
    QVERIFY(!fileBytes(QDir(dir.path()).filePath(kept.first())).contains("SQLite format 3"));

    // A second open upgrades nothing and keeps no further copy.
    const QByteArray upgraded = fileBytes(path);
    data.open(path, Key);
    data.close();
    QCOMPARE(fileBytes(path), upgraded);
    QCOMPARE(keptCopies(dir.path()).size(), 1);
}

void TestUpgrade::upgradeFromEveryEarlierLayout_data()
{
    QTest::addColumn<int>("version");
    // The rows follow latestSchemaVersion(), so raising it adds a case here by itself. That case
    // fails until the script of the layout just left behind is stored as schema_v with its number.
    for (int version = 1; version < latestSchemaVersion(); ++version)
        QTest::addRow("version %d", version) << version;
}

// A file of each earlier layout (kept in tests/data) with the same rows comes up to today's layout with
// every value, each step running on what the steps before it left.
void TestUpgrade::upgradeFromEveryEarlierLayout()
{
    QFETCH(int, version);
    const QString layout = QStringLiteral(BRIMVALE_TESTS_DIR "/data/schema_v%1.sql").arg(version);
    QVERIFY2(QFile::exists(layout),
             qPrintable(QStringLiteral("layout %1 is not kept as %2").arg(version).arg(layout)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    // Nothing in this test sets user_version, so the stored script has to do it. The name of the
    // kept copy, checked at the end, would otherwise show the wrong version.
    createDatabase(path, Key, readText(layout));
    {
        Connection conn;
        conn.open(path, Key);
        // These statements run on every earlier layout, so they may name only columns that all of
        // them have. Pictures are left out because their place differs between layouts. The IDs
        // are given outright since PID refers to them.
        for (const char* sql :
             {"INSERT INTO dictionary (ID, PID, caption) VALUES (1, 0, '电脑')",
              "INSERT INTO dictionary (ID, PID, caption, autoid, lastid) VALUES (2, 1, '笔记本', 'Nb', 1)",
              "INSERT INTO dictionary (ID, PID, caption, listid, type, buydate, buynumber, buyprice, "
              "buymoney, "
              "borrow, badnumber) VALUES (3, 2, '笔记本1', 'Nb-0000001', 0, '2006-03-01', 1, 123450000, "
              "123450000, 1, 0)",
              "INSERT INTO isbuy (DID, name, buydate, buynumber, buyprice, buymoney) VALUES "
              "('nb-0000001', '笔记本1', '2006-03-01', 1, 123450000, 123450000)",
              "INSERT INTO isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, borrownumber, "
              "eid, "
              "borrowstatus) VALUES (1, 'NB-0000001', '笔记本1', '张三', '2006-05-01', '2006-06-01', 1, 1, "
              "1)",
              "INSERT INTO bra (branch, name) VALUES (1, '行政部')",
              "INSERT INTO employee (id, gid, name, branch, status) VALUES (1, 'G01', '张三', 1, 1)",
              "UPDATE endid SET borrownum = 1, branch = 2, employee = 1"})
            conn.exec(QString::fromUtf8(sql));
    }
    const QStringList before = contents(path);
    const QString fresh = dir.filePath(QStringLiteral("fresh.DLL"));
    createDatabase(fresh, Key, readText(QStringLiteral(BRIMVALE_TESTS_DIR "/../src/data/schema.sql")));

    Tdm data;
    data.open(path, Key);
    // The result is the integer 1 in the form rows() gives. The loan was stored as NB-0000001 and
    // is found by its lower-case number.
    QCOMPARE(rows(data.conn, QStringLiteral("SELECT count(*) FROM isborrow WHERE aid = 'nb-0000001'")),
             QStringList{QStringLiteral("1:31")});
    data.close();
    QCOMPARE(userVersion(path), latestSchemaVersion());
    // Compares whole maps, so an object left over from an intermediate step fails as surely as a
    // missing one.
    QCOMPARE(layoutOf(path), layoutOf(fresh));
    QCOMPARE(contents(path), before);
    const QStringList kept = keptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().startsWith(QStringLiteral("quenmoor-before-upgrade-%1-").arg(version)),
             qPrintable(kept.first()));
}

// A file of the layout before depreciation: its class, subclass and asset take 年限平均法, 60 months and
// 5.00 %, the asset no start date or opening of its own; nothing is booked.
void TestUpgrade::depreciationDefaultsForExistingRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    createDatabase(path, Key, readText(QStringLiteral(BRIMVALE_TESTS_DIR "/data/schema_v5.sql")));
    {
        // The inner block closes this connection before Tdm opens the file for the upgrade.
        Connection conn;
        conn.open(path, Key);
        conn.exec(QStringLiteral("INSERT INTO dictionary (ID, PID, caption) VALUES (1, 0, '电脑')"));
        conn.exec(QStringLiteral(
            "INSERT INTO dictionary (ID, PID, caption, autoid) VALUES (2, 1, '笔记本', 'NB')"));
        conn.exec(QStringLiteral("INSERT INTO dictionary (ID, PID, caption, listid, type, buydate, buymoney) "
                                 "VALUES (3, 2, '笔记本1', 'NB-0000001', 0, '2024-05-06', 50000000)"));
    }
    Tdm data;
    data.open(path, Key);
    QCOMPARE(userVersion(path), latestSchemaVersion());
    // In the form of rows(), 1:3630 is the integer 60 for the months and 1:353030 the integer 500
    // for 5.00 %, so the rate is stored in hundredths of a percent. 1:30 is method 0, and the two
    // 1:31 say that dstart and dopening are NULL. ID > 1 picks the subclass and the asset.
    QCOMPARE(
        rows(data.conn, QStringLiteral("SELECT ID, dmethod, dlife, drate, dstart IS NULL, dopening IS NULL "
                                       "FROM dictionary WHERE ID > 1 ORDER BY ID")),
        (QStringList{QStringLiteral("1:32|1:30|1:3630|1:353030|1:31|1:31"),
                     QStringLiteral("1:33|1:30|1:3630|1:353030|1:31|1:31")}));
    QCOMPARE(rowCount(data.conn, QStringLiteral("depreciation")), 0);
    QCOMPARE(rowCount(data.conn, QStringLiteral("deprmonth")), 0);
}

void TestUpgrade::badFilesAreRefusedUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the file's path
    QTest::newRow("first layout, damaged pages") << "damaged"
                                                 << "无法打开数据库文件 '%1'";
    QTest::newRow("first layout, cut short") << "cut"
                                             << "无法打开数据库文件 '%1'";
    QTest::newRow("newer version") << "newer"
                                   << "数据库文件由较新版本的程序建立，请使用新版本程序打开。";
    QTest::newRow("first layout, table dropped") << "dropped"
                                                 << "'%1' 不是 Brimvale 的数据库文件（缺少表 bra）";
    // This file has version 1, so its steps run and the missing column is found by the check after
    // them; the message says so. The same fault in a file of the current version, the next row, is
    // reported without that prefix because no step runs.
    QTest::newRow("first layout, column dropped")
        << "column1"
        << "失败于升级后的检查：数据库文件 '%1' 的表 corpname 缺少列 Email";
    QTest::newRow("today's layout, column dropped") << "column2"
                                                    << "数据库文件 '%1' 的表 corpname 缺少列 Email";
    QTest::newRow("not ours") << "foreign"
                              << "'%1' 不是 Brimvale 的数据库文件（缺少表 dictionary）";
}

void TestUpgrade::badFilesAreRefusedUntouched()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    const auto dropEmail = [&] { dropCompanyEmail(path); };
    if (kind == u"column2") {
        QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path);
        // QFile::copy takes over the permissions of the template, which may be read-only, and the
        // copy has to be changed next.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        dropEmail();
    } else if (kind == u"foreign") {
        createDatabase(path, Key, QStringLiteral("CREATE TABLE notes (text TEXT);"));
    } else {
        // Forty assets with small pictures make a file of many pages, so the damage and the cut
        // below hit table data and not just the start.
        writeFirstLayoutFile(path, 1, 40, 3000);
        if (kind == u"newer") {
            Connection conn;
            conn.open(path, Key);
            conn.exec(QStringLiteral("PRAGMA user_version = 999"));
        } else if (kind == u"dropped") {
            Connection conn;
            conn.open(path, Key);
            conn.exec(QStringLiteral("DROP TABLE bra"));
        } else if (kind == u"column1") {
            dropEmail();
        }
        // Read after the blocks above have closed their connections, so their changes are in the
        // file.
        QByteArray bytes = fileBytes(path);
        if (kind == u"damaged") {
            // The first 4096 bytes stay as they are. After them every eleventh byte is changed,
            // and XOR with a value other than zero alters each byte it touches.
            for (int i = 4096; i < bytes.size(); i += 11)
                bytes[i] = char(bytes[i] ^ 0x5a);
            writeFile(path, bytes);
        } else if (kind == u"cut") {
            writeFile(path, bytes.left(bytes.size() / 3));
        }
    }
    // Taken after the damage is done: the refusal has to leave the file in exactly this state.
    const QByteArray before = fileBytes(path);
    Tdm data;
    QString error;
    try {
        data.open(path, Key);
    } catch (const DbError& e) {
        error = e.message();
    }
    // If the open succeeded, error would still be empty and the check would fail, so no separate
    // test for a missing exception is needed.
    QVERIFY2(error.contains(message.replace(QStringLiteral("%1"), path)), qPrintable(error));
    QVERIFY(!data.conn.isOpen());
    QCOMPARE(fileBytes(path), before);
    // The file as it was is kept only beside an upgraded one: a refused file is left alone, with nothing
    // beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

void TestUpgrade::failedStepIsNamedAndRolledBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    writeFirstLayoutFile(path, 1);
    {
        // Two photographs under one employee number cannot both be kept by number.
        Connection conn;
        conn.open(path, Key);
        // Employees 1 and 2 were written with different pictures, so this leaves two that compete
        // for one key in the picture table.
        conn.exec(QStringLiteral("UPDATE employee SET id = 1 WHERE id = 2"));
    }
    const QByteArray before = fileBytes(path);
    Tdm data;
    MessageScript script;
    // The message has to give the starting version, the step with its number and title, and the
    // employee number that stopped it, so that an administrator can find the row.
    script.expect(
        QStringLiteral("数据库文件 '%1' 从版本 1 升级失败，文件未做任何改变。\n失败于第 2 "
                       "步（图片移入图片表，资产编号不区分大小写，"
                       "借出日期索引）：员工编号 1 的照片无法按编号保存（编号为空或重复，照片不同）")
            .arg(path),
        QStringLiteral("Brimvale"), Messages::Critical);
    // runGuarded turns the exception into the message box that the script expects, so the script
    // has to be set up before this call.
    runGuarded([&] { data.open(path, Key); });
    VERIFY_SCRIPT(script);
    QVERIFY(!data.conn.isOpen());
    QCOMPARE(fileBytes(path), before);
    // The version is written along with the step's other changes, so after the rollback it is 1
    // again and a later open would try the upgrade anew.
    QCOMPARE(userVersion(path), 1);
}

void TestUpgrade::restoreUpgradesTheCopyNotTheBackup()
{
    TestDatabase db;
    QTemporaryDir out;
    const QString backup = out.filePath(QStringLiteral("old.DLL"));
    writeFirstLayoutFile(backup, 0);
    const QStringList expected = contents(backup);
    const QByteArray backupBytes = fileBytes(backup);
    // The file name is queued before dataRestore runs, since the file dialog takes its answer from
    // there.
    queueFileName(backup);
    bool ended = false;
    MessageScript script;
    script.expect(QStringLiteral("将用备份文件替换当前数据,继续吗？"), Messages::AnswerYes)
        .expect(QStringLiteral("数据恢复完毕,管理系统关闭！"));
    // The callback stands in for closing the program, which the last message announces.
    dataRestore(nullptr, db.path(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    QCOMPARE(fileBytes(backup), backupBytes);
    QCOMPARE(userVersion(db.path()), latestSchemaVersion());
    QCOMPARE(contents(db.path()), expected);
    // The backup is the untouched source: no copy of it is kept, and no partial file is left.
    QCOMPARE(keptCopies(db.folder()), QStringList());
    QCOMPARE(QDir(db.folder()).entryList({QStringLiteral("*.restore*")}, QDir::Files), QStringList());
}

void TestUpgrade::restoreRefusesNewerAndIncompleteBackups()
{
    TestDatabase db;
    // Gives the current database a row of its own, so its content differs from a newly created
    // one.
    db.exec(QStringLiteral("INSERT INTO combounit (name, type) VALUES ('台', 1)"));
    const QByteArray current = fileBytes(db.path());
    QTemporaryDir out;
    const QString newer = out.filePath(QStringLiteral("newer.DLL"));
    backupDatabase(db.dm->conn, newer, Key);
    const QString incomplete = out.filePath(QStringLiteral("incomplete.DLL"));
    // Copied before the version is raised below. The incomplete backup therefore keeps the current
    // version and is refused for its missing column alone.
    QVERIFY(QFile::copy(newer, incomplete));
    {
        Connection conn;
        conn.open(newer, Key);
        conn.exec(QStringLiteral("PRAGMA user_version = 999"));
    }
    dropCompanyEmail(incomplete);
    const struct {
        QString file;
        QString message;
    } cases[] = {
        {newer, QStringLiteral("数据库文件由较新版本的程序建立，请使用新版本程序打开。")},
        {incomplete, QStringLiteral("备份文件无法打开或已损坏！")},
    };
    for (const auto& c : cases) {
        const QByteArray backupBytes = fileBytes(c.file);
        queueFileName(c.file);
        MessageScript script;
        script.expect(c.message, QStringLiteral("信息提示"), Messages::Warning);
        // QFAIL returns from the lambda only, but it marks the test as failed.
        dataRestore(nullptr, db.path(), [] { QFAIL("ended after a refusal"); });
        VERIFY_SCRIPT(script);
        QCOMPARE(fileBytes(db.path()), current);
        QCOMPARE(fileBytes(c.file), backupBytes);
        // After a refusal the user goes on working, so the program's own connection must still be
        // open.
        QVERIFY(db.dm->conn.isOpen());
    }
}

void TestUpgrade::initialisationUpgradesAnOlderTemplate()
{
    TestDatabase db;
    QTemporaryDir out;
    const QString oldTemplate = out.filePath(QStringLiteral("InitsDll"));
    // The template is given the first layout's script with no version added, so initialising has
    // to upgrade what it copies.
    createDatabase(oldTemplate, Key, firstLayoutSchema());
    const QByteArray templateBytes = fileBytes(oldTemplate);
    bool ended = false;
    MessageScript script;
    script.expect(QStringLiteral("将进行初始化，以前所有数据将丢失,继续吗？"), Messages::AnswerYes)
        .expect(QStringLiteral("开始了！"))
        .expect(QStringLiteral("初始化完毕,管理系统关闭！"));
    systemInitialise(nullptr, db.path(), oldTemplate, [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    QCOMPARE(fileBytes(oldTemplate), templateBytes);
    QCOMPARE(userVersion(db.path()), latestSchemaVersion());
    // The initialised database must match the template the program is built with, object by
    // object.
    QCOMPARE(layoutOf(db.path()), layoutOf(QStringLiteral(BRIMVALE_TEMPLATE)));
    QCOMPARE(keptCopies(db.folder()), QStringList());
}

void TestUpgrade::killedUpgradeLeavesOldOrNewFile()
{
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine"));
    // 300 pictures of 60000 bytes make about 18 MB, so that the upgrade lasts long enough for a
    // kill to land inside it.
    writeFirstLayoutFile(pristine, 1, 300, 60000);
    const QStringList expected = contents(pristine);
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    // Starts an upgrade of a fresh copy in a child and returns once it begins.
    const auto startUpgrade = [&](QProcess& child) {
        // The journal goes first. One left by the previous run would be played back into the new
        // copy at its next open and mix two runs.
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path);
        QFile::copy(pristine, path);
        // The child is this same program in the mode that main() handles before any test runs.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--upgrade-child"), path});
        // The child prints its line after opening the file and just before upgrading, so time
        // measured from here covers the upgrade and not the start of the process.
        return child.waitForStarted() && child.waitForReadyRead(20000) && child.readLine() == "ready\n";
    };
    // How long the upgrade takes, so that the kills fall within it.
    QElapsedTimer clock;
    {
        QProcess child;
        QVERIFY(startUpgrade(child));
        clock.start();
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
    }
    const int duration = int(clock.elapsed());
    int upgraded = 0;
    int hot = 0;
    int leftovers = 0;
    const int runs = 12;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QVERIFY(startUpgrade(child));
        // Lies between 0 and duration - 1. The delay is counted from the child's ready line, the
        // same moment from which the duration was measured.
        const int delay = int(QRandomGenerator::global()->bounded(duration));
        QThread::msleep(ulong(delay));
        ::kill(pid_t(child.processId()), SIGKILL);
        // Waits until the child is really gone, so that it no longer holds the file or a lock on
        // it.
        QVERIFY(child.waitForFinished(10000));
        const QString where =
            QStringLiteral("run %1, killed after %2 of %3 ms").arg(run).arg(delay).arg(duration);
        // Has to be asked before anything opens the file, because the next open plays the journal
        // back and removes it.
        if (hotJournal(path))
            ++hot;
        // A killed export leaves its fresh file, for the owner alone; the next command removes it.
        const QString fresh = path + QStringLiteral(".upgrade");
        if (QFileInfo::exists(fresh)) {
            // The fresh file holds the complete data while it is being written, so no one else may
            // read it even if the upgrade dies.
            QCOMPARE(modeOf(fresh), 0600u);
            const ProgramRun check =
                runBrimvale({QStringLiteral("--database"), path, QStringLiteral("--check")});
            QVERIFY2(check.status == 0, qPrintable(check.err));
            QVERIFY2(!QFileInfo::exists(fresh), qPrintable(where));
            ++leftovers;
        }
        // The next open plays back what the killed one left: the file is one version or the other, whole.
        const int version = userVersion(path);
        QVERIFY2(version == 1 || version == latestSchemaVersion(), qPrintable(where));
        // The comparison adds 1 when the kill came after the new file had taken the place of the
        // old one.
        upgraded += version == latestSchemaVersion();
        // QVERIFY2 is used instead of QCOMPARE so that a failure names the run and the moment of
        // the kill.
        QVERIFY2(contents(path) == expected, qPrintable(where));
        Connection conn;
        conn.open(path, Key);
        QCOMPARE(integrityVerdict(conn), QStringLiteral("ok"));
    }
    qInfo("%d killed upgrades: %d left a journal to play back, %d a fresh file, %d had renamed it", runs, hot,
          leftovers, upgraded);
    // The delays are random, and if all of them missed the transaction the test would have shown
    // nothing about recovery. It therefore fails instead of passing by luck.
    QVERIFY2(hot > 0, "no kill fell inside the upgrade's transaction");
}

void TestUpgrade::twoUpgradesAtOnceUpgradeOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    writeFirstLayoutFile(path, 1, 200, 30000);
    const QStringList expected = contents(path);
    QProcess first;
    QProcess second;
    // Both processes are started before either is waited for, so that they can meet at the same
    // file.
    for (QProcess* p : {&first, &second})
        p->start(QStringLiteral(BRIMVALE_APP),
                 {QStringLiteral("--database"), path, QStringLiteral("--upgrade")});
    for (QProcess* p : {&first, &second}) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    // The one that waited for the other finds the file current: nothing runs twice, one copy is kept.
    QCOMPARE(userVersion(path), latestSchemaVersion());
    QCOMPARE(contents(path), expected);
    QCOMPARE(keptCopies(dir.path()).size(), 1);
}

void TestUpgrade::upgradedFileIsCompact()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    // The pictures move out of the rows: in place, the file would double.
    writeFirstLayoutFile(path, 1, 200, 30000);
    // These bits make 0640. The upgrade puts a new file in place of the old one, so the group's
    // right to read would be lost if it were not carried over.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QByteArray before = fileBytes(path);
    const QStringList expected = contents(path);
    const ProgramRun r = runBrimvale({QStringLiteral("--database"), path, QStringLiteral("--upgrade")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // What it holds and no more: no page free, no larger than the old file (whose pictures had the same
    // pages) but for the new layout's indexes.
    QVERIFY2(
        QFileInfo(path).size() <= before.size() * 21 / 20,
        qPrintable(QStringLiteral("%1 bytes, before %2").arg(QFileInfo(path).size()).arg(before.size())));
    {
        Connection conn;
        conn.open(path, Key);
        QCOMPARE(queryValue(conn, QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
        QCOMPARE(integrityVerdict(conn), QStringLiteral("ok"));
    }
    QCOMPARE(contents(path), expected);
    QCOMPARE(modeOf(path), 0640u);
    // The file as it was is the kept copy, for its owner only; nothing else is left.
    const QStringList kept = keptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(userVersion(dir.filePath(kept.first())), 1);
    QCOMPARE(contents(dir.filePath(kept.first())), expected);
    // The database itself was readable by its group, but the copy is narrowed to its owner and
    // does not take over that mode.
    QCOMPARE(modeOf(dir.filePath(kept.first())), 0600u);
    // The two files are the database and its copy. A journal or a leftover .upgrade file would
    // make a third.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestUpgrade::commandLine_data()
{
    QTest::addColumn<QString>("file");     // the file the command works on: first, newer, damaged, current
    QTest::addColumn<QStringList>("args"); // "FILE" stands for it
    // The exit status is 0 when the command did its work, 1 when the file was refused or found
    // damaged and 2 when the command line itself was wrong.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // expected in standard output
    QTest::addColumn<QString>("err");  // expected in standard error
    QTest::addColumn<bool>("changed"); // whether the file may change
    const QStringList check{QStringLiteral("--database"), QStringLiteral("FILE"), QStringLiteral("--check")};
    const QStringList upgrade{QStringLiteral("--database"), QStringLiteral("FILE"),
                              QStringLiteral("--upgrade")};
    const QString newer = QStringLiteral("数据库文件由较新版本的程序建立，请使用新版本程序打开。");
    QTest::newRow("version")
        << "current" << QStringList{QStringLiteral("--version")} << 0
        << QStringLiteral("Brimvale 1.0.0\n数据库结构版本：%1\n").arg(latestSchemaVersion()) << "" << false;
    QTest::newRow("help") << "current" << QStringList{QStringLiteral("--help")} << 0 << "--database FILE"
                          << "" << false;
    QTest::newRow("check old") << "first" << check << 0
                               << QStringLiteral(
                                      "结构版本：1（本程序写入版本 %1）\n需要升级：是\n完整性检查：ok\n")
                                      .arg(latestSchemaVersion())
                               << "" << false;
    // The five rows are the class, the subclass and the three assets; the deleted asset is not
    // counted.
    QTest::newRow("check counts rows") << "first" << check << 0 << "  dictionary\t5\n"
                                       << "" << false;
    QTest::newRow("check current") << "current" << check << 0
                                   << "需要升级：否\n完整性检查：ok\n表和列：齐全\n"
                                   << "" << false;
    QTest::newRow("check newer") << "newer" << check << 1 << "" << newer << false;
    QTest::newRow("check damaged") << "damaged" << check << 1 << ""
                                   << "无法打开数据库文件" << false;
    QTest::newRow("check missing") << "missing" << check << 1 << ""
                                   << "无法打开数据库文件" << false;
    // The result of an upgrade is reported on standard error, also when it succeeds, and so is the
    // notice that none is needed.
    QTest::newRow("upgrade old")
        << "first" << upgrade << 0 << ""
        << QStringLiteral("数据库文件已从版本 1 升级到版本 %1；升级前的文件保存为").arg(latestSchemaVersion())
        << true;
    QTest::newRow("upgrade current") << "current" << upgrade << 0 << ""
                                     << "无需升级" << false;
    QTest::newRow("upgrade newer") << "newer" << upgrade << 1 << "" << newer << false;
    QTest::newRow("backup without target")
        << "current" << QStringList{QStringLiteral("--backup")} << 2 << ""
        << "--backup 的参数不对。用法：brimvale [选项] --backup TARGET" << false;
    QTest::newRow("unknown") << "current" << QStringList{QStringLiteral("--frobnicate")} << 2 << ""
                             << "不认识的参数：--frobnicate" << false;
    QTest::newRow("value after command")
        << "current" << QStringList{QStringLiteral("--check"), QStringLiteral("FILE")} << 2 << ""
        << "--check 的参数不对" << false;
    QTest::newRow("database without file")
        << "current" << QStringList{QStringLiteral("--database")} << 2 << ""
        << "选项 --database 后面缺少 FILE" << false;
    // The file already has the current version, so no step is due, but the command still checks it
    // and must not answer that nothing needs doing.
    QTest::newRow("upgrade damaged current") << "damaged current" << upgrade << 1 << ""
                                             << "数据库文件已损坏：" << false;
    // Usage errors, also without a display: the words are judged before any window could be made.
    for (const char* word : {"-x", "-h", "-v", "-platform"})
        QTest::newRow(word) << "current" << QStringList{QLatin1String(word)} << 2 << ""
                            << QStringLiteral("不认识的参数：%1（选项以“--”开头）").arg(QLatin1String(word))
                            << false;
    QTest::newRow("option twice") << "current"
                                  << QStringList{"--database", "FILE", "--database", "FILE", "--check"} << 2
                                  << ""
                                  << "选项 --database 只能给一次" << false;
    QTest::newRow("switch twice") << "current" << QStringList{"--database", "FILE",      "--import", "assets",
                                                              "a.csv",      "--dry-run", "--dry-run"}
                                  << 2 << ""
                                  << "选项 --dry-run 只能给一次" << false;
    QTest::newRow("option of another command")
        << "current" << QStringList{"--database", "FILE", "--check", "--within", "3"} << 2 << ""
        << "选项 --within 只能和 --overdue 或 --reminders 一起使用" << false;
    QTest::newRow("--into without its value")
        << "current" << QStringList{"--database", "FILE", "--import", "assets", "a.csv", "--into"} << 2 << ""
        << "选项 --into 后面缺少 PREFIX|DEPARTMENT" << false;
    // A word that begins with -- is not accepted as the value, so --dry-run cannot become the
    // prefix and turn a trial into a real import.
    QTest::newRow("--into followed by an option")
        << "current"
        << QStringList{"--database", "FILE", "--import", "assets", "a.csv", "--into", "--dry-run"} << 2 << ""
        << "选项 --into 后面缺少 PREFIX|DEPARTMENT" << false;
    QTest::newRow("two commands") << "current" << QStringList{"--database", "FILE", "--check", "--upgrade"}
                                  << 2 << ""
                                  << "一次只能给一个命令：--check 和 --upgrade" << false;
    QTest::newRow("help shows the synopses")
        << "current" << QStringList{"--help"} << 0
        << "  --import assets|employees FILE [--into PREFIX|DEPARTMENT] [--dry-run] [--create-departments]\n"
        << "" << false;
}

void TestUpgrade::commandLine()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    if (file == u"current") {
        QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    } else if (file == u"damaged current") {
        QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            Connection conn;
            conn.open(path, Key);
            // Each text is 40 characters of 3 bytes in UTF-8, so the 300 rows add some 36000 bytes
            // and the end of the file holds rows.
            for (int i = 0; i < 300; ++i)
                conn.exec(QStringLiteral("INSERT INTO combounit (name, type) VALUES (?, 1)"),
                          {QString(40, u'台')});
        }
        // The last page, which holds rows: the file opens, its check fails.
        QByteArray bytes = fileBytes(path);
        // Inverts 500 bytes and leaves the last 100 alone. Inversion changes every byte it
        // touches, whatever its value.
        for (qsizetype i = bytes.size() - 600; i < bytes.size() - 100; ++i)
            bytes[i] = char(~bytes[i]);
        writeFile(path, bytes);
    } else if (file != u"missing") {
        writeFirstLayoutFile(path, 1);
        if (file == u"newer") {
            Connection conn;
            conn.open(path, Key);
            conn.exec(QStringLiteral("PRAGMA user_version = 999"));
        } else if (file == u"damaged") {
            QByteArray bytes = fileBytes(path);
            // Starts at byte 2048, far earlier than the damage to the last page above, so that the
            // file cannot be opened at all.
            for (int i = 2048; i < bytes.size(); i += 5)
                bytes[i] = char(~bytes[i]);
            writeFile(path, bytes);
        }
    }
    const QByteArray before = fileBytes(path);
    // Read only for the file that a command may upgrade; contents() could not open a damaged or
    // missing one.
    const QStringList expected = file == u"first" ? contents(path) : QStringList();
    // The pattern is anchored at both ends, so only an argument that is exactly FILE is replaced.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), path);
    const ProgramRun r = runWithoutSession(args);
    QVERIFY2(r.status == status,
             qPrintable(QStringLiteral("status %1: %2%3").arg(r.status).arg(r.out, r.err)));
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Each usage error also has to point to the help.
    if (status == 2)
        QVERIFY(r.err.contains(QStringLiteral("brimvale --help")));
    // Nothing but the command's own messages, all in Chinese: no word of Qt, the bus or the runtime folder.
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (const QString& line : r.err.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.contains(chinese), qPrintable(r.err));
    if (changed) {
        QCOMPARE(userVersion(path), latestSchemaVersion());
        QCOMPARE(contents(path), expected);
        QCOMPARE(keptCopies(dir.path()).size(), 1);
    } else {
        // Covers a --check that succeeds as well as every refusal: neither may alter the file or
        // leave a copy beside it.
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(keptCopies(dir.path()), QStringList());
    }
}

void TestUpgrade::windowOpensTheNamedFile()
{
    QTemporaryDir dir;
    // The name differs from the default quenmoor.DLL, so the two checks below can tell which file
    // the window opened.
    const QString path = dir.filePath(QStringLiteral("second.DLL"));
    QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QProcess window;
    window.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--database"), path});
    QVERIFY(window.waitForStarted());
    // The window opens its file some time after the process has started, so the check is repeated
    // for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(processHoldsOpen(window.processId(), path), 20000);
    QVERIFY(!processHoldsOpen(window.processId(), QStringLiteral(BRIMVALE_BUILD_DIR "/quenmoor.DLL")));
    window.kill();
    // Waits for the killed process to end before the QProcess and the temporary folder are
    // destroyed.
    window.waitForFinished();
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    // Child mode: upgrades the file in place (no copy kept) once it has said so; killed on the way.
    if (argc == 3 && qstrcmp(argv[1], "--upgrade-child") == 0) {
        QCoreApplication app(argc, argv);
        Connection conn;
        conn.open(QString::fromLocal8Bit(argv[2]), Key);
        std::fputs("ready\n", stdout);
        // Standard output to a pipe is buffered in blocks. Without the flush the parent would see
        // the line only when the child ends, and the kills could not be timed.
        std::fflush(stdout);
        // The last argument turns off the kept copy, so that the time measured and the kills
        // concern the upgrade alone.
        upgradeDatabase(conn, Key, false);
        return 0;
    }
    QApplication app(argc, argv);
    return execTests<TestUpgrade>(argc, argv);
}
#include "test_upgrade.moc"
