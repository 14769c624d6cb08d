// What one desk sees of another desk's changes: on a server its listener hears them and the main window's
// trees and asset page follow; on the file nothing changes on its own.
#include "fixture.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/desks.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "data/transaction.h"
#include "settings/onlineusers.h"
#include "shell/frmmain.h"
#include "widgets/assettree.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeView>

namespace {
// The other desk: a connection of its own on the test's database.
struct OtherDesk {
    // Both desks run in this one process. On a server the second connection uses the settings of
    // the desk under test, so both write to one database; on the file it opens the same path with
    // the default password.
    explicit OtherDesk(const TestDatabase& db)
    {
        if (testsOnServer())
            conn.openServer(db.dm->conn.server(), testServer().password);
        else
            conn.open(db.path(), defaultDatabasePassword());
    }
    void exec(const QString& sql) { conn.exec(sql); }
    Connection conn;
};

// The rowids the signals named for a table, in the order heard.
QVector<qint64> heard(const QSignalSpy& spy, const QString& table)
{
    // One signal can name rows of several tables, so its changes are filtered by table. Repeats
    // are kept: a row announced twice appears twice here, and the tests that compare the whole
    // list would fail on it.
    QVector<qint64> rowids;
    for (const QList<QVariant>& signal : spy)
        for (const RowChange& c : signal.at(0).value<QVector<RowChange>>())
            if (c.table == table)
                rowids += c.rowids;
    return rowids;
}

// Waits until the condition holds, at most the time allowed; the time it took, or -1.
template <class Condition> qint64 waitFor(Condition condition, int ms)
{
    // The condition is tested before the clock, so one that already holds returns about 0 and
    // never -1. Events have to be processed in between: the signals waited for are delivered by
    // this thread's event loop, and a plain sleep would see none of them. A pass may overshoot the
    // limit slightly.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return clock.elapsed();
}

// Nothing comes on the file: waits a while and says whether anything came.
void settle(int ms = 600)
{
    // The condition never holds, so the full time is spent processing events and the -1 is
    // dropped. Callers look at their spy or widgets afterwards to learn whether anything arrived.
    waitFor([] { return false; }, ms);
}

// Class 1 > subclass 2 > assets 3 and 4; class 5 > subclass 6 > asset 7; then classes 10.. to make the tree
// scroll.
void seedCatalogue(TestDatabase& db)
{
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备'), (5, 0, '家具')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC'), "
                           "(6, 5, '桌椅', 'ZY')"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid) values "
                           "(3, 2, 'ThinkPad', 'PC-0000001'), (4, 2, 'MacBook', 'PC-0000002'), "
                           "(7, 6, '办公桌', 'ZY-0000001')"));
    // Ids 10 to 69 give 60 more top-level classes. Id 8 stays free, and a test later lets the
    // other desk insert an asset under it.
    for (int id = 10; id < 70; ++id)
        db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (?, 0, ?)"),
                {id, QStringLiteral("类别%1").arg(id)});
}
} // namespace

// Each test makes its changes on both kinds of database and then branches on testsOnServer(). The
// file branch gives events time to arrive and requires that nothing moved; the server branch waits
// with a time limit and checks what followed.
class TestOtherDesks : public QObject {
    Q_OBJECT
private slots:
    void committedChangesOfOthersAreHeard();
    void aLargeTransactionIsHeardWholeAtItsCommit();
    void assetTreeFollowsKeepingWhatTheOperatorOpened();
    void assetPageBeingTypedIntoSaysItsRowChanged();
    void personnelTreeFollows();
    void onlineUsersListsTheDesksConnected();
};

