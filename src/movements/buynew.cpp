/*
 * Records a purchase, a repair or service, or a scrapping of the asset under dm->ADOQuery.
 * TMovementDialog does the work, steered by a MovementKind that each of the three subclasses fills
 * with its history table, texts and switches. run() calls FormShow() to load the asset and its
 * history, moneycount() keeps the displayed amount in step with the typing, and bitbtnokClick()
 * asks, checks, converts and then writes. The asset's count, where the kind has one, and the
 * history row are written in one transaction.
 */
#include "movements/buynew.h"

#include "data/convert.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/history.h"
#include "data/lending.h"
#include "data/oplog.h"
#include "data/text.h"
#include "movements/onetransaction.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridfit.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The log's name of a movement, by its history table.
QString movementOperation(const MovementKind& kind)
{
    // A service is logged under the repair name, since both go to ismaintain. Every table not
    // named here falls through to the purchase, so a new kind of movement needs its own branch.
    if (kind.table == QLatin1String("ismaintain"))
        return QStringLiteral("资产维修");
    if (kind.table == QLatin1String("isbad"))
        return QStringLiteral("资产报废");
    return QStringLiteral("资产购置");
}
const QString Title = QStringLiteral("信息提示");
// Serves two tests: empty boxes for every kind, and zero values for the purchase, which passes it
// as its zeroMessage.
const QString NeedBoth = QStringLiteral("要有数量与单价！");

QPlainTextEdit* makeMemo(const QString& name, bool readOnly)
{
    auto* memo = memoBox(name);
    memo->setReadOnly(readOnly);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFixedHeight(60);
    return memo;
}

// A numeric box: a number with at most two decimal places.
void makeNumeric(QLineEdit* edit)
{
    // Accepts "12.50", "-3" and also unfinished text such as "-" or "."; refuses "1.234". The
    // unfinished forms must be allowed or nothing could be typed step by step, which is why
    // moneycount() has to survive a failed parse. The validator restrains editing and not
    // setText(), so the price loaded by FormShow() is shown as it is. The edit owns it.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9]*(\\.[0-9]{0,2})?")), edit));
    limitLength(edit, textLimit(QStringLiteral("buyprice")));
}
} // namespace

