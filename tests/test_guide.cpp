/*
 * Checks the user guide against the program: the sections that commands and F1 lead to, the files
 * the chapters link to, and the demo database whose figures the guide quotes. The F1 tests build a
 * main window with its long-lived screens over a test database, send the key to a widget and
 * compare the page and anchor the help window then shows with the expected section. The guide is
 * read both as Markdown source and as built HTML, so both must be present when the tests run. The
 * demo is made once by running the program with arguments and once through the login dialog.
 */
#include "fixture.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"
#include "settings/demo.h"
#include "shell/commandmap.h"
#include "shell/frmmain.h"
#include "shell/help.h"
#include "shell/login1.h"
#include "shell/screens.h"
#include "widgets/modal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

class TestGuide : public QObject {
    Q_OBJECT
private slots:
    void everyCommandHasASectionThatExists();
    void f1OpensTheSectionOfTheScreen_data();
    void f1OpensTheSectionOfTheScreen();
    void f1OnTheEntryPagesAndTheTrees();
    void f1InTheGuideKeepsIt();
    void everyPictureAndLinkOfTheGuideExists();
    void demoDatabaseIsSoundAndHoldsWhatTheGuideSays();
    void emptyRegisterOffersTheDemoAtLogin();
};

namespace {
// The Markdown chapters, found from the tests folder fixed at compile time, so the result does not
// depend on the working directory. The built pages are looked up through Help::guideFolder()
// instead.
QString guideSource()
{
    return QStringLiteral(BRIMVALE_TESTS_DIR "/../docs/guide");
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers treat
// both as a failure: sectionExists() returns false, and the chapter test misses its leading
// heading.
QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Whether the built page of a section has the anchor the section names.
bool sectionExists(const QString& section)
{
    // The section is split at the hash: "02-catalogue.html#assets" gives the page
    // "02-catalogue.html" and the anchor "assets". Without a hash the anchor is empty and it is
    // enough that the page has text.
    const QString page = readAll(QDir(Help::guideFolder()).filePath(section.section(u'#', 0, 0)));
    const QString anchor = section.section(u'#', 1);
    return !page.isEmpty() &&
           (anchor.isEmpty() || page.contains(QStringLiteral("<a name=\"%1\">").arg(anchor)));
}

// The main window as the F1 tests need it, with set-up and removal tied to a scope. Declare it
// after the TestDatabase, so that it is destroyed before the database.
struct MainWindow {
    Tfrmmain main;
    MainWindow()
    {
        createLongLivedScreens(&main);
        main.show();
    }
    ~MainWindow()
    {
        // The destructor body runs before the member main is destroyed, so the screens created
        // with it go while it still exists. Help windows are top-level and are deleted here by
        // object name, so that none is left for the next test to find.
        destroyLongLivedScreens();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmhelp")
                delete w;
    }
};

// F1 where the focus is; the help window it opened, with the section it shows.
QString pressF1(QWidget* in)
{
    // The key goes to the child that holds the focus within the given widget, as a real key press
    // would, or to the widget itself when no child has it.
    QWidget* target = in->focusWidget() ? in->focusWidget() : in;
    QTest::keyClick(target, Qt::Key_F1);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* help = qobject_cast<Tfrmhelp*>(w);
        if (help && help->isVisible()) {
            // The address is read before the window is closed. Closing matters: only visible help
            // windows are considered, so one left open could be taken for the answer to a later
            // key press.
            const QUrl source = help->browser()->source();
            help->close();
            return source.fileName() + (source.hasFragment() ? u'#' + source.fragment() : QString());
        }
    }
    // No help window came up. The empty string matches none of the sections the tests expect, so
    // the caller's comparison fails.
    return QString();
}
} // namespace

void TestGuide::everyCommandHasASectionThatExists()
{
    for (const CommandMap::Command& c : CommandMap::commands()) {
        if (!c.item)
            continue;
        // A command with a screen is looked up by its kind, the others by the menu item. The F1
        // test looks up its expected section by the kind too.
        const QString name = c.kind ? QString::fromLatin1(c.kind) : QString::fromLatin1(c.item);
        const QString section = Help::sectionOf(name);
        QVERIFY2(
            !section.isEmpty(),
            qPrintable(QStringLiteral("%1 (%2) has no section").arg(name, QString::fromUtf8(c.itemText))));
        QVERIFY2(sectionExists(section), qPrintable(section));
    }
    // The table is also walked from its own side, so an entry that no command uses must still
    // point at an existing page and anchor.
    for (const auto& row : Help::sections())
        QVERIFY2(sectionExists(QString::fromLatin1(row.second)), row.second);
}

void TestGuide::f1OpensTheSectionOfTheScreen_data()
{
    // One row per screen of the command map that opens one: its menu item and the section F1 opens in it.
    QTest::addColumn<QString>("item");
    for (const CommandMap::Command& c : CommandMap::commands())
        if (c.item && c.kind && c.create)
            QTest::newRow(c.item) << QString::fromLatin1(c.item);
}

