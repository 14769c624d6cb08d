// The floors of src/ go one way: every #include of the tree read against the table below, and the check
// itself shown failing on includes planted into a copy of the tree.
#include "fixture.h"

#include "data/errors.h"
#include "personnel/branch.h"
#include "widgets/registry.h"

#include <QDirIterator>
#include <QLibraryInfo>
#include <QRegularExpression>

// The scanner layerViolations serves two tests: run on the real tree it must report nothing, and
// run on a copy with one planted line it must report exactly that line. The second guards the
// first, since a scanner that found nothing would also pass on the real tree.
class TestLayers : public QObject {
    Q_OBJECT
private slots:
    void treeKeepsItsFloors();
    void screenDirectionsGoOneWay();
    void plantedIncludeFails_data();
    void plantedIncludeFails();
    void screenNotMadeIsNamed();
};

namespace {
// Each folder's floor: a file includes its own folder and the floors below, never above.
const QMap<QString, int> Floors = {
    {QStringLiteral("data"), 0},      {QStringLiteral("widgets"), 1},   {QStringLiteral("assets"), 2},
    {QStringLiteral("movements"), 2}, {QStringLiteral("personnel"), 2}, {QStringLiteral("queries"), 2},
    {QStringLiteral("settings"), 2},  {QStringLiteral("shell"), 3},
};
// The floor shared by assets, movements, personnel, queries and settings. It must stay equal to
// their number in Floors: two different folders on this floor may include each other only through
// an entry in ScreenUses.
const int ScreenFloor = 2;

// The only directions in which one screen folder includes another: the asset page opens the movement
// dialogs, the employee dialog an employee's loans, the asset list the labels. A new direction goes here,
// and never one that leads back.
const QMultiMap<QString, QString> ScreenUses = {
    {QStringLiteral("assets"), QStringLiteral("movements")},
    {QStringLiteral("personnel"), QStringLiteral("movements")},
    {QStringLiteral("queries"), QStringLiteral("assets")},
};

// The Qt modules that draw: no file of data/ includes one of their headers.
QSet<QString> widgetHeaders()
{
    QSet<QString> names;
    const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    for (const char* module : {"QtWidgets", "QtPrintSupport"}) {
        // The module name goes in as well, because layerViolations looks up the part before the
        // first slash: QtPrintSupport/QPrinter is found as QtPrintSupport, while a bare QLineEdit
        // is found by its own name.
        names << QString::fromLatin1(module);
        for (const QString& name : QDir(headers + u'/' + QLatin1String(module)).entryList(QDir::Files))
            names << name;
    }
    // Without this stop a wrong header path would leave just the two module names in the set, and
    // a QLineEdit included in data/ would pass unnoticed.
    if (names.size() < 100)
        qFatal("no Qt widget headers under %s", qPrintable(headers));
    return names;
}

// What breaks the floors under that source root, one line per include: "file: include (why)".
QStringList layerViolations(const QString& root)
{
    // Static, so the Qt header folders are listed once for the whole run and not again for every
    // planted row.
    static const QSet<QString> drawing = widgetHeaders();
    // Group 1 is the opening bracket or quote, group 2 the name inside. The multiline option lets
    // the pattern start at each line, and blanks may stand around the hash: the planted `  #
    // include "shell/frmmain.h"` gives a quote and shell/frmmain.h. An include behind a comment
    // mark does not match.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A new folder must be caught before its floor is looked up: the constant map returns 0
        // for a missing key, so the folder would be judged as if it were data/. It is reported
        // once and its files are not read.
        if (!Floors.contains(folder)) {
            found << QStringLiteral("%1/ (a folder without a floor in the table)").arg(folder);
            continue;
        }
        const int floor = Floors[folder];
        QDirIterator files(root + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString file = folder + u'/' + QFileInfo(path).fileName();
            for (auto it = include.globalMatch(QString::fromUtf8(fileBytes(path))); it.hasNext();) {
                const auto m = it.next();
                const QString header = m.captured(2);
                // The part before the first slash: assets/labels.h gives assets,
                // ../shell/screens.h gives two dots, and QLineEdit gives itself.
                const QString top = header.section(u'/', 0, 0);
                QString why;
                if (m.captured(1) == u'<') {
                    // Angle-bracket includes matter on floor 0 alone; the folders above may draw.
                    if (floor == 0 && drawing.contains(top))
                        why = QStringLiteral("a widget header in data/");
                } else if (!header.contains(u'/') || top == QLatin1String("..")) {
                    // A quoted name must begin with a folder of src/, even for a neighbour in the
                    // same folder, since the checks that follow compare folder names.
                    why = QStringLiteral("not named from src/");
                } else if (!Floors.contains(top) || top == folder) {
                    // A folder outside the table is left alone here. This has to come before the
                    // lookups below, which would give it floor 0.
                    continue;
                } else if (Floors[top] > floor) {
                    why = QStringLiteral("%1/ is above %2/").arg(top, folder);
                } else if (Floors[top] == ScreenFloor && floor == ScreenFloor &&
                           !ScreenUses.contains(folder, top)) {
                    // Reached for two different folders on the screen floor. The pair is looked up
                    // as user and used, so assets to movements passes while movements to assets is
                    // reported.
                    why = QStringLiteral("%1/ does not use %2/").arg(folder, top);
                }
                if (!why.isEmpty())
                    found << QStringLiteral("%1: %2 (%3)").arg(file, header, why);
            }
        }
    }
    return found;
}

