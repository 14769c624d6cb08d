/*
 * Shows the user guide at the section that belongs to the screen in use. An event filter on the
 * application catches F1, climbs from the widget that got the key through its parents until an
 * object name is found in the section table, and passes the result to the help window. There is at
 * most one such window; it is tracked by a guarded pointer that clears itself when the window is
 * destroyed. The window lists the chapters beside a browser, and both ways in end in showSection.
 */
#include "shell/help.h"

#include "data/settings.h"
#include "widgets/controls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>

namespace Help {
namespace {
// The chapters in their order: page and title, as docs/guide names them.
const char* const Chapters[][2] = {
    {"01-start.html", "第一次使用"},
    {"02-catalogue.html", "资产目录"},
    {"03-movements.html", "采购、维修和报废"},
    {"04-loans.html", "借出、领用、归还和借用单"},
    {"05-personnel.html", "人事资料"},
    {"06-queries.html", "查询、打印和导出"},
    {"07-labels.html", "标签和盘点"},
    {"08-import.html", "从电子表格导入"},
    {"09-books.html", "折旧、调拨和资产卡片"},
    {"10-reminders.html", "提醒和逾期未还"},
    {"11-log.html", "操作日志"},
    {"12-backup.html", "备份、恢复和初始化"},
    {"13-password.html", "数据库密码"},
    {"14-server.html", "多台电脑共用一个登记簿"},
    {"15-settings.html", "参数设置"},
    {"16-commandline.html", "命令行和定时任务"},
};

// Installed on the application object, so it sees the events of every object before they are
// delivered.
class F1Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt hands a key press to the native window object first and then to the widget. Objects
        // that are not widgets are let through, because they have no place in the widget tree to
        // search from and the cast below would be wrong. Returning true afterwards stops the key
        // from travelling on to the parents, which would open the guide again.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
            !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        Help::show(widget->window(), sectionFor(widget));
        return true;
    }
};

// Holds the one help window for all callers. It returns a reference so that show() can store a new
// window in it.
QPointer<Tfrmhelp>& window()
{
    static QPointer<Tfrmhelp> help;
    return help;
}
} // namespace

QString guideFolder()
{
    // Where the template is, the guide is: beside the program in the build folder, in the installed data
    // folder otherwise.
    return QDir(QFileInfo(templatePath()).absolutePath()).filePath(QStringLiteral("guide"));
}

// The first column must match object names exactly, including case, as in "Umysys1" or
// "FRMLISTID". Renaming a screen, or the kind under which openAsTab docks it, needs the same
// change here; otherwise F1 falls back to a parent's section or to the index. The second column is
// a page of the guide and, after the '#', an anchor in it.
const QVector<QPair<const char*, const char*>>& sections()
{
    // Screens by their object name, commands without a screen by their menu item.
    static const QVector<QPair<const char*, const char*>> table = {
        {"login1", "01-start.html#login"},
        {"mysys1", "01-start.html#accounts"},
        {"Umysys1", "01-start.html#passwords"},
        {"Form2", "01-start.html#about"},
        {"frmmain", "01-start.html#main"},
        {"TabSheet1", "02-catalogue.html#classes"},
        {"TabSheet2", "02-catalogue.html#classes"},
        {"TabSheet3", "02-catalogue.html#assets"},
        {"Frmbuynew", "03-movements.html#purchase"},
        {"frmxiu", "03-movements.html#repair"},
        {"frmbf", "03-movements.html#scrap"},
        {"frmborrow", "04-loans.html#lend"},
        {"frmgetuse", "04-loans.html#requisition"},
        {"TabSheet4", "04-loans.html#return"},
        {"frmprn", "04-loans.html#voucher"},
        {"frmborall", "04-loans.html#overview"},
        {"frmbumen", "05-personnel.html#departments"},
        {"frmbranch", "05-personnel.html#departments"},
        {"frmbra", "05-personnel.html#departments"},
        {"frmbracg", "05-personnel.html#departments"},
        {"frmaddman", "05-personnel.html#employees"},
        {"frmcgaddman", "05-personnel.html#employees"},
        {"frmempmemo", "05-personnel.html#dossier"},
        {"frmempprn", "05-personnel.html#dossier"},
        {"FRMstausEMPLOYEE", "05-personnel.html#status"},
        {"frmfindemp", "05-personnel.html#picker"},
        {"frmborquery", "06-queries.html#loans"},
        {"frmgetquery", "06-queries.html#requisitions"},
        {"FRMLISTID", "06-queries.html#assets"},
        {"frmbuyquery", "06-queries.html#history"},
        {"frmxiuquery", "06-queries.html#history"},
        {"frmbadquery", "06-queries.html#history"},
        {"frmequery", "06-queries.html#employees"},
        {"frmlabels", "07-labels.html#labels"},
        {"frmstocktake", "07-labels.html#stocktake"},
        {"frmnewstocktake", "07-labels.html#stocktake"},
        {"frmstocktakereport", "07-labels.html#stocktake"},
        {"frmimport", "08-import.html#import"},
        {"mnuEmpImport", "08-import.html#employees"},
        {"frmtransfer", "09-books.html#transfer"},
        {"frmtransquery", "09-books.html#transfers"},
        {"frmcard", "09-books.html#card"},
        {"frmdepreciate", "09-books.html#depreciation"},
        {"frmdeprdetail", "09-books.html#depreciation"},
        {"frmdeprsummary", "09-books.html#depreciation"},
        {"frmreminders", "10-reminders.html#reminders"},
        {"frmremindset", "10-reminders.html#window"},
        {"frmoverdue", "10-reminders.html#overdue"},
        {"frmextend", "10-reminders.html#overdue"},
        {"mnuBackup", "12-backup.html#backup"},
        {"mnuRestore", "12-backup.html#restore"},
        {"mnuSysInit", "12-backup.html#init"},
        {"mnuExit", "01-start.html#main"},
        {"dbpassword", "13-password.html#change"},
        {"dbconnection", "14-server.html#connection"},
        {"serverunreachable", "14-server.html#unreachable"},
        {"frmonline", "14-server.html#online"},
        {"frmserver", "15-settings.html#suppliers"},
        {"Frmseradd", "15-settings.html#suppliers"},
        {"frmseredit", "15-settings.html#suppliers"},
        {"frmsetup", "15-settings.html#lookups"},
        {"frmsetup2", "15-settings.html#lookups"},
        {"frmsetup3", "15-settings.html#lookups"},
        {"frmsetup4", "15-settings.html#lookups"},
        {"frmcorpname", "15-settings.html#company"},
        {"frmoplog", "11-log.html#log"},
        {"frmhelp", "index.html"},
        {"mnuGuide", "index.html"},
    };
    return table;
}

