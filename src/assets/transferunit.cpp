/*
 * Moves one asset to a new department, place or custodian and builds the printed voucher for the
 * saved move. run checks the asset, fills the dialog through FormShow and shows it modally;
 * bitbtnokClick turns the fields into a request for Transfers::transfer and, once that is Done,
 * offers the voucher under the new record's id. The voucher has two halves joined only by field
 * names: transferVoucherPage places the names on the page, and transferVoucherValues answers them
 * with text. The dialog works on the shared dm->conn, while transferVoucherValues takes its
 * connection as an argument.
 */
#include "assets/transferunit.h"

#include "assets/labels.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/signedin.h"
#include "data/text.h"
#include "data/transfer.h"
#include "widgets/controls.h"
#include "widgets/findemp.h"
#include "widgets/guard.h"
#include "widgets/listfill.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/reportpage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Scrapped = QStringLiteral("该资产已经报废，不能调拨！");

// Done gives an empty string, so callers ask for a message only after ruling Done out. The switch
// has no default, which lets a compiler that checks enum switches point out a new Result without a
// message.
QString refusal(Transfers::Result result)
{
    switch (result) {
    case Transfers::Result::Done:
        break;
    case Transfers::Result::NoSuchAsset:
        return QStringLiteral("该资产已不存在！");
    case Transfers::Result::Scrapped:
        return Scrapped;
    case Transfers::Result::Unchanged:
        return QStringLiteral("调入与调出相同，无需调拨。");
    case Transfers::Result::NoDepartment:
        return QStringLiteral("调入部门已不存在，请重新选择！");
    case Transfers::Result::AfterToday:
        return QStringLiteral("调拨日期不能晚于今天！");
    case Transfers::Result::BeforePurchase:
        return QStringLiteral("调拨日期不能早于购买日期！");
    }
    return QString();
}

// An empty part is shown as （无）, so a holding with only the department 财务部 reads "财务部 / （无） /
// （无）". All three values go into one arg call because chained calls would also replace a "%2" that
// happens to stand inside a name.
QString holdingText(const Transfers::Asset& a)
{
    const Transfers::Holding& h = a.holding;
    const QString none = QStringLiteral("（无）");
    return QStringLiteral("%1 / %2 / %3")
        .arg(h.branchName.isEmpty() ? none : h.branchName, h.place.isEmpty() ? none : h.place,
             h.keeper.isEmpty() ? none : h.keeper);
}
} // namespace