void TestGuide::f1OpensTheSectionOfTheScreen()
{
    QFETCH(QString, item);
    TestDatabase db;
    MessageScript script;
    Help::installF1(qApp);
    MainWindow w;
    const CommandMap::Command* command = CommandMap::find(item);
    QVERIFY(command);
    const QString expected = Help::sectionOf(QString::fromLatin1(command->kind));
    QString seen;
    // A tab is there once run() returns, so F1 is pressed afterwards. A dialog holds run() until
    // it is closed, so its key press has to be queued first with inDialog(), and the action must
    // also reject the dialog to let run() return.
    if (command->opens == CommandMap::Opens::Tab) {
        CommandMap::run(*command, w.main);
        QWidget* screen =
            w.main.workspace->currentWidget()->findChild<QWidget*>(QString::fromLatin1(command->kind));
        QVERIFY(screen);
        screen->setFocus();
        seen = pressF1(screen);
    } else {
        inDialog([&seen](QDialog* d) {
            seen = pressF1(d);
            d->reject();
        });
        CommandMap::run(*command, w.main);
    }
    QCOMPARE(seen, expected);
    VERIFY_SCRIPT(script);
}

void TestGuide::f1OnTheEntryPagesAndTheTrees()
{
    TestDatabase db;
    // Three levels linked by PID: a top class, a class below it, and an asset, the only one of the
    // three with a listid. The asset is then selected in the tree by its caption.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '台式机', 'PC', 1)"));
    db.exec(QStringLiteral("insert into dictionary (PID, caption, listid, type, buynumber) values (2, "
                           "'联想', 'PC-0000001', 0, 1)"));
    MessageScript script;
    Help::installF1(qApp);
    MainWindow w;
    clickAssetNode(QStringLiteral("联想"), true);
    auto* caption = w.main.findChild<QWidget*>(QStringLiteral("modCaption"));
    QVERIFY(caption && caption->isVisible());
    caption->setFocus();
    QCOMPARE(pressF1(caption), QStringLiteral("02-catalogue.html#assets"));
    // The main window itself: its own section.
    w.main.TreeView1->setFocus();
    QCOMPARE(pressF1(w.main.TreeView1), QStringLiteral("01-start.html#main"));
    VERIFY_SCRIPT(script);
}

void TestGuide::f1InTheGuideKeepsIt()
{
    TestDatabase db;
    Help::installF1(qApp);
    MainWindow w;
    QTextBrowser* browser = Help::show(&w.main, QStringLiteral("10-reminders.html#window"));
    // The guarded pointer turns null if the window is deleted, so the checks after the key press
    // can tell a deleted window from a hidden one without touching freed memory.
    QPointer<QWidget> help = browser->window();
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_F1);
    QVERIFY(help);
    QVERIFY(help->isVisible());
    // F1 inside the guide leaves the section that was open and goes to the index page, in the same
    // window.
    QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));
    help->close();
}

void TestGuide::everyPictureAndLinkOfTheGuideExists()
{
    const QDir source(guideSource());
    const QStringList chapters =
        source.entryList({QStringLiteral("[0-9][0-9]-*.md")}, QDir::Files, QDir::Name);
    // An exact count, so a chapter added or removed has to be reflected here.
    QCOMPARE(chapters.size(), 16);
    // Captures the target of a Markdown link or picture without its fragment:
    // "](02-catalogue.md#assets)" gives "02-catalogue.md". A link to an anchor on the same page
    // has nothing before the hash and does not match. Anchors are not checked here.
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)#]+)(#[^)]*)?\\)"));
    for (const QString& chapter : chapters) {
        const QString text = readAll(source.filePath(chapter));
        QVERIFY2(text.startsWith(QStringLiteral("# ")), qPrintable(chapter));
        int pictures = 0;
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.startsWith(QStringLiteral("http")))
                continue;
            // The comparison adds one for a picture and nothing for another link; each chapter
            // needs at least one picture.
            pictures += target.startsWith(QStringLiteral("images/"));
            QVERIFY2(QFile::exists(source.filePath(target)), qPrintable(chapter + u' ' + target));
            // The built guide carries the same files.
            const QString built =
                target.endsWith(QStringLiteral(".md")) ? target.chopped(3) + QStringLiteral(".html") : target;
            QVERIFY2(QFile::exists(QDir(Help::guideFolder()).filePath(built)), qPrintable(built));
        }
        QVERIFY2(pictures >= 1, qPrintable(chapter + QStringLiteral(" shows no picture")));
        QVERIFY(
            QFile::exists(QDir(Help::guideFolder()).filePath(chapter.chopped(3) + QStringLiteral(".html"))));
    }
}