// Returns an empty string for an unknown name, which sectionFor takes as a sign to go on with the
// parent.
QString sectionOf(const QString& screen)
{
    for (const auto& row : sections())
        if (screen == QLatin1String(row.first))
            return QString::fromLatin1(row.second);
    return QString();
}

// The nearest named ancestor wins. From a field on the third entry page the search meets
// "TabSheet3" before "frmmain" and returns "02-catalogue.html#assets"; from the navigation tree it
// climbs to "frmmain" and returns "01-start.html#main". With no match up to the top, or with a
// null widget, the result is the index.
QString sectionFor(const QObject* widget)
{
    for (const QObject* o = widget; o; o = o->parent()) {
        const QString section = sectionOf(o->objectName());
        if (!section.isEmpty())
            return section;
    }
    return QStringLiteral("index.html");
}

QTextBrowser* show(QWidget* owner, const QString& section)
{
    QPointer<Tfrmhelp>& help = window();
    // A window over the owner: while a modal dialog runs, only its own windows take input. F1 in the guide's
    // own window keeps it.
    if (help && owner != help.data() && help->parentWidget() != owner)
        delete help.data();
    // The pointer is null on the first call, after the operator closed the window, which deletes
    // itself on closing, and after the deletion just above. Otherwise the existing window is
    // reused and merely moves to the new section.
    if (!help)
        help = new Tfrmhelp(owner);
    help->showSection(section.isEmpty() ? QStringLiteral("index.html") : section);
    help->show();
    help->raise();
    help->activateWindow();
    return help->browser();
}

void installF1(QObject* application)
{
    // Further calls do nothing while the filter lives. The filter is a child of the application
    // object, so it is destroyed with it, and the guarded pointer then allows a new installation.
    static QPointer<QObject> installed;
    if (!installed) {
        installed = new F1Filter(application);
        application->installEventFilter(installed);
    }
}
} // namespace Help

Tfrmhelp::Tfrmhelp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmhelp"));
    setWindowTitle(QStringLiteral("使用说明"));
    // Closing destroys the window, and the pointer in window() becomes null with it. Callers must
    // not keep the browser returned by show() beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_chapters = named(new QListWidget, QStringLiteral("lstChapters"));
    for (const auto& c : Help::Chapters) {
        auto* item = new QListWidgetItem(QString::fromUtf8(c[1]), m_chapters);
        // The item carries the page name beside its title, so a click can open the page without
        // looking up the chapter table.
        item->setData(Qt::UserRole, QString::fromLatin1(c[0]));
    }
    m_chapters->setMaximumWidth(200);
    m_browser = named(new QTextBrowser, QStringLiteral("txtGuide"));
    m_browser->setSearchPaths({Help::guideFolder()});
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_chapters);
    layout->addWidget(m_browser, 1);
    resize(900, 620);
    connect(m_chapters, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showSection(item->data(Qt::UserRole).toString()); });
}

void Tfrmhelp::showSection(const QString& section)
{
    // Splits at the first '#': "01-start.html#login" gives the file "01-start.html" here and the
    // anchor "login" below. A chapter from the list has no '#', so its whole text is the file name
    // and the anchor is empty.
    QUrl url = QUrl::fromLocalFile(QDir(Help::guideFolder()).filePath(section.section(u'#', 0, 0)));
    // The browser scrolls to the fragment's anchor.
    url.setFragment(section.section(u'#', 1));
    m_browser->setSource(url);
}