// Builds and connects the controls only; the asset, the departments and the places are loaded by
// FormShow, which must run before the dialog is shown.
Tfrmtransfer::Tfrmtransfer(const QString& listid, QWidget* parent) : QDialog(parent), m_listid(listid)
{
    setObjectName(QStringLiteral("frmtransfer"));
    setWindowTitle(QStringLiteral("资产调拨"));
    m_asset = lineEdit(QStringLiteral("edtAsset"), true);
    m_now = lineEdit(QStringLiteral("edtNow"), true);
    m_branch = named(new QComboBox, QStringLiteral("cbBranch"));
    m_place = editableList(QStringLiteral("cbPlace"));
    m_keeper = lineEdit(QStringLiteral("edtKeeper"), true);
    m_keeperId = lineEdit(QStringLiteral("hidKeeperId"), true);
    auto* pickKeeper = button(QStringLiteral("btnPickKeeper"), QStringLiteral("..."));
    m_date = datePicker(QStringLiteral("dtpDate"), QDate::currentDate());
    m_reason = lineEdit(QStringLiteral("edtReason"));
    limitLength(m_reason, 200);
    m_approver = lineEdit(QStringLiteral("edtApprover"), true);
    m_approverId = lineEdit(QStringLiteral("hidApproverId"), true);
    auto* pickApprover = button(QStringLiteral("btnPickApprover"), QStringLiteral("..."));
    // The hidden edits hold the employee numbers as text beside the visible names.
    // pickEmployeeInto receives both edits of a pair, and bitbtnokClick reads the numbers back
    // from here.
    m_keeperId->hide();
    m_approverId->hide();

    auto* group = named(new QGroupBox(QStringLiteral("调拨信息：")), QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(group);
    // The order here is the order on screen. A picker's edit and button are wrapped into one
    // widget so that each row fills a single cell of column 1.
    const struct {
        const char* label;
        QWidget* control;
    } rows[] = {
        {"资产：", m_asset},
        {"调出（部门/地点/保管人）：", m_now},
        {"调入部门：", m_branch},
        {"调入存放地点：", m_place},
        {"调入保管人：", pickerRow(m_keeper, pickKeeper)},
        {"调拨日期：", m_date},
        {"调拨原因：", m_reason},
        {"批准人：", pickerRow(m_approver, pickApprover)},
    };
    // Counts the grid rows; after the eight entries it is 8, which puts the note on the row below
    // them.
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.label)), r, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(row.control, r++, 1);
    }
    grid->setColumnStretch(1, 1);
    auto* note = new QLabel(QStringLiteral("不选的项目保持原样。"));
    grid->addWidget(note, r, 1);

    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttonRow({ok, cancel}));
    // Being in the layout makes the dialog the parent of the hidden edits, so they are deleted
    // with it. They take no space, and the explicit hide() keeps them invisible when the dialog is
    // shown.
    layout->addWidget(m_keeperId);
    layout->addWidget(m_approverId);
    resize(480, 330);
    fixedDialog(this, false);

    onEvent(pickKeeper, &QPushButton::clicked, this,
            [this] { pickEmployeeInto(this, m_keeper, m_keeperId); });
    onEvent(pickApprover, &QPushButton::clicked, this,
            [this] { pickEmployeeInto(this, m_approver, m_approverId); });
    // OK goes to bitbtnokClick instead of straight to accept(), so a refused transfer can leave
    // the dialog open.
    onEvent(ok, &QPushButton::clicked, this, [this] { bitbtnokClick(); });
    onEvent(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Rejected stands both for an asset refused here and for a dialog the user cancelled; the caller
// can't tell them apart by the result.
int Tfrmtransfer::run(const QString& listid, QWidget* parent)
{
    const Transfers::Asset a = Transfers::asset(&dm->conn, listid);
    if (!a.found || a.scrapped) {
        // A found asset gets into this branch only by being scrapped, so found alone picks the
        // message.
        Messages::warn(refusal(a.found ? Transfers::Result::Scrapped : Transfers::Result::NoSuchAsset),
                       parent);
        return QDialog::Rejected;
    }
    Tfrmtransfer dialog(listid, parent);
    // Called directly, before the modal loop starts, so the fields are filled when the window
    // appears.
    dialog.FormShow();
    return execModal(&dialog);
}

// Reads the asset again by m_listid instead of taking over run's copy, and puts the date back to
// today. The department list is cleared first, so a second call doesn't double its entries.
void Tfrmtransfer::FormShow()
{
    const Transfers::Asset a = Transfers::asset(&dm->conn, m_listid);
    m_asset->setText(a.listid + QStringLiteral("  ") + a.caption);
    m_now->setText(holdingText(a));
    m_branch->clear();
    m_branch->addItem(QString()); // unchanged
    // The name is what the user sees and the branch number travels as item data. bitbtnokClick
    // uses the number, so two departments of the same name stay distinct.
    Dataset departments(&dm->conn);
    departments.open(QStringLiteral("select branch, name from bra order by branch"));
    for (departments.first(); !departments.eof(); departments.next())
        m_branch->addItem(departments.text(QStringLiteral("name")),
                          departments.integer(QStringLiteral("branch")));
    fillList(m_place, &dm->conn, QStringLiteral("select name from combounit where type=3 order by id"));
    m_date->setDate(QDate::currentDate());
}

// Sets only the parts of the request the user filled in; a blank department, place or custodian
// stays unset and means "keep as it is". A place or custodian therefore can't be emptied from this
// dialog.
void Tfrmtransfer::bitbtnokClick()
{
    Transfers::Request request;
    request.listid = m_listid;
    // Index 0 is the blank entry and -1 means no selection; neither sets a department.
    if (m_branch->currentIndex() > 0)
        request.toBranch = m_branch->currentData().toLongLong();
    // Trimming comes before the test, so a place typed as spaces alone counts as blank.
    const QString place = trimmed(m_place->currentText());
    if (!place.isEmpty())
        request.toPlace = place;
    // The name decides whether the custodian changes. A name without a number sends a null
    // QVariant as the number.
    if (!m_keeper->text().isEmpty()) {
        request.toKeeper = m_keeper->text();
        request.toKeeperId =
            m_keeperId->text().isEmpty() ? QVariant() : QVariant(toInteger(m_keeperId->text()));
    }
    request.date = m_date->date();
    request.reason = m_reason->text();
    request.approver = m_approver->text();
    if (!m_approverId->text().isEmpty())
        request.approverId = toInteger(m_approverId->text());
    request.operatorName = SignedIn::name();
    // The chosen date isn't checked here: today goes along as a separate argument, and a date out
    // of range comes back as AfterToday or BeforePurchase.
    const Transfers::Outcome outcome = Transfers::transfer(&dm->conn, request, QDate::currentDate());
    // Returning without accept() keeps the dialog and its entries, so the user can correct them
    // and press OK again.
    if (outcome.result != Transfers::Result::Done) {
        Messages::warn(refusal(outcome.result), this);
        return;
    }
    // The transfer is already saved at this point. Declining to print, or closing the preview,
    // doesn't undo it, and the dialog is accepted either way.
    if (Messages::ask(QStringLiteral("是否打印调拨单？"), QStringLiteral("提示"), Messages::Information,
                      this))
        printTransferVoucher(outcome.id, this);
    accept();
}

// Lays out a fixed head, six rows of four cells, a reason cell of double height and two rows of
// signatures. It holds no record data: the names given to field and memo must match keys that
// transferVoucherValues supplies, or they stay blank.
ReportPage transferVoucherPage()
{
    const QString hei = QStringLiteral("黑体");
    const QString song = QStringLiteral("宋体");
    ReportPage page;
    page.title = QStringLiteral("资产调拨单");
    page.margins = QMarginsF(10, 10, 10, 10);
    page.elements = {
        ReportElement::field(10, 8, QStringLiteral("corp"), song, 12),
        ReportElement::text(72, 16, page.title, hei, 18, ReportElement::Bold | ReportElement::Underline),
        ReportElement::text(10, 30, QStringLiteral("单号："), hei, 11),
        ReportElement::field(24, 30, QStringLiteral("id"), song, 11),
        ReportElement::text(126, 30, QStringLiteral("调拨日期："), hei, 11),
        ReportElement::field(148, 30, QStringLiteral("transdate"), song, 11),
    };
    // The cells: label, field, label, field per row; a label of the second half names the incoming side.
    const qreal left = 6, top = 37, row = 10;
    // Five edges make four cells: 6, 38, 95, 127 and 184, so label cells are 32 wide and value
    // cells 57.
    const qreal cols[] = {left, left + 32, left + 89, left + 121, left + 178};
    const struct {
        const char* label1;
        const char* field1;
        const char* label2;
        const char* field2;
    } rows[] = {
        {"资产编号", "listid", "资产名称", "caption"},
        {"规格型号", "config", "数    量", "quantity"},
        {"金    额", "amount", "批 准 人", "approver"},
        {"调出部门", "frombranchname", "调入部门", "tobranchname"},
        {"调出地点", "fromplace", "调入地点", "toplace"},
        {"调出保管人", "fromkeeper", "调入保管人", "tokeeper"},
    };
    // Still needed after the loop, where it counts the rows drawn and places the reason cell. The
    // fourth row, with i at 3, starts at 37 + 3 * 10 = 67.
    int i = 0;
    for (const auto& r : rows) {
        const qreal y = top + i++ * row;
        // Labels and values on one line in the middle of the cell, a long value cut at its edge.
        page.elements << ReportElement::text(cols[0] + 2, y + 3, QString::fromUtf8(r.label1), hei, 11)
                      << ReportElement::memo(QRectF(cols[1] + 2, y + 3, cols[2] - cols[1] - 4, row - 4),
                                             QLatin1String(r.field1), song, 11)
                      << ReportElement::text(cols[2] + 2, y + 3, QString::fromUtf8(r.label2), hei, 11)
                      << ReportElement::memo(QRectF(cols[3] + 2, y + 3, cols[4] - cols[3] - 4, row - 4),
                                             QLatin1String(r.field2), song, 11);
        // Each cell gets its own frame from one edge to the next, so neighbouring frames share a
        // line; c + 1 reaches the fifth edge at most.
        for (int c = 0; c < 4; ++c)
            page.elements << ReportElement::rect(cols[c], y, cols[c + 1] - cols[c], row);
    }
    // With six rows this is 37 + 60 = 97. The reason cell is 20 high and ends at 117; its text
    // runs across the other three columns, 184 - 38 - 4 = 142 wide.
    const qreal reasonTop = top + i * row;
    page.elements << ReportElement::text(cols[0] + 2, reasonTop + 3, QStringLiteral("调拨原因"), hei, 11)
                  << ReportElement::memo(
                         QRectF(cols[1] + 2, reasonTop + 3, cols[4] - cols[1] - 4, 2 * row - 4),
                         QStringLiteral("reason"), song, 11)
                  << ReportElement::rect(cols[0], reasonTop, cols[1] - cols[0], 2 * row)
                  << ReportElement::rect(cols[1], reasonTop, cols[4] - cols[1], 2 * row);
    // Signature lines under the cells; the operator's name is filled in.
    const qreal signTop = reasonTop + 2 * row + 12;
    // signTop is 97 + 20 + 12 = 129. The lines start 34 to the right of their labels, at 40 and
    // 130.
    const struct {
        qreal x;
        const char* label;
    } signs[] = {{6, "调出部门负责人："}, {96, "调入部门负责人："}};
    for (const auto& s : signs) {
        page.elements << ReportElement::text(s.x, signTop, QString::fromUtf8(s.label), hei, 11)
                      << ReportElement::line(s.x + 34, signTop + 5, 50, 0);
    }
    // The second row sits 14 lower and repeats the starts 40 and 130 as plain numbers, so a change
    // to the 34 above must be made here too.
    page.elements << ReportElement::text(6, signTop + 14, QStringLiteral("批准人："), hei, 11)
                  << ReportElement::line(40, signTop + 19, 50, 0)
                  << ReportElement::text(96, signTop + 14, QStringLiteral("经办人："), hei, 11)
                  << ReportElement::field(132, signTop + 14, QStringLiteral("operator"), song, 11)
                  << ReportElement::line(130, signTop + 19, 50, 0);
    return page;
}

// Copies the record into a map under lower-case names, and the lookup lowers its argument as well,
// so letter case never matters. An unknown id leaves just the company name; a name not in the map
// gives an empty text.
ReportValues transferVoucherValues(Connection* conn, qint64 id)
{
    Dataset record(conn);
    // The left join keeps the voucher printable when the asset has no matching dictionary row.
    // Specification, quantity and amount come from that row as it is now; the other record fields
    // come from the transfer itself.
    record.open(
        QStringLiteral("select t.*, d.config, d.buynumber, d.buymoney, d.unit from istransfer t "
                       "left join dictionary d on d.listid = t.listid and d.listid > '' where t.id = ?"),
        {id});
    QHash<QString, QString> values;
    if (!record.isEmpty()) {
        // The raw columns go in first because the inserts below replace some of them: transdate
        // would otherwise print as stored.
        for (const QString& column : record.columnNames())
            values.insert(column.toLower(), record.text(column));
        values.insert(QStringLiteral("transdate"), shortDate(record.date(QStringLiteral("transdate"))));
        // 3 and 台 give "3 台"; trimming drops the space when either part is empty.
        values.insert(QStringLiteral("quantity"), trimmed(record.text(QStringLiteral("buynumber")) + u' ' +
                                                          record.text(QStringLiteral("unit"))));
        // A null price prints as a blank, not as an amount.
        values.insert(QStringLiteral("amount"),
                      record.isNull(QStringLiteral("buymoney"))
                          ? QString()
                          : record.money(QStringLiteral("buymoney")).toCurrencyString());
    }
    // Set outside the test, so the heading is filled even without a record.
    values.insert(QStringLiteral("corp"), companyName(conn));
    ReportValues out;
    // The map is captured by value because the function object outlives this call.
    out.text = [values](const QString& name) { return values.value(name.toLower()); };
    return out;
}

void printTransferVoucher(qint64 id, QWidget* parent)
{
    previewReport(transferVoucherPage(), transferVoucherValues(&dm->conn, id), parent);
}