TMovementDialog::TMovementDialog(const MovementKind& kind, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_history(new Dataset(&dm->conn, this))
{
    setObjectName(kind.objectName);
    setWindowTitle(QStringLiteral("资产变动情况："));
    m_history->setObjectName(QStringLiteral("history"));

    m_listid = lineEdit(QStringLiteral("edtListid"), true);
    m_caption = lineEdit(QStringLiteral("edtCaption"), true);
    m_config = makeMemo(QStringLiteral("memConfig"), true);
    m_date = datePicker(QStringLiteral("dtpDate"));
    m_quantity = lineEdit(QStringLiteral("edtNumber"), false);
    makeNumeric(m_quantity);
    // The starting quantity is set once, here; FormShow() does not reset it.
    m_quantity->setText(kind.quantity);
    m_quantity->installEventFilter(this);
    m_price = lineEdit(QStringLiteral("edtPrice"), false);
    makeNumeric(m_price);
    if (kind.priceKeyFilter)
        m_price->installEventFilter(this);
    m_amount = lineEdit(QStringLiteral("edtMoney"), true);
    m_memo = makeMemo(QStringLiteral("memMemo"), false);

    auto* entry = named(new QWidget, QStringLiteral("TabSheet1"));
    auto* form = new QFormLayout(entry);
    // The order must match kind.labels, which is read by index: eight fields, eight labels.
    const QList<QWidget*> fields = {m_listid,   m_caption, m_config, m_date,
                                    m_quantity, m_price,   m_amount, m_memo};
    for (int i = 0; i < fields.size(); ++i)
        form->addRow(kind.labels.value(i), fields[i]);
    if (kind.serviceChoice) {
        m_kindChoice = named(new QComboBox, QStringLiteral("cbKind"));
        m_kindChoice->addItems({QStringLiteral("维修"), QStringLiteral("保养")});
        // Inserted after the loop, so that the label indexes stay aligned. Row 3 is the date's
        // place, so the choice lands between the configuration and the date. The item order is
        // part of the stored data: index 0 is a repair, 1 a service.
        form->insertRow(3, QStringLiteral("类    型："), m_kindChoice);
    }

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    // The first title is shared and the kind adds six more, in the order DID, BuyNumber, BuyPrice,
    // BuyDate, Memo, buymoney.
    m_grid->setColumns({QStringLiteral("ID"), QStringLiteral("DID"), QStringLiteral("BuyNumber"),
                        QStringLiteral("BuyPrice"), QStringLiteral("BuyDate"), QStringLiteral("Memo"),
                        QStringLiteral("buymoney")},
                       QStringList{QStringLiteral("流水编号")} + kind.titles);
    m_grid->setFooterCount(QStringLiteral("ID"));
    m_grid->setFooterSum(QStringLiteral("buymoney"));
    m_grid->setMoneyTwoDecimals(true);
    m_grid->setDataset(m_history);
    auto* historyPage = named(new QWidget, QStringLiteral("TabSheet2"));
    auto* historyLayout = new QVBoxLayout(historyPage);
    historyLayout->addWidget(m_grid);

    m_pages = named(new QTabWidget, QStringLiteral("PageControl1"));
    m_pages->addTab(entry, kind.entryTab);
    m_pages->addTab(historyPage, kind.historyTab);
    m_pages->setCurrentWidget(kind.historyFirst ? historyPage : entry);

    m_group = named(framed(kind.groupCaption, m_pages), QStringLiteral("GroupBox1"));

    m_ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    m_ok->setDefault(true);
    m_cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* buttons = buttonRow({m_ok, m_cancel});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    layout->addLayout(buttons);
    // Wide enough for the seven history columns without cutting the short ones.
    resize(640, 440);
    fixedDialog(this, true); // a close box only

    // textChanged also fires for text set by program, so loading a different price in FormShow()
    // recalculates the amount too.
    onEvent(m_quantity, &QLineEdit::textChanged, this, [this] { moneycount(); });
    onEvent(m_price, &QLineEdit::textChanged, this, [this] { moneycount(); });
    onEvent(m_ok, &QPushButton::clicked, this, [this] { bitbtnokClick(); });
    onEvent(m_cancel, &QPushButton::clicked, this, [this] { bitbtncancelClick(); });
}

// FormShow() must come first: it also opens m_history, through which bitbtnokClick() later posts
// the new row.
int TMovementDialog::run()
{
    FormShow();
    return execModal(this);
}

void TMovementDialog::FormShow()
{
    Dataset* asset = dm->ADOQuery;
    const Money price = asset->money(QStringLiteral("BuyPrice"));
    m_listid->setText(asset->text(QStringLiteral("listid")));
    m_caption->setText(asset->text(QStringLiteral("caption")));
    m_config->setPlainText(asset->text(QStringLiteral("config")));
    m_date->setDate(QDate::currentDate());
    m_price->setText(price.toString());
    // Also when the text did not change, the amount follows the quantity kept from last time.
    moneycount();
    // A table name cannot be a bound parameter, so it comes from the kind through arg(), while the
    // asset number is bound: "SELECT * FROM isbad WHERE did=? ORDER BY id". The number is trimmed
    // just as bitbtnokClick() trims the one it stores; treated differently, new rows could be
    // missed by this query.
    m_history->open(QStringLiteral("SELECT * FROM %1 WHERE did=? ORDER BY id").arg(m_kind.table),
                    {trimmed(asset->text(QStringLiteral("listid")))});
    fitcolumns(m_grid);
    // The amount column and its footer sum stay in view without scrolling.
    fitColumnsToGridWidth(m_grid);
}

// For display only: quantity 3 at price 12.50 shows a value of 37.50. While either box is empty
// the previous amount stays, which is harmless because bitbtnokClick() computes its own.
void TMovementDialog::moneycount()
{
    const QString quantity = trimmed(m_quantity->text());
    const QString price = trimmed(m_price->text());
    if (quantity.isEmpty() || price.isEmpty())
        return;
    // A half-typed number ("-", ".") leaves the amount as it is; confirming reports it.
    try {
        m_amount->setText((Money::parse(quantity) * Money::parse(price)).toString());
    } catch (const ConvertError&) {
    }
}

// The steps run from question to checks, conversion and writing, and each refusal returns before
// the transaction. The Operation is a named object so that it lasts until the method ends.
void TMovementDialog::bitbtnokClick()
{
    const Operation operation(movementOperation(m_kind));
    // An irreversible movement is asked through Messages::confirm(), the others through
    // Messages::ask(); both get the same question, and any answer but yes ends here.
    const bool yes = m_kind.irreversible ? Messages::confirm(m_kind.question, Title, Messages::Warning, this)
                                         : Messages::ask(m_kind.question, Title, Messages::Warning, this);
    if (!yes)
        return;
    const QString quantityText = m_quantity->text();
    const QString priceText = m_price->text();
    // Zero by value, so that "0.00" or "00" is refused like "0".
    if (!m_kind.zeroMessage.isEmpty() && (Money::isZeroText(quantityText) || Money::isZeroText(priceText))) {
        Messages::warn(m_kind.zeroMessage, this);
        return;
    }
    // A kind without a zeroMessage skips the test above, so a repair can be entered at price 0;
    // its boxes must still be filled.
    if (trimmed(quantityText).isEmpty() || trimmed(priceText).isEmpty()) {
        Messages::warn(NeedBoth, this);
        return;
    }

    // Every input is converted before anything is written, so bad input changes nothing.
    const QString did = trimmed(m_listid->text());
    const QDate date = m_date->date();
    const int quantity = toInteger(trimmed(quantityText));
    const Money price = Money::parse(trimmed(priceText));
    // Computed here rather than read back, so an amount box left behind by bad input is never stored.
    const Money amount = price * qint64(quantity);
    const QString memo = m_memo->toPlainText();
    // m_kindChoice exists only where the kind offers the choice, so the pointer is tested before
    // the index.
    const bool service = m_kindChoice && m_kindChoice->currentIndex() == 1;

    // The count and the history row go in together: a refused history row leaves the count as it
    // was, so pressing again after the failure adds the quantity once.
    Dataset* asset = dm->ADOQuery;
    inOneTransaction(&dm->conn, {asset, m_history}, [&] {
        // A kind without an assetColumn, such as the repair, changes no count, so the lock and the
        // reload are skipped and only the history row is written.
        if (!m_kind.assetColumn.isEmpty()) {
            // The count as stored, read again under the asset's lock: another desk may have changed it
            // since the cursor read it.
            lockAsset(dm->conn, asset->integer(QStringLiteral("ID")));
            asset->reloadRow(asset->bookmark());
            asset->edit();
            // Suppose the cursor had read 10 and another desk has since stored 15: buying 3 must
            // write 18, and without the reload it would write 13 and lose the other purchase.
            // Scrapping uses the same addition on badnumber, so buynumber keeps the total ever
            // bought.
            asset->setValue(m_kind.assetColumn, asset->integer(m_kind.assetColumn) + quantity);
            asset->post();
        }
        // The last value is the kind of maintenance. It stays an invalid QVariant for purchases
        // and scrappings, which have no such choice, and is replaced by 0 or 1 for a repair or a
        // service.
        HistoryRow row{did, m_caption->text(), date, quantity, price, amount, memo, QVariant()};
        if (m_kindChoice)
            row.kind = service ? 1 : 0;
        postHistoryRow(m_history, row);
        // A service registered late for an earlier day does not move the last service back.
        const QDate last = asset->date(QStringLiteral("lastservice"));
        // With a last service of 10 May, one dated 3 May leaves it alone and one dated 20 May
        // replaces it. An invalid date means that none is recorded yet, so the first service is
        // always taken.
        if (service && (!last.isValid() || last < date)) {
            asset->edit();
            asset->setValue(QStringLiteral("lastservice"), date);
            asset->post();
        }
    });
    // An exception that leaves the transaction skips this call, so the dialog stays open with its
    // entries.
    accept();
}

void TMovementDialog::bitbtncancelClick()
{
    reject();
}

// Returning true swallows the key and false lets the box have it. The quantity takes digits alone,
// so neither a point nor a minus sign can be typed there. The price is filtered only if the
// constructor installed the filter on it. Pasted text does not arrive as single typed characters;
// the validator from makeNumeric() covers that.
bool TMovementDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_quantity && watched != m_price))
        return QDialog::eventFilter(watched, event);
    // Only typed characters are filtered; backspace, navigation and shortcuts carry no printable text.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    const QChar c = text[0];
    const bool digit = c >= u'0' && c <= u'9';
    // One decimal point is enough: in "12" the key passes and gives "12.", in "12.5" it is
    // swallowed.
    if (watched == m_price && c == u'.')
        return m_price->text().contains(u'.');
    return !digit;
}

