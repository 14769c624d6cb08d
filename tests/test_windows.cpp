// The windows as a window manager shows them: an X server and openbox of the test's own, on a free display,
// a 1920x1080 screen at scale factor 2 (960x540 in the program's units), as on a small high-resolution
// laptop. Title-bar buttons are read back from what the window manager allows (xprop), sizes from the
// windows' frames.
#include "fixture.h"

#include "movements/borallunit.h"
#include "movements/borrowunit.h"
#include "movements/buynew.h"
#include "personnel/addman.h"
#include "personnel/bra.h"
#include "personnel/branch.h"
#include "personnel/bumen.h"
#include "personnel/cgaddman.h"
#include "personnel/empmemo.h"
#include "personnel/stausemployee.h"
#include "queries/buyquery.h"
#include "queries/listid.h"
#include "settings/corpname.h"
#include "settings/seradd.h"
#include "settings/server.h"
#include "settings/setup.h"
#include "shell/about.h"
#include "shell/frmmain.h"
#include "shell/login1.h"
#include "shell/screens.h"
#include "widgets/findemp.h"
#include "widgets/importdialog.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <memory>

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void titleBarButtons_data();
    void titleBarButtons();
    void messageBoxesCannotBeMinimised();
    void entryPagesAndTabsKeepTheWindowOnTheScreen();
    void dialogsFitTheScreen_data();
    void dialogsFitTheScreen();
    void searchBoxesKeepTheirWidth();
};

namespace {
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString windowProperty(const QWidget* window, const QString& property)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), property});
}

// What the window manager offers for the window, once it manages it.
QString allowedActions(const QWidget* window)
{
    QString actions;
    for (int i = 0; i < 100; ++i) {
        actions = windowProperty(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
        if (actions.contains(u'='))
            break;
        QTest::qWait(50);
    }
    return actions;
}

// The area the window manager gives windows, in the program's units.
QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString sizeText(const QRect& r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

void seed(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '行政部')"));
    db.exec(QStringLiteral(
        "insert into employee (id, gid, name, branch, status) values (1, 'A1', '张三', 1, 1)"));
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid, type, buyprice, buymoney, buynumber) "
        "values (3, 2, 'ThinkPad', 'PC-0000001', 0, 25000, 75000, 3)"));
}

using DialogMaker = std::function<QDialog*(Tfrmmain*)>;

// The window manager's frame around a window, once it has placed it.
QRect framed(QWidget* window)
{
    QTest::qWait(100);
    return window->frameGeometry();
}
} // namespace
Q_DECLARE_METATYPE(DialogMaker)

void TestWindows::titleBarButtons_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<bool>("closeBox");
    const auto row = [](const char* name, DialogMaker make, bool closeBox) {
        QTest::newRow(name) << make << closeBox;
    };
    row(
        "login", [](Tfrmmain* main) { return new Tlogin1(main); }, false);
    row(
        "about", [](Tfrmmain* main) { return new TForm2(main); }, false);
    row(
        "lookup", [](Tfrmmain* main) { return new Tfrmsetup(Lookups::Rooms, main); }, false);
    row(
        "department add", [](Tfrmmain* main) { return new Tfrmbra(main); }, false);
    row(
        "department rename", [](Tfrmmain* main) { return new Tfrmbracg(main); }, false);
    row(
        "department list", [](Tfrmmain* main) { return new Tfrmbranch(main); }, false);
    row(
        "lending", [](Tfrmmain* main) { return new Tfrmborrow(main); }, false);
    row(
        "requisition", [](Tfrmmain* main) { return new Tfrmgetuse(main); }, false);
    row(
        "dossier", [](Tfrmmain* main) { return new Tfrmempmemo(main); }, false);
    row(
        "employee add", [](Tfrmmain* main) { return new Tfrmaddman(main); }, true);
    row(
        "employee edit", [](Tfrmmain* main) { return new Tfrmcgaddman(1, main); }, true);
    row(
        "employee status", [](Tfrmmain* main) { return new TFRMstausEMPLOYEE(main); }, true);
    row(
        "asset overview", [](Tfrmmain* main) { return new Tfrmborall(main); }, true);
    row(
        "purchase", [](Tfrmmain* main) { return new TFrmbuynew(main); }, true);
    row(
        "scrap", [](Tfrmmain* main) { return new Tfrmbf(main); }, true);
}