void TestOtherDesks::committedChangesOfOthersAreHeard()
{
    TestDatabase db;
    OtherDesk other(db);
    QCOMPARE(db.dm->hearsOthers(), testsOnServer());
    // The spy has to exist before the first write, since it records only what is emitted after it
    // was made.
    QSignalSpy spy(db.dm, &Tdm::othersChanged);

    // Our own writes are no news; a rolled-back one never happened.
    db.exec(QStringLiteral("insert into combounit (id, name) values (1, '台')"));
    {
        // The transaction leaves its block without a commit, so row 2 is rolled back. Its absence
        // from the list compared at the end shows that it was not announced.
        Transaction t(other.conn);
        other.exec(QStringLiteral("insert into combounit (id, name) values (2, '个')"));
    }
    other.exec(QStringLiteral("insert into combounit (id, name) values (3, '套')"));
    other.exec(QStringLiteral("update combounit set memo = 'x' where id in (1, 3)"));
    other.exec(QStringLiteral("delete from combounit where id = 1"));
    if (!testsOnServer()) {
        settle();
        QCOMPARE(spy.count(), 0);
        return;
    }
    // Waiting for two rowids is not enough for the exact comparison: a repeated or unwanted one
    // could still be on its way, so events run for another 300 ms first. Row 3 is expected first,
    // from its insert, then row 1 from the later statements; the own insert of row 1 adds nothing.
    const qint64 took = waitFor([&] { return heard(spy, QStringLiteral("combounit")).size() >= 2; }, 1000);
    QVERIFY2(took >= 0, "the other desk's changes did not come within 1 s");
    settle(300);
    // Each row once, however many statements touched it.
    QCOMPARE(heard(spy, QStringLiteral("combounit")), (QVector<qint64>{3, 1}));
}

void TestOtherDesks::aLargeTransactionIsHeardWholeAtItsCommit()
{
    TestDatabase db;
    OtherDesk other(db);
    QSignalSpy spy(db.dm, &Tdm::othersChanged);
    // Rowids of 19 digits: as many as fit under the payload limit of one notification, and more.
    const qint64 base = 1'000'000'000'000'000'000;
    // Filled in the order of the inserts, so that the comparison at the end checks order and
    // completeness together. Written in decimal, 1200 rowids of 19 digits make 22,800 digits,
    // while a PostgreSQL notification payload has to stay below 8000 bytes by default.
    QVector<qint64> written;
    {
        Transaction t(other.conn);
        for (int i = 0; i < 1200; ++i) {
            other.conn.exec(QStringLiteral("insert into combounit (id, name) values (?, ?)"),
                            {base + i, QStringLiteral("单位%1").arg(i)});
            written << base + i;
        }
        // Events are processed while the transaction is still open. Without this the spy would be
        // empty merely because nothing had been delivered yet, and the check would prove nothing.
        settle(300);
        QCOMPARE(spy.count(), 0); // not before the commit
        t.commit();
    }
    if (!testsOnServer()) {
        settle();
        QCOMPARE(spy.count(), 0);
        return;
    }
    // The wait ends at 1200 rowids or more, not at exactly 1200, so that a surplus ends it too and
    // is then caught by the comparison. heard() joins the rowids of however many signals they came
    // in.
    QVERIFY(waitFor([&] { return heard(spy, QStringLiteral("combounit")).size() >= written.size(); }, 2000) >=
            0);
    QCOMPARE(heard(spy, QStringLiteral("combounit")), written);
    QVERIFY(psql(db.dm->conn.server().database, QStringLiteral("select count(*) from combounit")).trimmed() ==
            u"1200");
}

