/*
 * Runs the entry page on which an asset is added or changed. A stacked widget holds one group for
 * each task, and both work through the shared cursor dm->ADOQuery: adding starts from the subclass
 * it stands on, changing edits the asset it stands on. The modify group's boxes are bound to the
 * current row through DataSource1, while the add group's boxes are free and reach the row only on
 * confirmation. Both confirmations check the input before touching the row, then post it, hide the
 * page and have the tree rebuilt. showCounts fills what the bound boxes cannot show and runs again
 * after movements, transfers and rereads.
 */
#include "assets/assetpage.h"

#include "assets/cardunit.h"
#include "assets/categorypages.h"
#include "assets/depreciate.h"
#include "assets/depreciationterms.h"
#include "assets/transferunit.h"
#include "data/convert.h"
#include "data/counters.h"
#include "data/depreciationbook.h"
#include "data/dm.h"
#include "data/history.h"
#include "data/money.h"
#include "data/oplog.h"
#include "data/reminders.h"
#include "data/text.h"
#include "data/transaction.h"
#include "data/transfer.h"
#include "movements/borrowunit.h"
#include "movements/buynew.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/datebox.h"
#include "widgets/findemp.h"
#include "widgets/guard.h"
#include "widgets/listfill.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"
#include "widgets/registry.h"
#include "widgets/workspace.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// These names are shown and also compared: the add group finds the type by matching the list's
// text with Consumable. The row stores a number instead, 0 for fixed and 1 for consumable.
const QString Fixed = QStringLiteral("固定资产");
const QString Consumable = QStringLiteral("消耗品");
const QString NeedPriceAndNumber = QStringLiteral("要有单价或者数量！");

// combounit holds several lookup lists in one table, told apart by type: 1 for units, 3 for rooms,
// 4 for purposes. Suppliers come from a table of their own.
const char* const UnitSql = "select name from combounit where type=1 order by id";
const char* const RoomSql = "select name from combounit where type=3 order by id";
const char* const PurposeSql = "select name from combounit where type=4 order by id";
const char* const SupplierSql = "select inc from purvey  order by type";

// A field's label; messages about the box name it by its label.
QLabel* labelOf(const QString& label, QWidget* control)
{
    auto* caption = new QLabel(label);
    caption->setBuddy(control);
    return caption;
}

// The field grids have four columns, label and control twice; a single field spans the row.
void addRow(QGridLayout* grid, const QString& label, QWidget* control)
{
    // An empty QGridLayout already counts one row, so the first field lands in row 1 and row 0
    // stays empty without taking space.
    const int row = grid->rowCount();
    grid->addWidget(labelOf(label, control), row, 0);
    grid->addWidget(control, row, 1, 1, 3);
}

// A layout cannot be a label's buddy, so the boxes in such a row have no label that points to
// them.
void addRow(QGridLayout* grid, const QString& label, QLayout* controls)
{
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label), row, 0);
    grid->addLayout(controls, row, 1, 1, 3);
}

// Two short fields side by side, so that the page fits a 1024*768 screen.
void addPair(QGridLayout* grid, const QString& label1, QWidget* control1, const QString& label2,
             QWidget* control2)
{
    const int row = grid->rowCount();
    grid->addWidget(labelOf(label1, control1), row, 0);
    grid->addWidget(control1, row, 1);
    grid->addWidget(labelOf(label2, control2), row, 2);
    grid->addWidget(control2, row, 3);
}

// The labelled fields, packed closely: with the Chinese locale's taller fonts the page must still fit a
// 1024*768 screen.
QGridLayout* fieldGrid()
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(3);
    return grid;
}

// The height may vary between the two bounds, so a memo gives way when the page is short of room
// and does not crowd out the other fields when there is plenty.
QPlainTextEdit* textBox(const QString& name)
{
    auto* box = memoBox(name);
    box->setMinimumHeight(38);
    box->setMaximumHeight(90);
    return box;
}

// The layout comes back without a parent; the caller has to add it to another layout or set it on
// a widget, which then owns it and the widgets in it.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return layout;
}

// Object names are the prefix plus a fixed ending, so "add" gives addWarranty and "mod" gives
// modWarranty, and the two groups can use the same four boxes without a clash.
Tassetpage::ReminderBoxes reminderBoxes(const QString& prefix)
{
    const auto box = [&prefix](const char* name, const QString& hint) {
        QLineEdit* edit = lineEdit(prefix + QLatin1String(name));
        edit->setPlaceholderText(hint);
        // Ten characters are just enough for a date such as 2024-01-31.
        limitLength(edit, 10);
        return edit;
    };
    const QString day = QStringLiteral("年-月-日");
    // The struct is filled by position, so this order has to follow the order of its members.
    return {box("Warranty", day), box("Cycle", QStringLiteral("月数")), box("LastService", day),
            box("MinStock", QString())};
}

// Beside the purchase date and the serial number, with a row of their own for the service: the page must
// still fit a 1024*768 screen.
void addDateRow(QGridLayout* grid, QDateEdit* purchase, const Tassetpage::ReminderBoxes& boxes)
{
    addPair(grid, QStringLiteral("购买日期："), purchase, QStringLiteral("保修截止日期："), boxes.warranty);
}

void addSerialRows(QGridLayout* grid, QLineEdit* serial, const Tassetpage::ReminderBoxes& boxes)
{
    addPair(grid, QStringLiteral("产品序列号："), serial, QStringLiteral("库存下限："), boxes.minStock);
    addPair(grid, QStringLiteral("保养周期(月)："), boxes.cycle, QStringLiteral("上次保养日期："),
            boxes.lastService);
}

// The terms as typed; a minimum stock only for a consumable.
Reminders::Terms termsOf(const Tassetpage::ReminderBoxes& boxes, bool consumable)
{
    // The minimum's box is only disabled for a fixed asset and may still hold text typed while the
    // type was consumable. Passing an empty text instead keeps that leftover out of the row.
    return {trimmed(boxes.warranty->text()), trimmed(boxes.cycle->text()), trimmed(boxes.lastService->text()),
            consumable ? trimmed(boxes.minStock->text()) : QString()};
}