// The values fill MovementKind by position. The quantity starts at "0", which the zero test
// refuses, so confirming without entering one records nothing. An accepted purchase raises the
// asset's buynumber.
TFrmbuynew::TFrmbuynew(QWidget* parent)
    : TMovementDialog(
          {QStringLiteral("Frmbuynew"),
           QStringLiteral("isbuy"),
           QStringLiteral("采购信息："),
           QStringLiteral("资产采购："),
           QStringLiteral("采购历史列表"),
           true,
           {QStringLiteral("资产编号："), QStringLiteral("资产名称："), QStringLiteral("资产配置："),
            QStringLiteral("购买日期："), QStringLiteral("购买数量："), QStringLiteral("最新单价："),
            QStringLiteral("购买金额："), QStringLiteral("备  注：")},
           {QStringLiteral("资产编号"), QStringLiteral("购买数量"), QStringLiteral("购买价格"),
            QStringLiteral("购买日期"), QStringLiteral("备注"), QStringLiteral("购买金额")},
           QStringLiteral("0"),
           false,
           QStringLiteral("确定要购买该资产吗！"),
           false,
           NeedBoth,
           QStringLiteral("buynumber")},
          parent)
{
}

// Has neither a zeroMessage nor an assetColumn, so zero values are allowed and no count changes.
// The trailing true switches on the choice between repair and service, and only a service can move
// lastservice.
Tfrmxiu::Tfrmxiu(QWidget* parent)
    : TMovementDialog(
          {QStringLiteral("frmxiu"),
           QStringLiteral("ismaintain"),
           QStringLiteral("维修信息："),
           QStringLiteral("资产维修："),
           QStringLiteral("维修历史列表"),
           false,
           {QStringLiteral("资产编号："), QStringLiteral("资产名称："), QStringLiteral("资产配置："),
            QStringLiteral("维修日期："), QStringLiteral("维修数量："), QStringLiteral("维修单价："),
            QStringLiteral("维修金额："), QStringLiteral("备    注：")},
           {QStringLiteral("维修编号"), QStringLiteral("维修数量"), QStringLiteral("维修价格"),
            QStringLiteral("维修日期"), QStringLiteral("备注"), QStringLiteral("维修金额")},
           QString(),
           true,
           QStringLiteral("确定要维修该资产吗！"),
           false,
           QString(),
           QString(),
           true},
          parent)
{
}

// Scrapping raises badnumber instead of lowering buynumber. The movement counts as irreversible,
// so the question goes through Messages::confirm(), and zero values are refused with a message of
// its own.
Tfrmbf::Tfrmbf(QWidget* parent)
    : TMovementDialog(
          {QStringLiteral("frmbf"),
           QStringLiteral("isbad"),
           QString(),
           QStringLiteral("报废维修："),
           QStringLiteral("报废历史列表"),
           true,
           {QStringLiteral("报废编号："), QStringLiteral("报废名称："), QStringLiteral("报废配置："),
            QStringLiteral("报废日期："), QStringLiteral("报废数量："), QStringLiteral("报废单价："),
            QStringLiteral("报废金额："), QStringLiteral("备  注：")},
           {QStringLiteral("报废编号"), QStringLiteral("报废数量"), QStringLiteral("报废价格"),
            QStringLiteral("报废日期"), QStringLiteral("备注"), QStringLiteral("报废金额")},
           QStringLiteral("0"),
           true,
           QStringLiteral("确定要报废该资产吗！"),
           true,
           QStringLiteral("数量与单价不为零！"),
           QStringLiteral("badnumber")},
          parent)
{
}