void TestOtherDesks::assetTreeFollowsKeepingWhatTheOperatorOpened()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.show();
    QTreeView* tree = main.TreeView1;
    AssetTree* assets = main.assetTree();
    // Nodes are looked up by ID each time and no index is kept across the change, because a
    // QModelIndex may no longer be valid once the model has been altered.
    tree->setExpanded(assets->nodeOfId(1), true);
    tree->setExpanded(assets->nodeOfId(2), true);
    tree->selectionModel()->setCurrentIndex(assets->nodeOfId(4), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(db.dm->ADOQuery->integer(QStringLiteral("ID")), 4);
    // Half way down, so that a jump to the top or to the end would both be noticed. The check that
    // the value is above 0 makes sure there was something to scroll; otherwise the later
    // comparison would hold without meaning anything.
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
    const int scrolled = tree->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    OtherDesk other(db);
    // One changed caption and one new row, both under the subclass that is open. The selected
    // asset 4 is left alone, so its selection has to survive a change among its neighbours.
    other.exec(QStringLiteral("update dictionary set caption = 'ThinkPad X1' where ID = 3"));
    other.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid) values (8, 2, 'Dell', 'PC-0000003')"));
    const auto shown = [&] { return AssetTree::caption(assets->nodeOfId(3)) == u"ThinkPad X1"; };
    if (!testsOnServer()) {
        settle();
        QVERIFY(!shown());
        QVERIFY(!assets->nodeOfId(8).isValid());
        return;
    }
    QVERIFY2(waitFor(shown, 1000) >= 0, "the tree did not show the other desk's change within 1 s");
    // Checked without a further wait: both statements were committed before the waiting began, so
    // the tree that shows the new caption is expected to hold the new asset too.
    QVERIFY(assets->nodeOfId(8).isValid());
    QVERIFY(tree->isExpanded(assets->nodeOfId(1)));
    QVERIFY(tree->isExpanded(assets->nodeOfId(2)));
    // Class 5 was never opened. If following a change simply expanded the whole tree, the two
    // checks above would pass and this one would fail.
    QVERIFY(!tree->isExpanded(assets->nodeOfId(5)));
    QCOMPARE(assets->selectedNode(), assets->nodeOfId(4));
    QCOMPARE(db.dm->ADOQuery->integer(QStringLiteral("ID")), 4);
    QCOMPARE(tree->verticalScrollBar()->value(), scrolled);
}

void TestOtherDesks::assetPageBeingTypedIntoSaysItsRowChanged()
{
    TestDatabase db;
    seedCatalogue(db);
    Tfrmmain main;
    main.show();
    main.showAsset(4);
    auto* caption = main.findChild<QLineEdit*>(QStringLiteral("modCaption"));
    auto* notice = main.findChild<QLabel*>(QStringLiteral("lblModChanged"));
    QVERIFY(caption && notice);
    QCOMPARE(caption->text(), QStringLiteral("MacBook"));
    // With the whole text selected, the typed characters replace "MacBook". Nothing saves the row,
    // so the box now holds text that the database does not.
    caption->setFocus();
    caption->selectAll();
    QTest::keyClicks(caption, QStringLiteral("MacBook Air"));

    OtherDesk other(db);
    // A row that is not the one being typed into says nothing.
    other.exec(QStringLiteral("update dictionary set memo = '旧' where ID = 3"));
    settle(testsOnServer() ? 500 : 600);
    // isHidden() asks for the label's own state, whatever its parents do. isVisible(), used
    // further down, also needs the page and the window to be showing, which is why the window is
    // shown at the start.
    QVERIFY(notice->isHidden());
    // The other desk changes the memo while the operator types in the caption: the notice is about
    // the row and does not depend on the same field being touched.
    other.exec(QStringLiteral("update dictionary set memo = '新' where ID = 4"));
    if (!testsOnServer()) {
        settle();
        QVERIFY(notice->isHidden());
        return;
    }
    QVERIFY2(waitFor([&] { return notice->isVisible(); }, 1000) >= 0, "no notice within 1 s");
    QCOMPARE(caption->text(), QStringLiteral("MacBook Air")); // the typing stays
    // Once the row is shown again, the notice goes.
    db.dm->ADOQuery->reread();
    QVERIFY(notice->isHidden());
}