// The caller must have put the dataset into append or edit state and must post it afterwards;
// values are the ones Reminders::checkTerms has filled in.
void writeTerms(Dataset* row, const Reminders::Values& values)
{
    row->setValue(QStringLiteral("warranty"), values.warranty);
    row->setValue(QStringLiteral("servicecycle"), values.cycle);
    row->setValue(QStringLiteral("lastservice"), values.lastService);
    row->setValue(QStringLiteral("minstock"), values.minStock);
}

// The picture with its two buttons below it.
QVBoxLayout* pictureColumn(PictureBox* picture, QPushButton* choose, QPushButton* clear)
{
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QStringLiteral("[相关图像资料]")));
    picture->setMinimumSize(200, 140);
    column->addWidget(picture, 1);
    column->addLayout(row({choose, clear}));
    return column;
}

// Both steps are needed. Text typed freely can stand in the box while no item is selected, and
// setting the index to -1 again would then change nothing; clearing the text alone would leave an
// item selected.
void emptyList(QComboBox* list)
{
    list->setCurrentIndex(-1);
    list->clearEditText();
}

// Refills a bound list without touching what it shows: the text belongs to the row, not to the items.
void refillBound(QComboBox* list, const char* sql)
{
    // Emptying and refilling the items changes the list's text for a moment. With the signals
    // blocked, nobody listening to the list takes that for an edit by the user.
    const QSignalBlocker blocker(list);
    const QString text = list->currentText();
    fillList(list, &dm->conn, QLatin1String(sql));
    // Puts the value back even when it is no longer among the items, such as a room since removed
    // from the lookup table, so opening the page does not alter what would be saved.
    list->setEditText(text);
}
} // namespace

Tassetpage::Tassetpage(EntryPages& pages, QObject* parent) : QObject(parent), m_pages(&pages)
{
    // Has to exist before buildModGroup runs, which binds its boxes to it.
    DataSource1 = new DataSource(dm->ADOQuery, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    // The modify group shows more of the row than its bound boxes.
    connect(dm->ADOQuery, &Dataset::rowReread, this, [this] {
        // The add group's boxes are not bound to the row, so a reread gives nothing to refresh
        // while that group is on top; modAsset calls showCounts itself when it opens the other
        // one.
        if (m_groups->currentWidget() == m_modGroup)
            showCounts();
    });
    m_groups = named(new QStackedWidget, QStringLiteral("stkAsset"));
    m_addGroup = buildAddGroup();
    m_modGroup = buildModGroup();
    m_groups->addWidget(m_addGroup);
    m_groups->addWidget(m_modGroup);
    // The layout is set on the page supplied by the host, so the widgets belong to that page; this
    // object, a plain QObject, keeps only pointers to them.
    auto* layout = new QVBoxLayout(pages.entryPage(EntryPages::AssetPage));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_groups);
}

