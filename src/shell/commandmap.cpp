#include "shell/commandmap.h"

#include "assets/depreciate.h"
#include "assets/stocktake.h"
#include "data/pgdriver.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "movements/overdue.h"
#include "personnel/emptree.h"
#include "personnel/equery.h"
#include "personnel/stausemployee.h"
#include "queries/borquery.h"
#include "queries/buyquery.h"
#include "queries/deprreports.h"
#include "queries/getquery.h"
#include "queries/listid.h"
#include "queries/reminders.h"
#include "queries/transquery.h"
#include "settings/corpname.h"
#include "settings/dbconnection.h"
#include "settings/dbpassword.h"
#include "settings/mysys1.h"
#include "settings/onlineusers.h"
#include "settings/oplogscreen.h"
#include "settings/remindset.h"
#include "settings/server.h"
#include "settings/setup.h"
#include "settings/sysinit.h"
#include "settings/umysys1.h"
#include "shell/about.h"
#include "shell/frmmain.h"
#include "shell/help.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QAction>
#include <QDialog>
#include <QWidget>
#include <memory>
#include <stdexcept>

namespace CommandMap {
namespace {
// Marks a row whose screen or command is still to be built: choosing it does nothing yet.
constexpr ScreenFactory NotBuilt = nullptr;
constexpr void (*NotBuiltAction)(Workspace&) = nullptr;

// A menu item: object name and caption.
struct Item {
    const char* name = nullptr;
    const char* text = nullptr;
};
// A toolbar button: object name, caption, picture and place (Command::place).
struct Button {
    const char* name = nullptr;
    const char* text = nullptr;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    int place = 0;
};

constexpr Command row(Item item, Button button, Opens opens, Gate gate, const char* kind,
                      ScreenFactory create, void (*run)(Workspace&) = nullptr)
{
    Command c{item.name, button.name, opens, gate, kind, create, run};
    c.itemText = item.text;
    c.buttonText = button.text;
    c.icon = button.icon;
    c.place = button.place;
    return c;
}
constexpr Command tab(Item item, Button button, const char* kind, ScreenFactory create)
{
    return row(item, button, Opens::Tab, Gate::None, kind, create);
}
constexpr Command adminTab(Item item, Button button, const char* kind, ScreenFactory create)
{
    return row(item, button, Opens::Tab, Gate::Admin, kind, create);
}
constexpr Command dialog(Item item, Button button, const char* kind, ScreenFactory create)
{
    return row(item, button, Opens::Dialog, Gate::None, kind, create);
}
constexpr Command adminDialog(Item item, Button button, const char* kind, ScreenFactory create)
{
    return row(item, button, Opens::Dialog, Gate::Admin, kind, create);
}
constexpr Command action(Item item, Button button, void (*run)(Workspace&))
{
    return row(item, button, Opens::Action, Gate::None, nullptr, nullptr, run);
}
constexpr Command menu(const char* title)
{
    Command c = row({}, {}, Opens::Nothing, Gate::None, nullptr, nullptr);
    c.menu = title;
    return c;
}
constexpr Command separator()
{
    return row({}, {}, Opens::Nothing, Gate::None, nullptr, nullptr);
}

template <class Screen> QWidget* make(QWidget* owner)
{
    return new Screen(owner);
}
// The account screens read the operator and the accounts when they are created.
template <class Screen> QWidget* makeShown(QWidget* owner)
{
    auto* screen = new Screen(owner);
    screen->FormShow();
    return screen;
}

// The overdue list tells the main window when it changed a loan: the tree's red nodes and the reminder
// follow.
QWidget* makeOverdue(QWidget* owner)
{
    auto* screen = new Tfrmoverdue(owner);
    // The tab that owns the screen is already in the main window.
    if (auto* main = qobject_cast<Tfrmmain*>(owner->window()))
        screen->onLoansChanged = [main] { main->loansChanged(); };
    return screen;
}

// The reminders open an asset's page, or the overdue list on a loan, in the main window.
QWidget* makeReminders(QWidget* owner)
{
    auto* screen = new Tfrmreminders(owner);
    if (auto* main = qobject_cast<Tfrmmain*>(owner->window())) {
        screen->onOpenAsset = [main](qint64 id) { main->showAsset(id); };
        screen->onOpenLoan = [main](qint64 loan) {
            if (auto* list =
                    qobject_cast<Tfrmoverdue*>(main->openAsTab(QStringLiteral("frmoverdue"), makeOverdue)))
                list->showLoan(loan);
        };
    }
    return screen;
}

// A new reminder window counts the status bar's reminders again.
QWidget* makeReminderSettings(QWidget* owner)
{
    auto* screen = new Tfrmremindset(owner);
    screen->FormShow();
    if (auto* main = qobject_cast<Tfrmmain*>(owner->window()))
        screen->onSaved = [main] { main->remindersChanged(); };
    return screen;
}

// "测试连接" reaches the server through the server's driver.
QWidget* makeDbConnection(QWidget* owner)
{
    auto* screen = new Tdbconnection(owner);
    screen->connectProblem = serverConnectProblem;
    screen->FormShow();
    return screen;
}

// The four lookup screens are one class told by its table row.
template <const LookupKind& Kind> QWidget* makeLookup(QWidget* owner)
{
    auto* screen = new Tfrmsetup(Kind, owner);
    screen->FormShow();
    return screen;
}

// The three history dialogs are one class told by its kind.
template <const HistoryKind& Kind> QWidget* makeHistory(QWidget* owner)
{
    auto* screen = new THistoryQuery(Kind, owner);
    screen->FormShow();
    return screen;
}

// The menus in their order, one row per command: menu item and caption, toolbar button doing the same
// (caption, picture, place), how it opens, the screen's object name and what creates it; the main window
// builds its menus and toolbar from these rows. A new screen replaces NotBuilt with make<Tscreen> (or a
// function of the owner).
// Kept unaligned, so that adding a row touches that line only.
// clang-format off
const Command Map[] = {
    menu("[系统]"),
    action({"mnuSysInit", "系统初始化"}, {}, [](Workspace& w) { systemInitialise(w.dialogOwner(), databasePath(), templatePath(), [&w] { w.shutDown(); }); }),
    action({"mnuBackup", "数据备份"}, {"tbBackup", "数据备份", QStyle::SP_DialogSaveButton, 32}, [](Workspace& w) { dataBackup(w.dialogOwner()); }), // the button is hidden
    action({"mnuRestore", "数据恢复"}, {}, [](Workspace& w) { dataRestore(w.dialogOwner(), databasePath(), [&w] { w.shutDown(); }); }),
    dialog({"mnuUserRights", "用户权限"}, {}, "mysys1", makeShown<Tmysys1>),
    adminDialog({"mnuPassword", "密码设置"}, {}, "Umysys1", makeShown<TUmysys1>),
    adminDialog({"mnuDbPassword", "数据库密码"}, {}, "dbpassword", makeShown<Tdbpassword>),
    adminDialog({"mnuDbConnection", "数据库连接"}, {}, "dbconnection", makeDbConnection),
    adminDialog({"mnuOnline", "在线用户"}, {}, "frmonline", makeShown<Tfrmonline>),
    adminDialog({"mnuReminderSet", "提醒设置"}, {}, "frmremindset", makeReminderSettings),
    adminTab({"mnuOpLog", "操作日志"}, {}, "frmoplog", make<Tfrmoplog>),
    separator(),
    action({"mnuExit", "系统退出"}, {"tbExit", "退出", QStyle::SP_DialogCloseButton, 40}, [](Workspace& w) { w.exitCommand(); }),
    action({}, {"tbRefresh", "数据刷新", QStyle::SP_BrowserReload, 10}, [](Workspace& w) { w.refreshData(); }),
    menu("[查询统计]"),
    tab({"mnuBorrowQuery", "资产借用查询"}, {"tbBorrowQuery", "借用查询", QStyle::SP_FileDialogContentsView, 20}, "frmborquery", make<Tfrmborquery>),
    tab({"mnuGetQuery", "资产领用查询"}, {"tbGetQuery", "领用查询", QStyle::SP_FileDialogListView, 22}, "frmgetquery", make<Tfrmgetquery>),
    tab({"mnuListQuery", "资产资料查询"}, {"tbAssetQuery", "资产查询", QStyle::SP_FileDialogDetailedView, 21}, "FRMLISTID", make<TFRMLISTID>),
    dialog({"mnuBuyQuery", "资产采购查询"}, {"tbBuyQuery", "采购查询", QStyle::SP_FileDialogInfoView, 24}, "frmbuyquery", makeHistory<HistoryKinds::Purchase>),
    dialog({"mnuXiuQuery", "资产维修查询"}, {}, "frmxiuquery", makeHistory<HistoryKinds::Repair>),
    dialog({"mnuBadQuery", "资产报废查询"}, {}, "frmbadquery", makeHistory<HistoryKinds::Scrap>),
    tab({"mnuStocktake", "资产盘点"}, {}, "frmstocktake", make<Tfrmstocktake>),
    tab({"mnuTransferQuery", "调拨查询"}, {}, "frmtransquery", make<Tfrmtransquery>),
    tab({"mnuOverdue", "逾期未还资产"}, {"tbOverdue", "逾期", QStyle::SP_MessageBoxWarning, 25}, "frmoverdue", makeOverdue),
    tab({"mnuReminders", "提醒"}, {"tbReminders", "提醒", QStyle::SP_MessageBoxInformation, 26}, "frmreminders", makeReminders),
    separator(),
    tab({"mnuEmpQuery", "员工档案查询"}, {"tbEmpQuery", "员工查询", QStyle::SP_DirHomeIcon, 23}, "frmequery", make<Tfrmequery>),
    menu("[折旧]"),
    adminTab({"mnuDepreciate", "计提折旧"}, {}, "frmdepreciate", make<Tfrmdepreciate>),
    tab({"mnuDeprDetail", "折旧明细表"}, {}, "frmdeprdetail", make<Tfrmdeprdetail>),
    tab({"mnuDeprSummary", "折旧汇总表"}, {}, "frmdeprsummary", make<Tfrmdeprsummary>),
    menu("[参数设置]"),
    dialog({"mnuEmpStatus", "员工状态管理"}, {"tbEmpStatus", "员工状态", QStyle::SP_FileDialogStart, 30}, "FRMstausEMPLOYEE", makeShown<TFRMstausEMPLOYEE>),
    action({"mnuEmpImport", "导入员工"}, {}, [](Workspace& w) { importEmployees(w.dialogOwner()); }),
    dialog({"mnuSupplier", "供应商管理"}, {"tbSupplier", "供应商", QStyle::SP_DriveNetIcon, 31}, "frmserver", makeShown<Tfrmserver>),
    dialog({"mnuUnit", "计量单位设置"}, {}, "frmsetup", makeLookup<Lookups::Units>),
    dialog({"mnuRoom", "存放位置设置"}, {}, "frmsetup2", makeLookup<Lookups::Rooms>),
    dialog({"mnuPurpose", "资产用途设置"}, {}, "frmsetup3", makeLookup<Lookups::Purposes>),
    dialog({"mnuDuty", "职务设置"}, {}, "frmsetup4", makeLookup<Lookups::JobTitles>),
    separator(),
    dialog({"mnuCorp", "公司信息设置"}, {}, "frmcorpname", makeShown<Tfrmcorpname>),
    separator(),
    menu("[帮助]"),
    action({"mnuGuide", "使用说明"}, {}, [](Workspace& w) { Help::show(w.dialogOwner()); }),
    dialog({"mnuAbout", "关于"}, {}, "Form2", make<TForm2>),
};
// clang-format on

void openDialog(const Command& command, Workspace& workspace)
{
    std::unique_ptr<QWidget> screen(command.create(workspace.dialogOwner()));
    auto* dialog = qobject_cast<QDialog*>(screen.get());
    if (!dialog)
        throw std::logic_error("command map: dialog row without a dialog");
    dialog->setObjectName(QLatin1String(command.kind));
    execModal(dialog);
}
} // namespace

const QVector<Command>& commands()
{
    static const QVector<Command> rows(std::begin(Map), std::end(Map));
    return rows;
}

const Command* find(const QString& itemOrButton)
{
    for (const Command& c : commands()) {
        if ((c.item && itemOrButton == QLatin1String(c.item)) ||
            (c.button && itemOrButton == QLatin1String(c.button)))
            return &c;
    }
    return nullptr;
}

void run(const Command& command, Workspace& workspace)
{
    if (command.gate == Gate::Admin && !SignedIn::adminGateOpen())
        return;
    switch (command.opens) {
    case Opens::Tab:
        if (command.create)
            workspace.openAsTab(QLatin1String(command.kind), command.create);
        break;
    case Opens::Dialog:
        if (command.create)
            openDialog(command, workspace);
        break;
    case Opens::Action:
        if (command.action)
            command.action(workspace);
        break;
    case Opens::Nothing:
        break;
    }
}

void bind(QWidget* window, Workspace& workspace, const QVector<Command>& rows)
{
    for (const Command& row : rows) {
        for (const char* name : {row.item, row.button}) {
            if (!name)
                continue;
            auto* trigger = window->findChild<QAction*>(QLatin1String(name));
            if (!trigger)
                throw std::logic_error("command map: no action " + std::string(name));
            // The row is copied: a caller's table may be short-lived.
            onEvent(trigger, &QAction::triggered, window, [row, &workspace] { run(row, workspace); });
        }
    }
}
} // namespace CommandMap