QString sourceRoot()
{
    // The macro has to expand to a string literal, as it is joined with the text beside it while
    // compiling.
    return QStringLiteral(BRIMVALE_TESTS_DIR "/../src");
}

void copyTree(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The path below the source root is kept, so the folders of the copy have the names that
        // the floor table knows.
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        // QFile::copy makes no folders, so the target's folder is created first.
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(path, target))
            qFatal("cannot copy %s", qPrintable(path));
    }
}
} // namespace

void TestLayers::treeKeepsItsFloors()
{
    const QStringList found = layerViolations(sourceRoot());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestLayers::screenDirectionsGoOneWay()
{
    // No folder reaches itself again through the table.
    for (const QString& start : ScreenUses.uniqueKeys()) {
        QStringList reach = ScreenUses.values(start);
        // The list grows while it is walked, hence the index and the size read anew each round.
        // From queries it holds assets, then gains movements, which leads nowhere. Skipping
        // folders already listed ends the walk even if the table has a circle elsewhere.
        for (int i = 0; i < reach.size(); ++i) {
            QVERIFY2(reach[i] != start, qPrintable(start + QStringLiteral(" leads back to itself")));
            for (const QString& next : ScreenUses.values(reach[i]))
                if (!reach.contains(next))
                    reach << next;
        }
    }
}

// Each row gives the file to extend, the line to plant and the whole report expected for it.
void TestLayers::plantedIncludeFails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("report");
    QTest::newRow("data includes widgets") << "data/money.cpp"
                                           << R"(#include "widgets/messages.h")"
                                           << "data/money.cpp: widgets/messages.h (widgets/ is above data/)";
    QTest::newRow("data includes a screen") << "data/money.h"
                                            << R"(#include "assets/labels.h")"
                                            << "data/money.h: assets/labels.h (assets/ is above data/)";
    QTest::newRow("data includes Qt widgets") << "data/money.cpp"
                                              << "#include <QLineEdit>"
                                              << "data/money.cpp: QLineEdit (a widget header in data/)";
    QTest::newRow("data includes a print module")
        << "data/csv.cpp"
        << "#include <QtPrintSupport/QPrinter>"
        << "data/csv.cpp: QtPrintSupport/QPrinter (a widget header in data/)";
    QTest::newRow("widgets include a screen")
        << "widgets/datagrid.cpp"
        << R"(#include "personnel/emptree.h")"
        << "widgets/datagrid.cpp: personnel/emptree.h (personnel/ is above widgets/)";
    QTest::newRow("screen includes shell")
        << "settings/server.cpp"
        << R"(  #  include "shell/frmmain.h")"
        << "settings/server.cpp: shell/frmmain.h (shell/ is above settings/)";
    QTest::newRow("screens the wrong way")
        << "movements/overdue.cpp"
        << R"(#include "assets/assetpage.h")"
        << "movements/overdue.cpp: assets/assetpage.h (movements/ does not use assets/)";
    QTest::newRow("screens without a direction")
        << "settings/setup.h"
        << R"(#include "queries/listid.h")"
        << "settings/setup.h: queries/listid.h (settings/ does not use queries/)";
    QTest::newRow("relative path") << "assets/labels.cpp"
                                   << R"(#include "../shell/screens.h")"
                                   << "assets/labels.cpp: ../shell/screens.h (not named from src/)";
    // This file lies in a folder that the table does not hold, so the report names the folder and
    // says nothing of the planted line, which would be allowed by itself.
    QTest::newRow("new folder") << "reports/x.cpp"
                                << R"(#include "data/money.h")"
                                << "reports/ (a folder without a floor in the table)";
}

void TestLayers::plantedIncludeFails()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, report);
    QTemporaryDir copy;
    copyTree(sourceRoot(), copy.path());
    // Needed for the row with a new folder; for the others the folder is there already.
    QDir().mkpath(QFileInfo(copy.filePath(file)).path());
    QFile planted(copy.filePath(file));
    // Append keeps the copied text and creates the file where there is none.
    QVERIFY(planted.open(QIODevice::Append));
    // The leading line break puts the include on a line of its own even when the file does not end
    // with one.
    planted.write("\n" + line.toUtf8() + "\n");
    // Closing writes the buffered line out before the scan reads the file.
    planted.close();
    // The whole list is compared, so a second report fails the row too, including one that the
    // real tree brings along.
    QCOMPARE(layerViolations(copy.path()), QStringList{report});
}

void TestLayers::screenNotMadeIsNamed()
{
    // tryFind answers null for a screen that was not made, while find throws an AppError carrying
    // the class name. No main window exists in this test, so the screen cannot have been made by
    // one.
    QVERIFY(!Registry::tryFind<Tfrmbranch>());
    try {
        Registry::find<Tfrmbranch>()->run();
        QFAIL("a screen not made was found");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("界面 Tfrmbranch 尚未创建"));
    }
}

BRIMVALE_TEST_MAIN(TestLayers)
#include "test_layers.moc"
