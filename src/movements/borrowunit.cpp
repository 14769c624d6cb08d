/*
 * Lends or issues a quantity of the asset under dm->ADOQuery to an employee. TLoanDialog holds the
 * whole form and its logic; Tfrmborrow and Tfrmgetuse supply a LoanKind with their texts and
 * switches, and Tfrmborrow adds a stock test before the dialog opens. run() fills the form through
 * FormShow(), and confirming checks the entries, packs them into a LoanRequest and leaves the
 * writing to lendAsset(). Its LoanOutcome decides between closing and staying open with a message,
 * after the shared cursor and, where the kind asks for it, the asset tree have been brought up to
 * date.
 */
#include "movements/borrowunit.h"

#include "data/convert.h"
#include "data/dm.h"
#include "data/lending.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/findemp.h"
#include "widgets/guard.h"
#include "widgets/listfill.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString BorrowerGone = QStringLiteral("该员工已被删除，请重新选择！");
} // namespace

// The kind is copied into m_kind because the subclasses pass a temporary that is gone once the
// base constructor returns.
TLoanDialog::TLoanDialog(const LoanKind& kind, QWidget* parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(kind.objectName);
    setWindowTitle(QStringLiteral("资产变动操作情况："));

    m_borrower = lineEdit(QStringLiteral("edtBorrower"), true);
    auto* pickBorrower = button(QStringLiteral("btnPickBorrower"), QStringLiteral("..."));
    m_date = datePicker(QStringLiteral("dtpDate"));
    m_purpose = editableList(QStringLiteral("cbPurpose"));
    m_returnDate = datePicker(QStringLiteral("dtpReturnDate"));
    m_quantity = editableList(QStringLiteral("cbQuantity"));
    limitLength(m_quantity->lineEdit(), textLimit(QStringLiteral("buynumber")));
    m_approver = lineEdit(QStringLiteral("edtApprover"));
    m_reviewer = lineEdit(QStringLiteral("edtReviewer"));
    m_proxy = lineEdit(QStringLiteral("edtProxy"), true);
    auto* pickProxy = button(QStringLiteral("btnPickProxy"), QStringLiteral("..."));
    m_memo = memoBox(QStringLiteral("memMemo"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setFixedHeight(64);
    m_bound = named(redLabel(QString()), QStringLiteral("lblBound"));
    // The picked name and number are kept apart from the visible boxes, which show the name alone.
    // bitbtnokClick() takes the borrower and the proxy from these four.
    m_borrowerName = lineEdit(QStringLiteral("hidBorrowerName"), true);
    m_borrowerId = lineEdit(QStringLiteral("hidBorrowerId"), true);
    m_proxyName = lineEdit(QStringLiteral("hidProxyName"), true);
    m_proxyId = lineEdit(QStringLiteral("hidProxyId"), true);
    for (QLineEdit* hidden : {m_borrowerName, m_borrowerId, m_proxyName, m_proxyId})
        hidden->hide();

    QWidget* quantityRow = m_quantity;
    // m_mirror stays null for a kind without the mirror, and FormShow() and bitbtnokClick() test
    // the pointer rather than the kind.
    if (kind.mirror) {
        m_mirror = lineEdit(QStringLiteral("edtMirror"));
        m_mirror->setFixedWidth(48);
        quantityRow = new QWidget;
        auto* layout = new QHBoxLayout(quantityRow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_mirror);
        layout->addWidget(m_quantity, 1);
        // Typing or choosing a quantity copies it into the mirror; typing into the mirror changes only it.
        onEvent(m_quantity, &QComboBox::editTextChanged, this,
                [this] { m_mirror->setText(trimmed(m_quantity->currentText())); });
    }

    m_group = named(new QGroupBox(kind.groupCaption), QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(m_group);
    // Labels 0 to 5 come from the kind by position and the other four are common to both dialogs.
    // value() yields an empty string for a missing index, so a kind with too few labels shows a
    // blank caption instead of failing.
    const struct {
        QWidget* label;
        QWidget* control;
    } rows[] = {
        {redLabel(kind.labels.value(0)), pickerRow(m_borrower, pickBorrower)},
        {new QLabel(kind.labels.value(1)), m_date},
        {new QLabel(kind.labels.value(2)), m_purpose},
        {new QLabel(QStringLiteral("拟还日期：")), m_returnDate},
        {new QLabel(kind.labels.value(3)), quantityRow},
        {new QLabel(kind.labels.value(4)), m_approver},
        {new QLabel(QStringLiteral("归还审核人：")), m_reviewer},
        {new QLabel(kind.labels.value(5)), pickerRow(m_proxy, pickProxy)},
        {new QLabel(QStringLiteral("备注：")), m_memo},
        {redLabel(QStringLiteral("购入数量[不可超支出此数]：")), m_bound},
    };
    int r = 0;
    for (const auto& row : rows) {
        // The memo's label stands at its first line, the others beside their box.
        const Qt::Alignment vertical = row.control == m_memo ? Qt::AlignTop : Qt::AlignVCenter;
        if (auto* caption = qobject_cast<QLabel*>(row.label))
            caption->setBuddy(row.control); // messages about the box name it by its label
        grid->addWidget(row.label, r, 0, Qt::AlignRight | vertical);
        grid->addWidget(row.control, r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);

    auto* ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    layout->addLayout(buttonRow({ok, cancel}));
    // Placing the hidden boxes in the layout makes the dialog their parent, so they are deleted
    // with it; hidden widgets take no room.
    for (QLineEdit* hidden : {m_borrowerName, m_borrowerId, m_proxyName, m_proxyId})
        layout->addWidget(hidden);
    resize(430, 460);
    // No close box: the dialog ends by "确定" or "取消".
    fixedDialog(this, false);

    onEvent(pickBorrower, &QPushButton::clicked, this, [this] { pickBorrowerClick(); });
    onEvent(pickProxy, &QPushButton::clicked, this, [this] { pickProxyClick(); });
    onEvent(ok, &QPushButton::clicked, this, [this] { bitbtnokClick(); });
    onEvent(cancel, &QPushButton::clicked, this, [this] { bitbtncancelClick(); });
}

// With 10 bought, 2 scrapped and 3 out the stock is 5. The result is not clamped, so it can fall
// below zero when more is out than the other counts allow.
qint64 TLoanDialog::stockOf(qint64 bought, qint64 scrapped, qint64 out)
{
    return bought - scrapped - out;
}

int TLoanDialog::run()
{
    FormShow();
    return execModal(this);
}

// The order matters: m_bound must hold the current asset's buynumber before Comboboxcount() reads
// it back as the upper end of the list. The mirror is copied last and explicitly, so that it
// starts equal to the quantity whatever was typed into it before.
void TLoanDialog::FormShow()
{
    dm->A_type4yt->close();
    dm->A_type4yt->open(QStringLiteral("select name from combounit where type=4"));
    fillList(m_purpose, dm->A_type4yt);
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setDateTime(now);
    // The due date starts 30 days ahead: a loan of 1 March is proposed as due on 31 March. Both
    // dates come from the same now, so the defaults pass the date test in bitbtnokClick().
    m_returnDate->setDateTime(now.addDays(30));
    m_bound->setText(QString::number(dm->ADOQuery->integer(QStringLiteral("buynumber"))));
    Comboboxcount();
    if (m_mirror)
        m_mirror->setText(trimmed(m_quantity->currentText()));
}

// A bound of 3 offers 0, 1, 2 and 3; a bound that is negative or not a number leaves the list
// empty with no current entry. The bound is the bought quantity, not the stock: with 5 bought and
// 3 out, 4 can still be chosen, and lendAsset() is what answers for the stock.
void TLoanDialog::Comboboxcount()
{
    m_quantity->clear();
    bool ok = false;
    const int n = m_bound->text().toInt(&ok);
    if (ok && n >= 0) {
        QStringList items;
        items.reserve(n + 1);
        for (int i = 0; i <= n; ++i)
            items << QString::number(i);
        m_quantity->addItems(items);
    }
    // The first entry is "0", which bitbtnokClick() refuses, so a quantity has to be chosen
    // deliberately.
    m_quantity->setCurrentIndex(m_quantity->count() > 0 ? 0 : -1);
}

// The visible box is copied from the hidden name after the picker has run, whatever it did, so the
// name shown and the name stored agree.
void TLoanDialog::pickBorrowerClick()
{
    pickEmployeeInto(this, m_borrowerName, m_borrowerId);
    m_borrower->setText(m_borrowerName->text());
}

// Unlike the borrower, the proxy is optional: left unpicked, its number becomes 0 when the dialog
// is confirmed.
void TLoanDialog::pickProxyClick()
{
    pickEmployeeInto(this, m_proxyName, m_proxyId);
    m_proxy->setText(m_proxyName->text());
}

// Returns 0 after giving the message itself, so the caller just leaves. toInt() fails on empty
// text, "1.5" and letters, while "0" and "-2" fall to the lower bound. No upper limit is tested
// here.
int TLoanDialog::checkedQuantity()
{
    const QString text = trimmed(m_quantity->currentText());
    bool ok = false;
    const int q = text.toInt(&ok);
    if (!ok || q < 1) {
        Messages::warn(m_kind.badQuantity, this);
        return 0;
    }
    return q;
}

void TLoanDialog::bitbtnokClick()
{
    // A named object, so that it lasts until the method returns; a temporary would end on this
    // very line.
    const Operation operation(QString::fromUtf8(m_kind.status == 1 ? "资产借出" : "资产领用"));
    // The comparison is by text and catches exactly "0"; "00" passes here and is refused by
    // checkedQuantity(). The mirror can be edited by itself, so it is only tested for zero, while
    // the quantity written comes from m_quantity.
    const QString zeroTest = m_mirror ? m_mirror->text() : m_quantity->currentText();
    if (m_approver->text().isEmpty() || m_borrower->text().isEmpty() || zeroTest == u"0") {
        Messages::warn(m_kind.validation, this);
        return;
    }
    // Every input is checked before anything is written.
    if (m_returnDate->date() < m_date->date()) {
        Messages::warn(QStringLiteral("拟还日期不能早于借用日期！"), this);
        return;
    }
    const int q = checkedQuantity();
    if (q == 0)
        return;
    const int eid = toInteger(trimmed(m_borrowerId->text()));
    if (trimmed(m_proxyId->text()).isEmpty())
        m_proxyId->setText(QStringLiteral("0"));
    const int eid1 = toInteger(trimmed(m_proxyId->text()));

    Dataset* asset = dm->ADOQuery;
    LoanRequest request;
    // The number is also needed after the tree rebuild, which moves the cursor: read again at that
    // point, the ID could be that of another row.
    request.assetId = asset->integer(QStringLiteral("ID"));
    request.quantity = q;
    request.status = m_kind.status;
    request.borrower = trimmed(m_borrowerName->text());
    request.borrowerId = eid;
    request.proxyId = eid1;
    request.date = m_date->date();
    // The due date stays as lent; a return overwrites returndate.
    request.due = m_returnDate->date();
    request.purpose = trimmed(m_purpose->currentText());
    request.approver = trimmed(m_approver->text());
    request.reviewer = trimmed(m_reviewer->text());
    request.memo = trimmed(m_memo->toPlainText());
    // The stock is tested under the asset's lock as the loan is written: another desk may have lent it
    // since this one read it.
    const LoanOutcome outcome = lendAsset(dm->conn, request);
    // lendAsset() works through the connection and not through this cursor, so the row is read
    // again to show the new out-count.
    asset->reloadRow(asset->bookmark());
    AssetTree* tree = Registry::tryFind<AssetTree>();
    // Also after a refusal: the tree and the page show what the other desk wrote.
    if (m_kind.rebuildTree && tree) {
        tree->rebuildAfterSave();
        // The rebuild leaves the cursor on its last row; the asset page still shows the lent asset, so
        // its buttons must go on acting on that asset.
        tree->makeCurrent(tree->nodeOfId(request.assetId));
    }
    // This is tested before the number, so that a deleted borrower is not reported as a lack of
    // stock. Both refusals leave the dialog open with its entries.
    if (outcome.borrowerGone) {
        Messages::warn(BorrowerGone, this);
        return;
    }
    if (outcome.number == 0) {
        Messages::warn(m_kind.overStock.arg(outcome.stock), this);
        return;
    }
    accept();
}

void TLoanDialog::bitbtncancelClick()
{
    reject();
}

// The values fill LoanKind by position, so they must follow the order of its fields; a field
// inserted in the middle shifts those after it in both subclasses.
Tfrmborrow::Tfrmborrow(QWidget* parent)
    : TLoanDialog({QStringLiteral("frmborrow"),
                   QStringLiteral("借出资产："),
                   {QStringLiteral("借用人[*]："), QStringLiteral("借用日期："), QStringLiteral("借用用途："),
                    QStringLiteral("借用数量："), QStringLiteral("借用批复人："), QStringLiteral("代借人：")},
                   true,
                   QStringLiteral("要有借用批复人和借用人同时借用数量不可为零！"),
                   QStringLiteral("借用数量必须是不小于1的整数！"),
                   QStringLiteral("借用数量不能超过库存数量（%1）！"),
                   1,
                   true},
                  parent)
{
}

// Empty or non-numeric text is rejected silently, "0" or less with a message on the parent, since
// the dialog itself is not up yet. "3" opens it. This test spares the user a useless form; the
// binding one is made by lendAsset() when the loan is written.
int Tfrmborrow::lend(const QString& stockText)
{
    if (stockText.isEmpty())
        return Rejected;
    bool ok = false;
    const qint64 stock = stockText.toLongLong(&ok);
    if (!ok)
        return Rejected;
    if (stock <= 0) {
        Messages::warn(QStringLiteral("都借出或者不够借出了！"), parentWidget());
        return Rejected;
    }
    return run();
}

// Differs from lending in behaviour as well as in words: there is no mirror, so the zero test
// reads the quantity box, the record gets status 2, and the asset tree is not rebuilt.
Tfrmgetuse::Tfrmgetuse(QWidget* parent)
    : TLoanDialog({QStringLiteral("frmgetuse"),
                   QStringLiteral("领出资产："),
                   {QStringLiteral("领用人[*]："), QStringLiteral("领用日期："), QStringLiteral("领用用途："),
                    QStringLiteral("领用数量："), QStringLiteral("领用批复人："), QStringLiteral("代领人：")},
                   false,
                   QStringLiteral("要有领用批复人和领用人同时领出数量不为零！"),
                   QStringLiteral("领用数量必须是不小于1的整数！"),
                   QStringLiteral("领用数量不能超过库存数量（%1）！"),
                   2,
                   false},
                  parent)
{
}