// Under the window manager a dialog shows neither minimise nor maximise, a close box only where named;
// a modal one stays on the screen when asked to minimise (as a taskbar or a key binding would).
void TestWindows::titleBarButtons()
{
    QFETCH(DialogMaker, make);
    QFETCH(bool, closeBox);
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    std::unique_ptr<QDialog> dialog(make(&main));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QString actions = allowedActions(dialog.get());
    QVERIFY2(actions.contains(u'='), qPrintable(actions));
    QVERIFY2(!actions.contains(u"_NET_WM_ACTION_MINIMIZE"), qPrintable(actions));
    QVERIFY2(!actions.contains(u"_NET_WM_ACTION_MAXIMIZE"), qPrintable(actions));
    // Nor do the hints for other window managers ask for them (functions, then decorations).
    const QString motif = windowProperty(dialog.get(), QStringLiteral("_MOTIF_WM_HINTS"));
    const QStringList fields = motif.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    QVERIFY2(fields.size() >= 3, qPrintable(motif));
    QVERIFY2(!(fields[1].trimmed().toUInt(nullptr, 0) & (0x8 | 0x10)), qPrintable(motif));
    QVERIFY2(!(fields[2].trimmed().toUInt(nullptr, 0) & (0x20 | 0x40)), qPrintable(motif));
    // The close box where the screen has one (openbox keeps one on every window with a title bar).
    if (closeBox)
        QVERIFY(actions.contains(u"_NET_WM_ACTION_CLOSE"));

    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(dialog->winId())});
    QTest::qWait(300);
    QVERIFY2(windowProperty(dialog.get(), QStringLiteral("WM_STATE")).contains(u"Normal"),
             qPrintable(windowProperty(dialog.get(), QStringLiteral("WM_STATE"))));
    QVERIFY(!dialog->isMinimized());
    // The main window is a normal window: the window manager offers to minimise it.
    QVERIFY(allowedActions(&main).contains(u"_NET_WM_ACTION_MINIMIZE"));
}

// A message box or a file dialog is modal too: minimised, it would hide the program behind it.
void TestWindows::messageBoxesCannotBeMinimised()
{
    QString fileActions;
    inDialog([&fileActions](QDialog* files) {
        QVERIFY(QTest::qWaitForWindowExposed(files));
        fileActions = allowedActions(files);
    });
    chooseOpenFile(nullptr, QStringLiteral("文本|*.txt"), QDir::tempPath());
    QVERIFY2(fileActions.contains(u'=') && !fileActions.contains(u"_NET_WM_ACTION_MINIMIZE"),
             qPrintable(fileActions));

    RealMessageBoxes real;
    QString actions;
    inDialog([&actions](QDialog* box) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        actions = allowedActions(box);
    });
    Messages::warn(QStringLiteral("保存完毕!!"));
    QVERIFY2(actions.contains(u'=') && !actions.contains(u"_NET_WM_ACTION_MINIMIZE"), qPrintable(actions));
}

// Every entry page and query tab scrolls inside the workspace: the main window stays on the screen with its
// status bar, and so does every button of the open page.
void TestWindows::entryPagesAndTabsKeepTheWindowOnTheScreen()
{
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect screen = available();
    QVERIFY2(screen.width() <= 960 && screen.height() <= 540, qPrintable(sizeText(screen)));
    const auto check = [&](const QString& when) {
        QTest::qWait(100);
        const QRect frame = main.frameGeometry();
        QVERIFY2(
            screen.adjusted(-1, -1, 1, 1).contains(frame),
            qPrintable(
                QStringLiteral("%1: main window %2 on %3").arg(when, sizeText(frame), sizeText(screen))));
        const QRect status(main.statusBar()->mapTo(&main, QPoint(0, 0)), main.statusBar()->size());
        QVERIFY2(main.rect().contains(status), qPrintable(when));
    };
    check(QStringLiteral("opened"));
    struct Step {
        const char* node;
        const char* action;
    };
    for (const Step& s :
         {Step{"电脑设备", "actAddClass"}, Step{"电脑设备", "actModClass"}, Step{"电脑设备", "actAddSub"},
          Step{"笔记本", "actModSub"}, Step{"笔记本", "actAddAsset"}, Step{"ThinkPad", "actModAsset"}}) {
        main.TreeView1->setCurrentIndex(treeNode(main.TreeView1, QString::fromUtf8(s.node)));
        main.TreeView1Click();
        QAction* action = main.findChild<QAction*>(QLatin1String(s.action));
        QVERIFY2(action && action->isEnabled(), s.action);
        action->trigger();
        check(QLatin1String(s.action));
        // Every button of the page can be reached: inside the window, or scrolled to within the workspace.
        QWidget* page = main.PageControl1->currentWidget();
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(page))
                continue;
            for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                    scroll->ensureWidgetVisible(button);
                    break;
                }
            }
            const QRect inMain(button->mapTo(&main, QPoint(0, 0)), button->size());
            QVERIFY2(main.rect().contains(inMain),
                     qPrintable(QStringLiteral("%1 %2").arg(s.action, button->text())));
        }
    }
    // The query screens in tabs, one after the other, as a day of work opens them.
    for (const char* name :
         {"mnuBorrowQuery", "mnuGetQuery", "mnuListQuery", "mnuStocktake", "mnuOverdue", "mnuEmpQuery"}) {
        QAction* action = main.findChild<QAction*>(QLatin1String(name));
        QVERIFY2(action, name);
        action->trigger();
        check(QLatin1String(name));
    }
    QVERIFY(main.workspace->count() > 3);
    destroyLongLivedScreens();
}