void TestOtherDesks::personnelTreeFollows()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '行政部'), (2, '技术部')"));
    db.exec(QStringLiteral("insert into employee (id, gid, name, status, branch) values "
                           "(1, 'G1', '张三', 1, 1), (2, 'G2', '李四', 1, 2)"));
    Tfrmmain main;
    main.show();
    main.navTabs->setCurrentIndex(1);
    QTreeView* tree = main.TreeView2;
    // Only the second department is opened. The first stays closed, so the checks at the end can
    // tell a kept state from a tree that was opened or closed as a whole.
    tree->setExpanded(tree->model()->index(1, 0), true);
    const QModelIndex lee = treeNode(tree, QStringLiteral("2)李四"));
    QVERIFY(lee.isValid());
    tree->setCurrentIndex(lee);

    OtherDesk other(db);
    other.exec(QStringLiteral(
        "insert into employee (id, gid, name, status, branch) values (3, 'G3', '王五', 1, 2)"));
    const auto shown = [&] { return treeNode(tree, QStringLiteral("3)王五")).isValid(); };
    if (!testsOnServer()) {
        settle();
        QVERIFY(!shown());
        return;
    }
    QVERIFY2(waitFor(shown, 1000) >= 0, "the personnel tree did not follow within 1 s");
    QVERIFY(tree->isExpanded(tree->model()->index(1, 0)));
    QVERIFY(!tree->isExpanded(tree->model()->index(0, 0)));
    // Compared by text and through the view's own current index, as the index taken before the
    // change may be stale by now. Current and selected are separate things in Qt, so the selection
    // is checked as well.
    QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("2)李四"));
    QVERIFY(tree->selectionModel()->isSelected(tree->currentIndex()));
}

void TestOtherDesks::onlineUsersListsTheDesksConnected()
{
    TestDatabase db;
    const auto rows = [](Tfrmonline& screen) {
        QStringList lines;
        auto* grid = screen.findChild<QTableWidget*>(QStringLiteral("gridOnline"));
        // Each line reads name|operation|own. The fourth column is cut at its blanks and the first
        // two parts are dropped, which leaves the operation, or an empty text if there are only
        // two parts, as for admin. A bold first cell marks the own desk. A hidden grid gives no
        // lines, whatever it contains.
        for (int row = 0; grid->isVisibleTo(&screen) && row < grid->rowCount(); ++row)
            lines << grid->item(row, 1)->text() + u'|' + grid->item(row, 3)->text().section(u' ', 2) + u'|' +
                         (grid->item(row, 0)->font().bold() ? QStringLiteral("own") : QString());
        lines.sort(); // both signed in within the same second
        return lines;
    };
    {
        // The other desk signs in first and does something; then this one.
        auto other = std::make_unique<OtherDesk>(db);
        // SignedIn is shared by the whole process, which plays both desks in turn. So 李四 is set
        // before the other connection signs in, and admin afterwards, which leaves admin as the
        // current user while the screen is filled.
        SignedIn::set(QStringLiteral("李四"), QStringLiteral("read"), 2);
        Desks::signIn(other->conn, QStringLiteral("李四"));
        {
            // The operation lasts for this block only. The insert has to run inside it to be
            // listed under 计量单位, and the block has to end before admin signs in, whose line is
            // expected without an operation.
            const Operation operation(QStringLiteral("计量单位"));
            other->exec(QStringLiteral("insert into combounit (id, name) values (1, '台')"));
        }
        SignedIn::set(QStringLiteral("admin"), QStringLiteral("admin"), 1);
        Desks::signIn(db.dm->conn, QStringLiteral("admin"));

        Tfrmonline screen;
        screen.FormShow();
        const QString note = screen.findChild<QLabel*>(QStringLiteral("lblOnlineNote"))->text();
        if (!testsOnServer()) {
            QVERIFY2(note.contains(QStringLiteral("只有服务器数据库才能由多台终端同时使用")),
                     qPrintable(note));
            QCOMPARE(rows(screen), QStringList());
            return;
        }
        QVERIFY2(note.contains(QStringLiteral("2 台")), qPrintable(note));
        QCOMPARE(rows(screen), (QStringList{QStringLiteral("admin||own"), QStringLiteral("李四|计量单位|")}));

        // A desk whose connection went drops out, and signing in again replaces a desk's row.
        other.reset();
        Desks::signIn(db.dm->conn, QStringLiteral("admin"));
        // Each try fills the screen anew, since the server may need a moment to notice that the
        // other connection has ended. Without the repeated FormShow() the grid would be compared
        // again and again with its old contents.
        QVERIFY(waitFor(
                    [&] {
                        screen.FormShow();
                        return rows(screen) == QStringList{QStringLiteral("admin||own")};
                    },
                    3000) >= 0);
    }
    SignedIn::clear();
}

BRIMVALE_TEST_MAIN(TestOtherDesks)
#include "test_otherdesks.moc"
