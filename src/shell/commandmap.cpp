#include "shell/commandmap.h"

#include "assets/stocktake.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "movements/overdue.h"
#include "personnel/emptree.h"
#include "personnel/equery.h"
#include "personnel/stausemployee.h"
#include "queries/borquery.h"
#include "queries/buyquery.h"
#include "queries/getquery.h"
#include "queries/listid.h"
#include "settings/corpname.h"
#include "settings/dbpassword.h"
#include "settings/mysys1.h"
#include "settings/server.h"
#include "settings/setup.h"
#include "settings/sysinit.h"
#include "settings/umysys1.h"
#include "shell/about.h"
#include "shell/frmmain.h"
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

constexpr Command tab(const char* item, const char* button, const char* kind, ScreenFactory create)
{
    return {item, button, Opens::Tab, Gate::None, kind, create};
}
constexpr Command dialog(const char* item, const char* button, const char* kind, ScreenFactory create)
{
    return {item, button, Opens::Dialog, Gate::None, kind, create};
}
constexpr Command adminDialog(const char* item, const char* button, const char* kind, ScreenFactory create)
{
    return {item, button, Opens::Dialog, Gate::Admin, kind, create};
}
constexpr Command action(const char* item, const char* button, void (*run)(Workspace&))
{
    return {item, button, Opens::Action, Gate::None, nullptr, nullptr, run};
}
constexpr Command nothing(const char* item, const char* button)
{
    return {item, button, Opens::Nothing, Gate::None, nullptr, nullptr};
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

// The overdue list tells the main window when it changed a loan: the tree's red nodes and the reminder follow.
QWidget* makeOverdue(QWidget* owner)
{
    auto* screen = new Tfrmoverdue(owner);
    // The tab that owns the screen is already in the main window.
    if (auto* main = qobject_cast<Tfrmmain*>(owner->window()))
        screen->onLoansChanged = [main] { main->loansChanged(); };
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

// One row per command: menu item, toolbar button doing the same, how it opens, the screen's object name and
// what creates it. A new screen replaces NotBuilt with make<Tscreen> (or a function of the owner).
// Kept unaligned, so that adding a row touches that line only.
// clang-format off
const Command Map[] = {
    // [系统]
    action("mnuSysInit", nullptr, [](Workspace& w) { systemInitialise(w.dialogOwner(), databasePath(), templatePath(), [&w] { w.shutDown(); }); }), // 系统初始化
    action("mnuBackup", "tbBackup", [](Workspace& w) { dataBackup(w.dialogOwner()); }), // 数据备份 (button hidden)
    action("mnuRestore", nullptr, [](Workspace& w) { dataRestore(w.dialogOwner(), databasePath(), [&w] { w.shutDown(); }); }), // 数据恢复
    dialog("mnuUserRights", nullptr, "mysys1", makeShown<Tmysys1>), // 用户权限
    adminDialog("mnuPassword", nullptr, "Umysys1", makeShown<TUmysys1>), // 密码设置
    adminDialog("mnuDbPassword", nullptr, "dbpassword", makeShown<Tdbpassword>), // 数据库密码
    action("mnuExit", "tbExit", [](Workspace& w) { w.exitCommand(); }), // 系统退出 / 退出
    action(nullptr, "tbRefresh", [](Workspace& w) { w.refreshData(); }), // 数据刷新
    // [查询统计]
    tab("mnuBorrowQuery", "tbBorrowQuery", "frmborquery", make<Tfrmborquery>), // 资产借用查询 / 借用查询
    tab("mnuGetQuery", "tbGetQuery", "frmgetquery", make<Tfrmgetquery>), // 资产领用查询 / 领用查询
    tab("mnuListQuery", "tbAssetQuery", "FRMLISTID", make<TFRMLISTID>), // 资产资料查询 / 资产查询
    dialog("mnuBuyQuery", "tbBuyQuery", "frmbuyquery", makeHistory<HistoryKinds::Purchase>), // 资产采购查询 / 采购查询
    dialog("mnuXiuQuery", nullptr, "frmxiuquery", makeHistory<HistoryKinds::Repair>), // 资产维修查询
    dialog("mnuBadQuery", nullptr, "frmbadquery", makeHistory<HistoryKinds::Scrap>), // 资产报废查询
    tab("mnuStocktake", nullptr, "frmstocktake", make<Tfrmstocktake>), // 资产盘点
    tab("mnuOverdue", "tbOverdue", "frmoverdue", makeOverdue), // 逾期未还资产 / 逾期
    tab("mnuEmpQuery", "tbEmpQuery", "frmequery", make<Tfrmequery>), // 员工档案查询 / 员工查询
    // [参数设置]
    dialog("mnuEmpStatus", "tbEmpStatus", "FRMstausEMPLOYEE", makeShown<TFRMstausEMPLOYEE>), // 员工状态管理 / 员工状态
    action("mnuEmpImport", nullptr, [](Workspace& w) { importEmployees(w.dialogOwner()); }), // 导入员工
    dialog("mnuSupplier", "tbSupplier", "frmserver", makeShown<Tfrmserver>), // 供应商管理 / 供应商
    dialog("mnuUnit", nullptr, "frmsetup", makeLookup<Lookups::Units>), // 计量单位设置
    dialog("mnuRoom", nullptr, "frmsetup2", makeLookup<Lookups::Rooms>), // 存放位置设置
    dialog("mnuPurpose", nullptr, "frmsetup3", makeLookup<Lookups::Purposes>), // 资产用途设置
    dialog("mnuDuty", nullptr, "frmsetup4", makeLookup<Lookups::JobTitles>), // 职务设置
    dialog("mnuCorp", nullptr, "frmcorpname", makeShown<Tfrmcorpname>), // 公司信息设置
    // [帮助]
    dialog("mnuAbout", nullptr, "Form2", make<TForm2>), // 关于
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