void TestGuide::demoDatabaseIsSoundAndHoldsWhatTheGuideSays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.DLL"));
    ProgramRun made = runBrimvale({QStringLiteral("--demo"), path});
    QCOMPARE(made.status, 0);
    QCOMPARE(runBrimvale({QStringLiteral("--database"), path, QStringLiteral("--check")}).status, 0);
    // A second time onto the same file: refused, the file left as it was.
    const QByteArray before = fileBytes(path);
    made = runBrimvale({QStringLiteral("--demo"), path});
    QCOMPARE(made.status, 1);
    QVERIFY2(made.err.contains(QStringLiteral("已经存在")), qPrintable(made.err));
    QCOMPARE(fileBytes(path), before);

    Connection conn;
    conn.open(path, defaultDatabasePassword());
    const auto count = [&conn](const char* sql) { return queryValue(conn, QString::fromUtf8(sql)).toInt(); };
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(count("select count(*) from dictionary where listid > ''"), Demo::Assets);
    QCOMPARE(count("select count(*) from dictionary_pic"), Demo::Assets);
    QCOMPARE(count("select count(*) from bra"), Demo::Departments);
    QCOMPARE(count("select count(*) from employee"), Demo::Employees);
    QCOMPARE(count("select count(*) from isborrow where borrowstatus = 1"), Demo::LoansOut);
    // Dates are compared as ISO text, which sorts in date order. A loan due today does not count
    // as overdue.
    QCOMPARE(queryValue(conn, QStringLiteral(
                                  "select count(*) from isborrow where borrowstatus = 1 and duedate < '%1'")
                                  .arg(today))
                 .toInt(),
             Demo::LoansOverdue);
    QVERIFY(count("select count(*) from isborrow where borrowstatus = 0") > 0);
    QCOMPARE(count("select count(*) from stocktake where closed > ''"), 1);
    QCOMPARE(count("select count(*) from deprmonth"), Demo::MonthsBooked);
    QCOMPARE(count("select count(*) from istransfer"), 1);
    // Every asset's count of units out is its loans and requisitions.
    QCOMPARE(count("select count(*) from dictionary d where listid > '' and coalesce(borrow, 0) <> (select "
                   "coalesce(sum(borrownumber), 0) from isborrow b where b.aid = d.listid and borrowstatus "
                   "in (1, 2))"),
             0);
    // The guide says the same.
    const QString guide = readAll(guideSource() + QStringLiteral("/01-start.md"));
    // The sentences are built from the same constants the database was checked against, so
    // changing a demo figure without editing the chapter fails here.
    for (const QString& said :
         {QStringLiteral("%1 项资产").arg(Demo::Assets), QStringLiteral("%1 个部门").arg(Demo::Departments),
          QStringLiteral("%1 名员工").arg(Demo::Employees),
          QStringLiteral("%1 笔借用还没有归还").arg(Demo::LoansOut),
          QStringLiteral("其中 %1 笔已经逾期").arg(Demo::LoansOverdue),
          QStringLiteral("最近 %1 个月的折旧").arg(Demo::MonthsBooked)})
        QVERIFY2(guide.contains(said), qPrintable(said));
}

void TestGuide::emptyRegisterOffersTheDemoAtLogin()
{
    MessageScript script;
    {
        // A register with an asset: no offer.
        TestDatabase db;
        db.exec(QStringLiteral("insert into dictionary (PID, caption) values (0, '电脑')"));
        Tfrmmain main;
        Tlogin1 login(&main);
        // The login is never shown in this test, so isVisible() would be false either way.
        // isVisibleTo() tells whether the button would appear once the login is shown.
        QVERIFY(!child<QPushButton>(&login, QStringLiteral("btnDemo"))->isVisibleTo(&login));
    }
    // The skip comes after the first half, so the check that a filled register gets no offer also
    // runs on a server.
    if (testsOnServer())
        QSKIP("the demo is an encrypted file written beside the register's file");
    TestDatabase db;
    // Kept now, because after the sign-in the shared connection points at the demo file and not at
    // this register.
    const QString own = db.path();
    Tfrmmain main;
    Tlogin1 login(&main);
    auto* demo = child<QPushButton>(&login, QStringLiteral("btnDemo"));
    QVERIFY(demo->isVisibleTo(&login));
    // Queued before execModal(), which blocks until the dialog ends. The click alone has to finish
    // the login as accepted; nothing else here closes it.
    inDialog([demo](QDialog*) { demo->click(); });
    QCOMPARE(execModal(&login), int(QDialog::Accepted));
    // The demo beside the register, written and signed into; the register itself untouched.
    const QString demoPath = QFileInfo(own).absoluteDir().filePath(QStringLiteral("brimvale-demo.DLL"));
    QCOMPARE(dm->conn.path(), demoPath);
    QCOMPARE(
        queryValue(dm->conn, QStringLiteral("select count(*) from dictionary where listid > ''")).toInt(),
        Demo::Assets);
    // A connection of its own to the first register, as dm->conn is on the demo by now. Its
    // dictionary must still have no rows.
    Connection register_;
    register_.open(own, defaultDatabasePassword());
    QCOMPARE(rowCount(register_, QStringLiteral("dictionary")), 0);
    setDatabaseFile(QString());
    VERIFY_SCRIPT(script);
}

BRIMVALE_TEST_MAIN(TestGuide)
#include "test_guide.moc"