void TestWindows::dialogsFitTheScreen_data()
{
    QTest::addColumn<DialogMaker>("make");
    const auto row = [](const char* name, DialogMaker make) { QTest::newRow(name) << make; };
    row("login", [](Tfrmmain* main) { return new Tlogin1(main); });
    row("purchase", [](Tfrmmain* main) { return new TFrmbuynew(main); });
    row("lending", [](Tfrmmain* main) { return new Tfrmborrow(main); });
    row("asset overview", [](Tfrmmain* main) { return new Tfrmborall(main); });
    row("employee list", [](Tfrmmain* main) { return new Tfrmbumen(main); });
    row("employee add", [](Tfrmmain* main) { return new Tfrmaddman(main); });
    row("employee status", [](Tfrmmain* main) { return new TFRMstausEMPLOYEE(main); });
    row("employee picker", [](Tfrmmain* main) { return new Tfrmfindemp(main); });
    row("lookup", [](Tfrmmain* main) { return new Tfrmsetup(Lookups::Purposes, main); });
    row("suppliers", [](Tfrmmain* main) { return new Tfrmserver(main); });
    row("supplier add", [](Tfrmmain* main) { return new TFrmseradd(main); });
    row("company", [](Tfrmmain* main) { return new Tfrmcorpname(main); });
    row("purchase history", [](Tfrmmain* main) { return new THistoryQuery(HistoryKinds::Purchase, main); });
    row("import", [](Tfrmmain* main) { return new Tfrmimport(ImportKind::Assets, 2, QString(), main); });
}

// Each dialog, opened as the program opens it, lies whole on the screen with its frame.
void TestWindows::dialogsFitTheScreen()
{
    QFETCH(DialogMaker, make);
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    main.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    std::unique_ptr<QDialog> dialog(make(&main));
    QRect frame;
    queueModalAction([&frame](QDialog* d) {
        QVERIFY(QTest::qWaitForWindowExposed(d));
        frame = framed(d);
    });
    execModal(dialog.get());
    QVERIFY2(available().adjusted(-1, -1, 1, 1).contains(frame),
             qPrintable(QStringLiteral("%1 on %2").arg(sizeText(frame), sizeText(available()))));
}

// The asset query's boxes take an asset number whole, also at this scale.
void TestWindows::searchBoxesKeepTheirWidth()
{
    TestDatabase db;
    seed(db);
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.findChild<QAction*>(QStringLiteral("mnuListQuery"))->trigger();
    QTest::qWait(100);
    auto* list = main.workspace->currentWidget()->findChild<TFRMLISTID*>();
    QVERIFY(list);
    for (const char* name : {"edtName", "edtListid"}) {
        auto* box = child<QLineEdit>(list, QLatin1String(name));
        const int needed = box->fontMetrics().horizontalAdvance(QStringLiteral("PC-0000001000")) + 12;
        QVERIFY2(box->width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(box->width()).arg(needed)));
    }
    destroyLongLivedScreens();
}

namespace {
// An X server on a display no one uses, and openbox managing it.
class VirtualDisplay {
public:
    bool start()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return false;
        qputenv("DISPLAY", ":" + number.trimmed());
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_wm.waitForStarted(10000))
            return false;
        for (int i = 0; i < 200; ++i) {
            if (run(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id")))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~VirtualDisplay()
    {
        for (QProcess* p : {&m_wm, &m_server}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }

private:
    QProcess m_server;
    QProcess m_wm;
};
} // namespace

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    VirtualDisplay display;
    if (!display.start()) {
        fprintf(stderr, "no X server with openbox could be started (Xvfb, openbox)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    useChineseInterface();
    TestWindows tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_windows.moc"