// Creates the boxes, lays them out, connects them and only then sets the number, so that the
// change handler finds all it needs. The boxes get their parent when the finished layout is set on
// the group.
QGroupBox* Tassetpage::buildAddGroup()
{
    auto* group = named(new QGroupBox(QStringLiteral("增加状态：")), QStringLiteral("grpAssetAdd"));
    m_addListid = lineEdit(QStringLiteral("addListid"), true);
    QPushButton* newId = button(QStringLiteral("btnNewId"), QStringLiteral("取最新编号[***]"));
    newId->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_addCaption = lineEdit(QStringLiteral("addCaption"));
    m_addConfig = textBox(QStringLiteral("addConfig"));
    m_addType = named(new QComboBox, QStringLiteral("addType"));
    // The order matters: index 0 is the fixed asset, the type the list starts with and goes back
    // to after a save.
    m_addType->addItems({Fixed, Consumable});
    m_addPurpose = editableList(QStringLiteral("addPurpose"));
    m_addBuyman = editableList(QStringLiteral("addBuyman"));
    m_addRoom = editableList(QStringLiteral("addRoom"));
    m_addUnit = editableList(QStringLiteral("addUnit"));
    // Today, then the date picked last: assets are mostly entered as they arrive.
    m_addBuydate = datePicker(QStringLiteral("addBuydate"), QDate::currentDate());
    m_addPrice = lineEdit(QStringLiteral("addPrice"));
    // Must be filled before the number is set at the end of this method, since addNumberChange
    // warns about an empty price.
    m_addPrice->setText(QStringLiteral("1"));
    m_addNumber = lineEdit(QStringLiteral("addNumber"));
    m_addMoney = lineEdit(QStringLiteral("addMoney"));
    limitLength(m_addPrice, textLimit(QStringLiteral("buyprice")));
    limitLength(m_addNumber, textLimit(QStringLiteral("buynumber")));
    limitLength(m_addMoney, textLimit(QStringLiteral("buymoney")));
    // Computed from price and number, never typed.
    m_addMoney->setEnabled(false);
    m_addMemo = textBox(QStringLiteral("addMemo"));
    m_addSn = lineEdit(QStringLiteral("addSn"));
    limitLength(m_addSn, textLimit(QStringLiteral("sn")));
    m_addBranch = named(new QComboBox, QStringLiteral("addBranch"));
    m_addKeeper = lineEdit(QStringLiteral("addKeeper"), true);
    m_addKeeperId = lineEdit(QStringLiteral("addKeeperId"), true);
    // Carries the employee's number beside the name shown in the read-only box. pickEmployeeInto
    // receives both boxes, and btnAddOkClick stores them as a pair.
    m_addKeeperId->hide();
    QPushButton* pickKeeper = button(QStringLiteral("btnAddKeeper"), QStringLiteral("..."));
    m_addPic = named(new PictureBox, QStringLiteral("addPic"));
    m_addReminders = reminderBoxes(QStringLiteral("add"));
    // Matches the type the list starts with; the handler on the type list switches it from then
    // on.
    m_addReminders.minStock->setEnabled(false);
    QPushButton* choose = button(QStringLiteral("btnAddPic"), QStringLiteral("选择图片"));
    QPushButton* clear = button(QStringLiteral("btnAddClearPic"), QStringLiteral("清除图片"));
    QPushButton* ok = button(QStringLiteral("btnAddOk"), QStringLiteral("确定"));
    QPushButton* cancel = button(QStringLiteral("btnAddCancel"), QStringLiteral("取消"));

    auto* fields = fieldGrid();
    addRow(fields, QStringLiteral("资产编号[*]："), row({m_addListid, newId}));
    addRow(fields, QStringLiteral("资产名称[*]："), m_addCaption);
    addRow(fields, QStringLiteral("资产配置："), m_addConfig);
    addRow(fields, QStringLiteral("资产类型："), m_addType);
    addRow(fields, QStringLiteral("资产用途："), m_addPurpose);
    addRow(fields, QStringLiteral("供应商："), m_addBuyman);
    addPair(fields, QStringLiteral("存放位置："), m_addRoom, QStringLiteral("使用部门："), m_addBranch);
    // addPair takes single widgets, so the name box and its button are wrapped in one. The zero
    // margins keep the pair level with the unit list beside it.
    auto* keeper = new QWidget;
    auto* keeperLayout = row({m_addKeeper, pickKeeper});
    keeperLayout->setContentsMargins(0, 0, 0, 0);
    keeper->setLayout(keeperLayout);
    addPair(fields, QStringLiteral("计量单位："), m_addUnit, QStringLiteral("保管人："), keeper);
    addDateRow(fields, m_addBuydate, m_addReminders);
    addPair(fields, QStringLiteral("原始单价："), m_addPrice, QStringLiteral("购买数量："), m_addNumber);
    addRow(fields, QStringLiteral("购买金额："), m_addMoney);
    addRow(fields, QStringLiteral("备注："), m_addMemo);
    addSerialRows(fields, m_addSn, m_addReminders);
    auto* columns = new QHBoxLayout;
    columns->addLayout(fields, 2);
    columns->addLayout(pictureColumn(m_addPic, choose, clear), 1);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(columns);
    layout->addLayout(buttonRow({ok, cancel}, Qt::AlignRight));

    // Hidden, but still placed in the layout so that the group owns it.
    layout->addWidget(m_addKeeperId);
    onEvent(pickKeeper, &QPushButton::clicked, this,
            [this] { pickEmployeeInto(m_pages->dialogOwner(), m_addKeeper, m_addKeeperId); });
    onEvent(newId, &QPushButton::clicked, this, [this] { btnNewIdClick(); });
    // Only a change of the number recomputes the money while typing; btnAddOkClick computes it
    // again from both boxes, so a price changed last still counts.
    onEvent(m_addNumber, &QLineEdit::textChanged, this, [this] { addNumberChange(); });
    onEvent(m_addType, &QComboBox::currentIndexChanged, this,
            [this] { m_addReminders.minStock->setEnabled(m_addType->currentText() == Consumable); });
    // Each group passes its own remembered file name, so a choice made while adding does not move
    // the start of the dialog used while modifying.
    onEvent(choose, &QPushButton::clicked, this, [this] { choosePicture(m_addPic, m_addPicFile); });
    onEvent(clear, &QPushButton::clicked, this, [this] { m_addPic->clearPicture(); });
    onEvent(ok, &QPushButton::clicked, this, [this] { btnAddOkClick(); });
    enterPresses(group, ok);
    escapePresses(group, cancel);
    onEvent(cancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Through the change handler, so the money box starts with the computed money.
    m_addNumber->setText(QStringLiteral("1"));
    return group;
}

// Binds the boxes to the current row's columns and adds the movement buttons, the depreciation
// terms and the notice about other users' changes. Bound boxes only show the row: saving goes
// through btnModOkClick, which writes the columns by name.
QGroupBox* Tassetpage::buildModGroup()
{
    auto* group = named(new QGroupBox(QStringLiteral("修改状态：")), QStringLiteral("grpAssetMod"));
    m_modListid = lineEdit(QStringLiteral("modListid"), true);
    m_modCaption = lineEdit(QStringLiteral("modCaption"));
    m_modConfig = textBox(QStringLiteral("modConfig"));
    // Shows the stored number of the type; the box beside it gets the readable name from modAsset,
    // which also decides by this number which buttons are enabled.
    m_modType = lineEdit(QStringLiteral("modType"), true);
    m_modType->setMaximumWidth(40);
    m_modTypeText = lineEdit(QStringLiteral("modTypeText"), true);
    m_modPurpose = editableList(QStringLiteral("modPurpose"));
    m_modBuyman = editableList(QStringLiteral("modBuyman"));
    m_modRoom = editableList(QStringLiteral("modRoom"));
    m_modUnit = editableList(QStringLiteral("modUnit"));
    m_modBuydate = datePicker(QStringLiteral("modBuydate"));
    // Amounts and counts are read-only on this form, because registered movements change them.
    // These boxes are local variables, as showCounts and btnModOkClick take the figures from the
    // dataset instead.
    QLineEdit* price = lineEdit(QStringLiteral("modPrice"), true);
    QLineEdit* number = lineEdit(QStringLiteral("modNumber"), true);
    QLineEdit* money = lineEdit(QStringLiteral("modMoney"), true);
    QLineEdit* bad = lineEdit(QStringLiteral("modBad"), true);
    QLineEdit* borrow = lineEdit(QStringLiteral("modBorrow"), true);
    // Not bound to a column: the stock is worked out by showCounts from three others.
    edtStock = lineEdit(QStringLiteral("edtStock"), true);
    m_modMemo = textBox(QStringLiteral("modMemo"));
    m_modSn = lineEdit(QStringLiteral("modSn"));
    limitLength(m_modSn, textLimit(QStringLiteral("sn")));
    m_modHolding = lineEdit(QStringLiteral("modHolding"), true);
    m_modPic = named(new PictureBox, QStringLiteral("modPic"));
    m_modReminders = reminderBoxes(QStringLiteral("mod"));
    QPushButton* choose = button(QStringLiteral("btnModPic"), QStringLiteral("选择图片"));
    QPushButton* clear = button(QStringLiteral("btnModClearPic"), QStringLiteral("清除图片"));
    QPushButton* ok = button(QStringLiteral("btnModOk"), QStringLiteral("确定"));
    QPushButton* cancel = button(QStringLiteral("btnModCancel"), QStringLiteral("取消"));

    // Pairs each editor with the column it shows. A new editable column needs an entry here and a
    // setValue in btnModOkClick, since binding alone does not save it; listid, type and the counts
    // are bound but not written there.
    const struct {
        QWidget* editor;
        const char* column;
    } bindings[] = {
        {m_modListid, "listid"},
        {m_modCaption, "caption"},
        {m_modConfig, "config"},
        {m_modType, "type"},
        {m_modPurpose, "purpose"},
        {m_modBuyman, "buyman"},
        {m_modRoom, "room"},
        {m_modUnit, "unit"},
        {m_modBuydate, "buydate"},
        {number, "buynumber"},
        {bad, "badnumber"},
        {borrow, "borrow"},
        {m_modMemo, "memo"},
        {m_modSn, "sn"},
        {m_modPic, "pic"},
        {m_modReminders.warranty, "warranty"},
        {m_modReminders.cycle, "servicecycle"},
        {m_modReminders.lastService, "lastservice"},
        {m_modReminders.minStock, "minstock"},
    };
    for (const auto& b : bindings)
        DataSource1->bind(b.editor, QLatin1String(b.column));
    // Money columns are bound separately, so that they appear as currency amounts and not as the
    // plain stored value.
    DataSource1->bindCurrency(price, QStringLiteral("buyprice"));
    DataSource1->bindCurrency(money, QStringLiteral("buymoney"));

    auto* usage = named(new QGroupBox(QStringLiteral("使用情况：")), QStringLiteral("grpUsage"));
    btnBuy = button(QStringLiteral("btnBuy"), QStringLiteral("采购登记"));
    btnXiu = button(QStringLiteral("btnXiu"), QStringLiteral("维修登记"));
    btnBf = button(QStringLiteral("btnBf"), QStringLiteral("报废登记"));
    btnBorrow = button(QStringLiteral("btnBorrow"), QStringLiteral("借出"));
    btnGetuse = button(QStringLiteral("btnGetuse"), QStringLiteral("领用"));
    btnTransfer = button(QStringLiteral("btnTransfer"), QStringLiteral("资产调拨"));
    btnCard = button(QStringLiteral("btnCard"), QStringLiteral("资产卡片"));
    // Two rows: in one row the five buttons widened the picture column until the price and money
    // boxes cut off their amounts.
    auto* usageLayout = new QGridLayout(usage);
    int place = 0;
    for (QPushButton* b : {btnBuy, btnXiu, btnBf, btnBorrow, btnGetuse}) {
        // Three to a row: btnBuy, btnXiu and btnBf take places 0 to 2 in row 0, btnBorrow is place
        // 3 and goes to row 1, column 0, and btnGetuse follows in column 1.
        usageLayout->addWidget(b, place / 3, place % 3);
        ++place;
    }
    // A registered movement changes the counts of the row shown here.
    const auto registerMovement = [this](TMovementDialog* dialog) {
        if (dialog->run() == QDialog::Accepted) {
            showCounts();
            // A service, a scrap or a purchase can end a reminder or start one.
            m_pages->remindersChanged();
        }
    };
    // The dialog is looked up at the click and not while the page is built, so it may be
    // registered later than this page is made.
    onEvent(btnBuy, &QPushButton::clicked, this,
            [registerMovement] { registerMovement(Registry::find<TFrmbuynew>()); });
    onEvent(btnXiu, &QPushButton::clicked, this,
            [registerMovement] { registerMovement(Registry::find<Tfrmxiu>()); });
    onEvent(btnBf, &QPushButton::clicked, this,
            [registerMovement] { registerMovement(Registry::find<Tfrmbf>()); });
    onEvent(btnBorrow, &QPushButton::clicked, this, [this] {
        // Also after a refusal or a cancel: the counts may have been read again (another desk's loan).
        if (auto* lend = Registry::tryFind<Tfrmborrow>()) {
            // Passes the stock as showCounts last worked it out, which is the figure the user
            // sees.
            lend->lend(edtStock->text());
            showCounts();
        }
    });
    onEvent(btnTransfer, &QPushButton::clicked, this, [this] { transferAsset(); });
    onEvent(btnCard, &QPushButton::clicked, this, [this] { showCard(); });
    onEvent(btnGetuse, &QPushButton::clicked, this, [this] {
        // Without a registered dialog the button does nothing. Otherwise the counts are read again
        // whatever run returned, as with a loan.
        if (auto* requisition = Registry::tryFind<Tfrmgetuse>()) {
            requisition->run();
            showCounts();
        }
    });

    auto* fields = fieldGrid();
    addRow(fields, QStringLiteral("资产编号[*]："), m_modListid);
    addRow(fields, QStringLiteral("资产名称[*]："), m_modCaption);
    addRow(fields, QStringLiteral("资产配置："), m_modConfig);
    addRow(fields, QStringLiteral("资产类型："), row({m_modType, m_modTypeText}));
    addRow(fields, QStringLiteral("资产用途："), m_modPurpose);
    addRow(fields, QStringLiteral("供应商："), m_modBuyman);
    addPair(fields, QStringLiteral("存放位置："), m_modRoom, QStringLiteral("使用/保管："), m_modHolding);
    addRow(fields, QStringLiteral("计量单位："), m_modUnit);
    addDateRow(fields, m_modBuydate, m_modReminders);
    addPair(fields, QStringLiteral("原始单价："), price, QStringLiteral("购买数量："), number);
    addPair(fields, QStringLiteral("购买金额："), money, QStringLiteral("报废数量："), bad);
    addPair(fields, QStringLiteral("借出数量："), borrow, QStringLiteral("库存数量："), edtStock);
    addRow(fields, QStringLiteral("备注："), m_modMemo);
    addSerialRows(fields, m_modSn, m_modReminders);
    auto* columns = new QHBoxLayout;
    columns->addLayout(fields, 2);
    // The picture and the depreciation terms share the side column as two pages, so that the page still
    // fits a 1024*768 screen.
    auto* picturePage = new QWidget;
    picturePage->setLayout(pictureColumn(m_modPic, choose, clear));
    m_terms = new DepreciationTermsBox(DepreciationTermsBox::Full);
    auto* sidePages = named(new QTabWidget, QStringLiteral("tabAssetSide"));
    sidePages->addTab(picturePage, QStringLiteral("相关图像"));
    sidePages->addTab(m_terms, QStringLiteral("折旧信息"));
    auto* side = new QVBoxLayout;
    side->addWidget(sidePages, 1);
    side->addWidget(usage);
    onEvent(m_terms->plan, &QPushButton::clicked, this, [this] {
        // The asset is taken from the cursor at the click, so the plan belongs to the row shown
        // then. The dialog lives on the stack and is gone once the modal run returns.
        Tfrmdeprplan plan(dm->ADOQuery->integer(QStringLiteral("ID")), m_pages->dialogOwner());
        execModal(&plan);
    });
    columns->addLayout(side, 1);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(columns);
    m_modChanged = redLabel(QStringLiteral("该记录已被其他用户修改，保存前请刷新。"));
    m_modChanged->setObjectName(QStringLiteral("lblModChanged"));
    // Stays hidden until othersChanged finds the row shown here among the changed ones.
    m_modChanged->hide();
    layout->addWidget(m_modChanged, 0, Qt::AlignRight);
    // Another row, or this one read again or saved, is what the boxes show now.
    for (auto signal : {&Dataset::currentChanged, &Dataset::rowReread, &Dataset::dataChanged})
        connect(dm->ADOQuery, signal, m_modChanged, &QWidget::hide);
    // Transfer and card beside the form's own buttons: the usage box has no room for a third row.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnTransfer);
    bottom->addWidget(btnCard);
    bottom->addStretch(1);
    bottom->addLayout(buttonRow({ok, cancel}, Qt::AlignRight));
    layout->addLayout(bottom);

    onEvent(choose, &QPushButton::clicked, this, [this] { choosePicture(m_modPic, m_modPicFile); });
    onEvent(clear, &QPushButton::clicked, this, [this] { m_modPic->clearPicture(); });
    onEvent(ok, &QPushButton::clicked, this, [this] { btnModOkClick(); });
    enterPresses(group, ok);
    escapePresses(group, cancel);
    onEvent(cancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    return group;
}

// Compares the changes reported for other users with the asset shown and only puts up the notice.
// The boxes are not reloaded, since that would throw away what is being typed.
void Tassetpage::othersChanged(const QVector<RowChange>& changes)
{
    // With no open dataset or no current row there is no ID to compare.
    if (!dm->ADOQuery->isOpen() || dm->ADOQuery->recNo() < 0)
        return;
    const qint64 id = dm->ADOQuery->integer(QStringLiteral("ID"));
    // The cursor's rows live in the table dictionary, and their ID is what the reported row ids
    // are matched with; a change to any other table is passed over.
    for (const RowChange& c : changes)
        if (c.table == u"dictionary" && c.rowids.contains(id))
            m_modChanged->show();
}

// Refills the lists of the add group from the lookup tables. It runs whenever either group is
// opened, so entries added elsewhere in the meantime can be picked.
void Tassetpage::comboxselect()
{
    fillList(m_addUnit, &dm->conn, QLatin1String(UnitSql));
    fillList(m_addRoom, &dm->conn, QLatin1String(RoomSql));
    fillList(m_addPurpose, &dm->conn, QLatin1String(PurposeSql));
    fillList(m_addBuyman, &dm->conn, QLatin1String(SupplierSql));
    // The department is remembered by name, because clearing the list loses both the selection and
    // the position it had.
    const QString branch = m_addBranch->currentText();
    m_addBranch->clear();
    // The empty first entry means no department. btnAddOkClick depends on it: only an index above
    // 0 is stored.
    m_addBranch->addItem(QString());
    Dataset departments(&dm->conn);
    departments.open(QStringLiteral("select branch, name from bra order by branch"));
    // The name is what the user sees, the branch number travels as the item's data and is what the
    // asset row receives.
    for (departments.first(); !departments.eof(); departments.next())
        m_addBranch->addItem(departments.text(QStringLiteral("name")),
                             departments.integer(QStringLiteral("branch")));
    // findText gives -1 for a department that has since gone or been renamed; that is raised to 0,
    // the empty entry, so no other department is picked by accident.
    m_addBranch->setCurrentIndex(qMax(0, m_addBranch->findText(branch)));
}

// Refills the lists of the modify group and keeps their texts, which belong to the current row.
void Tassetpage::dbcomboxselect()
{
    refillBound(m_modUnit, UnitSql);
    refillBound(m_modRoom, RoomSql);
    refillBound(m_modPurpose, PurposeSql);
    refillBound(m_modBuyman, SupplierSql);
}

// Returns the selected node when it is a subclass, otherwise an invalid index, on which the
// callers stop.
QModelIndex Tassetpage::selectedSubclass() const
{
    // Numbers and assets belong to the subclass selected in the tree; the selection may have moved
    // by keyboard to another level since the page was opened.
    const QModelIndex node = m_pages->assetTree()->selectedNode();
    if (!node.isValid() || AssetTree::level(node) != AssetTree::SubclassLevel)
        return QModelIndex();
    // The callers read the subclass's columns from dm->ADOQuery right afterwards, so the cursor
    // has to stand on this node first.
    m_pages->assetTree()->makeCurrent(node);
    return node;
}

// Asks only for some selected node; whether it is a subclass is checked by the buttons that need
// one, as the selection can still move while the page is open.
void Tassetpage::addAsset()
{
    if (!m_pages->assetTree()->selectedNode().isValid())
        return;
    m_pages->showEntryPage(EntryPages::AssetPage);
    dbcomboxselect();
    comboxselect();
    m_groups->setCurrentWidget(m_addGroup);
    m_addGroup->setFocus();
}

// Takes the next serial of the selected subclass and puts the number made from it into the
// read-only box, the way the box is filled for btnAddOkClick.
void Tassetpage::btnNewIdClick()
{
    const Operation operation(QStringLiteral("生成资产编号"));
    if (!selectedSubclass().isValid())
        return;
    Dataset* cursor = dm->ADOQuery;
    const QString prefix = cursor->text(QStringLiteral("autoid"));
    // Committed at once and apart from saving the asset, so a serial taken here is not given back
    // when the entry is abandoned.
    Transaction unit(dm->conn);
    const qint64 n = takeAssetSerials(dm->conn, cursor->integer(QStringLiteral("ID")));
    unit.commit();
    // The serial was taken directly on the connection, so the cursor's copy of the subclass row
    // has to be read again.
    cursor->reloadRow(cursor->bookmark());
    // The zeros are fixed text and no padding: with the prefix ZC, serial 7 gives ZC-0000007 and
    // serial 12 gives ZC-00000012, one character longer.
    m_addListid->setText(prefix + QStringLiteral("-000000") + QString::number(n));
}

// Runs at each change of the number's text, including those made by code. Emptying either box by
// code and then changing the number therefore brings up the warning.
void Tassetpage::addNumberChange()
{
    if (m_addNumber->text().isEmpty() || m_addPrice->text().isEmpty()) {
        Messages::warn(NeedPriceAndNumber);
        return;
    }
    const int number = toInteger(trimmed(m_addNumber->text()));
    const Money price = Money::parse(trimmed(m_addPrice->text()));
    // Exact money times a whole number: 3 pieces at 12.50 come to 37.50.
    m_addMoney->setText((price * qint64(number)).toString());
}

// Checks everything first and returns with the boxes as typed when something is refused. Only then
// does it write the purchase record and the asset in one transaction, add the node to the tree and
// clear the boxes.
void Tassetpage::btnAddOkClick()
{
    const Operation operation(QStringLiteral("新增资产"));
    if (!selectedSubclass().isValid())
        return;
    if (trimmed(m_addListid->text()).isEmpty() || m_addCaption->text().isEmpty()) {
        Messages::show(QStringLiteral("编号或者资产名称不能为空"), QStringLiteral("Brimvale"),
                       Messages::Information, Messages::Ok);
        return;
    }
    const QByteArray picture = m_addPic->bytes();
    // The inverse of what modAsset does with the stored number: the consumable's name becomes 1,
    // and the other entry 0.
    const int type = m_addType->currentText() == Consumable ? 1 : 0;
    const QString listid = trimmed(m_addListid->text());
    const QString caption = trimmed(m_addCaption->text());
    const QString config = trimmed(m_addConfig->toPlainText());
    const QString purpose = trimmed(m_addPurpose->currentText());
    const QString buyman = trimmed(m_addBuyman->currentText());
    const QString room = trimmed(m_addRoom->currentText());
    const QString unit = trimmed(m_addUnit->currentText());
    const QString sn = trimmed(m_addSn->text());
    const QString memo = trimmed(m_addMemo->toPlainText());
    const QDate buydate = m_addBuydate->date();
    if (!notAfterToday(m_addBuydate, m_addBuydate->window()))
        return;

    const QString numberText = trimmed(m_addNumber->text());
    const QString priceText = trimmed(m_addPrice->text());
    // Zero by value: "00" or "0.00" would otherwise file an asset with no quantity or no price.
    if (numberText.isEmpty() || Money::isZeroText(numberText) || priceText.isEmpty() ||
        Money::isZeroText(priceText)) {
        Messages::warn(NeedPriceAndNumber);
        return;
    }
    const int number = toInteger(numberText);
    const Money price = Money::parse(priceText);
    const Money money = price * qint64(number);
    // Shows the money that is about to be stored, since the price may have been changed after the
    // number.
    m_addMoney->setText(money.toString());
    Reminders::Values terms;
    // checkTerms answers with the reason for a refusal, or with an empty text once terms holds the
    // checked values. The purchase date goes along because the terms are judged with it.
    const QString refusal = Reminders::checkTerms(termsOf(m_addReminders, type == 1), buydate, &terms);
    if (!refusal.isEmpty()) {
        Messages::warn(refusal);
        return;
    }

    // The purchase record and the asset row go in together: a refused asset row leaves no purchase
    // record behind, so pressing again after a failure writes exactly one of each.
    Transaction purchase(dm->conn);
    Dataset buy(&dm->conn);
    // The condition is never true, so the query brings the table's columns without reading any
    // purchase; the dataset is only used to add a row.
    buy.open(QStringLiteral("select * from isbuy where 1=0"));
    // The values are matched by position, so their order must be kept; the last two are left null.
    postHistoryRow(&buy, {listid, caption, buydate, number, price, money, QVariant(), QVariant()});

    Dataset* cursor = dm->ADOQuery;
    // Must be read before append, which leaves the subclass for a new empty row. The same holds
    // for the depreciation defaults below.
    const qint64 subclassId = cursor->integer(QStringLiteral("ID"));
    // A new asset takes its subclass's depreciation defaults; the start follows the purchase date.
    const Depreciation::Terms defaults = depreciationTermsOfRow(cursor);
    cursor->append();
    // Hangs the asset under its subclass in the tree.
    cursor->setValue(QStringLiteral("PID"), subclassId);
    cursor->setValue(QStringLiteral("listID"), listid);
    cursor->setValue(QStringLiteral("caption"), caption);
    cursor->setValue(QStringLiteral("config"), config);
    cursor->setValue(QStringLiteral("type"), type);
    cursor->setValue(QStringLiteral("Purpose"), purpose);
    cursor->setValue(QStringLiteral("buyman"), buyman);
    cursor->setValue(QStringLiteral("room"), room);
    // A new asset starts where it is stored, with the department and custodian picked.
    cursor->setValue(QStringLiteral("place"), room);
    // With the empty entry chosen, the column is not set at all, so the asset starts without a
    // department.
    if (m_addBranch->currentIndex() > 0)
        cursor->setValue(QStringLiteral("usebranch"), m_addBranch->currentData());
    // Name and number are stored together or not at all; without a custodian both columns stay
    // unset.
    if (!m_addKeeper->text().isEmpty()) {
        cursor->setValue(QStringLiteral("keeper"), m_addKeeper->text());
        cursor->setValue(QStringLiteral("keeperid"), toInteger(m_addKeeperId->text()));
    }
    cursor->setValue(QStringLiteral("unit"), unit);
    cursor->setValue(QStringLiteral("memo"), memo);
    cursor->setValue(QStringLiteral("sn"), sn);
    cursor->setValue(QStringLiteral("buydate"), buydate);
    cursor->setValue(QStringLiteral("buynumber"), number);
    cursor->setValue(QStringLiteral("buyprice"), QVariant::fromValue(price));
    cursor->setValue(QStringLiteral("buymoney"), QVariant::fromValue(money));
    cursor->setValue(QStringLiteral("pic"), picture);
    // Like the other values, these must be set between append and post.
    writeTerms(cursor, terms);
    writeDepreciationDefaults(cursor, defaults);
    cursor->post();
    // The asset row is posted by now. Leaving before this line, as a failing post does, undoes the
    // purchase record too.
    purchase.commit();
    // Comes after the commit, so the tree gains a node only for an asset that is really stored.
    m_pages->assetTree()->addCurrent(true);

    // Ready for the next asset: serial number, picture and date stay.
    m_addListid->clear();
    m_addCaption->clear();
    m_addConfig->clear();
    for (QComboBox* list : {m_addPurpose, m_addBuyman, m_addRoom, m_addUnit})
        emptyList(list);
    m_addMemo->clear();
    for (QLineEdit* box :
         {m_addReminders.warranty, m_addReminders.cycle, m_addReminders.lastService, m_addReminders.minStock})
        box->clear();
    // The custodian is cleared with its hidden number, so that an old number cannot go with a new
    // name. The department picked is left for the next asset.
    m_addKeeper->clear();
    m_addKeeperId->clear();
    // Back to the fixed asset; if the type was consumable, the change also disables the minimum
    // stock through the list's handler.
    m_addType->setCurrentIndex(0);
    // Zeros rather than empty texts, and the price first: setting the number runs addNumberChange,
    // which warns when either box is empty. btnAddOkClick refuses zeros, so both have to be typed
    // for the next asset.
    m_addPrice->setText(QStringLiteral("0"));
    m_addNumber->setText(QStringLiteral("0"));

    m_pages->hideEntryPages();
    m_pages->assetTree()->rebuildAfterSave();
}

// Opens the modify group on the current row. The lists are refilled first and the row is loaded
// after them, so the boxes end up with the stored values.
void Tassetpage::modAsset()
{
    if (!m_pages->assetTree()->selectedNode().isValid())
        return;
    m_pages->showEntryPage(EntryPages::AssetPage);
    dbcomboxselect();
    comboxselect();
    // Show the stored row, not what an abandoned edit left in the boxes.
    showCounts();
    m_groups->setCurrentWidget(m_modGroup);
    m_modGroup->setFocus();
    m_modListid->setFocus();
    // Read after showCounts has reloaded the bound boxes, so this is the type of the row now shown
    // and not of the one before.
    const QString code = m_modType->text();
    m_modReminders.minStock->setEnabled(code == u"1");
    // A fixed asset can be lent but not requisitioned, a consumable the other way round, so one of
    // the two buttons is switched off.
    if (code == u"0") {
        m_modTypeText->setText(Fixed);
        btnGetuse->setEnabled(false);
        btnBorrow->setEnabled(true);
    } else if (code == u"1") {
        m_modTypeText->setText(Consumable);
        btnBorrow->setEnabled(false);
        btnGetuse->setEnabled(true);
    }
}

// Brings the whole modify group in line with the row: the bound boxes through the data source,
// then the holder, depreciation terms, net value and stock, which have no bound box. It is safe to
// call again at any time except that unsaved typing is lost.
void Tassetpage::showCounts()
{
    // Replaces the contents of the bound boxes with the row's values, so text typed but not saved
    // is dropped, also after a movement or a transfer.
    DataSource1->reload();
    const Dataset* asset = dm->ADOQuery;
    // The holding is looked up on the connection by the asset's number, which also brings the
    // department's name.
    const Transfers::Asset stored = Transfers::asset(&dm->conn, asset->text(QStringLiteral("listid")));
    const Transfers::Holding& h = stored.holding;
    // Shown as department / place / custodian. Without a department the first part is empty, so an
    // asset in Store 1 kept by nobody reads " / Store 1 / ". All three texts go in with one call,
    // so a %1 inside a name is not replaced in turn.
    m_modHolding->setText(stored.found
                              ? QStringLiteral("%1 / %2 / %3")
                                    .arg(h.branch.isNull() ? QString() : h.branchName, h.place, h.keeper)
                              : QString());
    // Consumables are never depreciated.
    const bool fixed = asset->integer(QStringLiteral("type")) == 0;
    // For a consumable the box is disabled but still filled, which clears away the terms of the
    // asset shown before; its net value is left empty.
    m_terms->setEnabled(fixed);
    m_terms->showTerms(depreciationTermsOfRow(asset), asset->text(QStringLiteral("dworkunit")),
                       asset->date(QStringLiteral("buydate")));
    // Worked out on the connection for the asset's ID, not from the terms in the boxes, so edited
    // terms count only once they are saved.
    m_terms->setNetValue(
        fixed ? Depreciation::netBookValue(dm->conn, asset->integer(QStringLiteral("ID"))).toCurrencyString()
              : QString());
    // Uses the loan dialog's own rule, so the figure here and the one a loan starts from cannot
    // drift apart.
    edtStock->setText(QString::number(TLoanDialog::stockOf(asset->integer(QStringLiteral("buynumber")),
                                                           asset->integer(QStringLiteral("badnumber")),
                                                           asset->integer(QStringLiteral("borrow")))));
}

// Reads and checks all boxes before edit is called, so a refusal leaves the row out of edit state
// and the input as typed. Unlike adding, this writes a single row and keeps no purchase record.
void Tassetpage::btnModOkClick()
{
    const Operation operation(QStringLiteral("修改资产"));
    const QByteArray picture = m_modPic->bytes();
    const QString caption = trimmed(m_modCaption->text());
    const QString config = trimmed(m_modConfig->toPlainText());
    const QString purpose = trimmed(m_modPurpose->currentText());
    const QString buyman = trimmed(m_modBuyman->currentText());
    const QString unit = trimmed(m_modUnit->currentText());
    const QString room = trimmed(m_modRoom->currentText());
    const QString sn = trimmed(m_modSn->text());
    const QString memo = trimmed(m_modMemo->toPlainText());
    const QDate buydate = editorDate(m_modBuydate);
    if (!notAfterToday(m_modBuydate, m_modBuydate->window()))
        return;
    Reminders::Values terms;
    // The type cannot be changed here, so the bound number decides whether a minimum stock is
    // taken.
    const QString refusal =
        Reminders::checkTerms(termsOf(m_modReminders, m_modType->text() == u"1"), buydate, &terms);
    if (!refusal.isEmpty()) {
        Messages::warn(refusal);
        return;
    }

    Dataset* cursor = dm->ADOQuery;
    // The purchase money comes from the row, as this form cannot change it. The stored terms are
    // the starting values, which readTerms then replaces with what was typed.
    Depreciation::Asset asset{cursor->money(QStringLiteral("buymoney")), depreciationTermsOfRow(cursor)};
    QString workUnit;
    const bool fixed = cursor->integer(QStringLiteral("type")) == 0;
    if (fixed) {
        // Two stages: the boxes must first be readable as terms, and only then are the terms
        // checked against the purchase money and today's date. The first reason found is the one
        // shown.
        QString why = m_terms->readTerms(&asset.terms, &workUnit, buydate);
        if (why.isEmpty())
            why = Depreciation::checkTerms(asset, QDate::currentDate());
        if (!why.isEmpty()) {
            Messages::warn(why);
            return;
        }
    }

    cursor->edit();
    cursor->setValue(QStringLiteral("caption"), caption);
    cursor->setValue(QStringLiteral("config"), config);
    cursor->setValue(QStringLiteral("purpose"), purpose);
    cursor->setValue(QStringLiteral("buyman"), buyman);
    cursor->setValue(QStringLiteral("unit"), unit);
    // Only the room is written; place, which btnAddOkClick sets equal to it for a new asset, keeps
    // its value here.
    cursor->setValue(QStringLiteral("room"), room);
    cursor->setValue(QStringLiteral("sn"), sn);
    cursor->setValue(QStringLiteral("memo"), memo);
    cursor->setValue(QStringLiteral("buydate"), buydate);
    cursor->setValue(QStringLiteral("pic"), picture);
    writeTerms(cursor, terms);
    // A consumable's depreciation columns are left as they are, since its terms were neither read
    // nor checked.
    if (fixed)
        writeDepreciationTerms(cursor, asset.terms, workUnit);
    cursor->post();
    m_pages->hideEntryPages();
    // Caption and other texts may have changed, so the tree is built again from the stored rows.
    m_pages->assetTree()->rebuildAfterSave();
}

// Serves the cancel buttons of both groups, and Escape in either.
void Tassetpage::btnCancelClick()
{
    m_pages->hideEntryPages();
    // Cancelling drops what was typed into the bound boxes; the add group keeps its input.
    DataSource1->reload();
}

// The dialog works from the asset's number. Only an accepted transfer can have moved the asset, so
// the holder is read again in that case alone.
void Tassetpage::transferAsset()
{
    const QString listid = dm->ADOQuery->text(QStringLiteral("listid"));
    if (Tfrmtransfer::run(listid, m_pages->dialogOwner()) == QDialog::Accepted)
        showCounts();
}

void Tassetpage::showCard()
{
    Tfrmcard::showCard(dm->ADOQuery->text(QStringLiteral("listid")), m_pages->dialogOwner());
}

// lastFile is the calling group's own variable and is updated here; it outlives the asset, so the
// next one starts from the same file.
void Tassetpage::choosePicture(PictureBox* box, QString& lastFile)
{
    // The dialog opens at the file chosen last time, as it still holds that name.
    const QString chosen = chooseOpenFile(m_pages->dialogOwner(), PictureFileFilter, lastFile);
    // A cancelled dialog still holds the file chosen the time before.
    if (!chosen.isEmpty())
        lastFile = chosen;
    // After a cancel this loads the earlier file again. The picture is left alone only while no
    // file has been chosen yet.
    if (!lastFile.isEmpty())
        box->loadFromFile(lastFile);
}
