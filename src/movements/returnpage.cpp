/*
 * Builds the return page and carries out a loan's return or the printing of its voucher. The
 * tree's current node gives the loan number, lastborrow() loads that record into the shared
 * dm->ADOlastborrow, and dsrtn shows its columns in the read-only boxes. The memo and date boxes
 * are unbound: their contents go into the return request, and the date is also written to the
 * record before printing. returnLoan() and stillOnLoan() are free functions that work on the
 * dataset they are given, with the database rather than the loaded row deciding whether the loan
 * is still out.
 */
#include "movements/returnpage.h"

#include "data/dm.h"
#include "data/lending.h"
#include "data/oplog.h"
#include "data/text.h"
#include "movements/prnunit.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/registry.h"
#include "widgets/workspace.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const QString ReturnQuestion = QStringLiteral(" 确定归还吗?，确认已打印单据，或者不打印单据!!!?");
const QString AlreadyReturned = QStringLiteral("该借用记录已经归还，不能再次归还！");

QDateEdit* dateEdit(const QString& name, bool readOnly)
{
    QDateEdit* edit = datePicker(name);
    // A read-only date also loses its popup and arrow buttons, so that it offers nothing to click.
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setCalendarPopup(false);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    return edit;
}
} // namespace

bool stillOnLoan(const Dataset* record)
{
    if (!record->isOpen() || record->isEmpty())
        return false;
    Dataset status(&dm->conn);
    // The status comes from the table by row id, not from the loaded row, which goes stale as soon
    // as another desk returns the loan. A row no longer found counts as not on loan.
    status.open(QStringLiteral("select borrowstatus from isborrow where rowid=?"), {record->bookmark()});
    return !status.isEmpty() && status.integer(QStringLiteral("borrowstatus")) == 1;
}

bool returnLoan(Dataset* record, const ReturnDetails& d)
{
    const Operation operation(QStringLiteral("资产归还"));
    if (!record->isOpen() || record->isEmpty())
        return false;
    ReturnRequest request;
    request.loanRow = record->bookmark();
    // Both flags follow the entry point: from the return page the record is handled before the
    // asset and takes the memo and date; from elsewhere the order is reversed.
    request.recordFirst = d.fromReturnPage;
    request.withDetails = d.fromReturnPage;
    request.memo = d.memo;
    request.date = d.date;
    // Whether it is still out is read under the loan's lock: another desk may have returned it meanwhile.
    const bool returned = returnLent(dm->conn, request);
    // Done whatever the outcome, so that the row shows the stored status even when another desk
    // was first; the full refresh is the fallback when the single row cannot be re-read.
    if (!record->reloadRow(request.loanRow))
        record->refresh();
    return returned;
}

Treturnpage::Treturnpage(EntryPages& pages, QObject* parent) : QObject(parent), m_pages(&pages)
{
    setObjectName(QStringLiteral("returnpage"));
    dsrtn = new DataSource(dm->ADOlastborrow, this);
    dsrtn->setObjectName(QStringLiteral("dsrtn"));
    QLineEdit* aid = lineEdit(QStringLiteral("rtnAid"), true);
    QLineEdit* caption = lineEdit(QStringLiteral("rtnCaption"), true);
    QLineEdit* borrower = lineEdit(QStringLiteral("rtnBorrower"), true);
    QLineEdit* approver = lineEdit(QStringLiteral("rtnApprover"), true);
    QDateEdit* lent = dateEdit(QStringLiteral("rtnBorrowdate"), true);
    QLineEdit* reviewer = lineEdit(QStringLiteral("rtnReviewer"), true);
    QLineEdit* purpose = lineEdit(QStringLiteral("rtnPurpose"), true);
    QLineEdit* quantity = lineEdit(QStringLiteral("rtnNumber"), true);
    m_memo = memoBox(QStringLiteral("rtnMemo"));
    m_memo->setFixedHeight(80);
    m_date = dateEdit(QStringLiteral("rtnDate"), false);
    m_date->setDate(QDate::currentDate());
    // The names must be columns of isborrow, since lastborrow() opens the dataset with select *
    // from that table.
    const struct {
        QWidget* editor;
        const char* column;
    } bindings[] = {
        {aid, "aid"},
        {caption, "borcaption"},
        {borrower, "borrowname"},
        {approver, "AuthorizeMan1"},
        {lent, "borrowdate"},
        {reviewer, "AuthorizeMan2"},
        {purpose, "borrowuse"},
        {quantity, "borrownumber"},
    };
    for (const auto& b : bindings)
        dsrtn->bind(b.editor, QLatin1String(b.column));

    auto* group = named(new QGroupBox(QStringLiteral("借出资产：")), QStringLiteral("grpReturn"));
    auto* grid = new QGridLayout(group);
    const struct {
        const char* label;
        QWidget* control;
    } rows[] = {
        {"资产编号：", aid},        {"资产名称：", caption}, {"借用人[*]：", borrower},
        {"借用批复人：", approver}, {"借用日期：", lent},    {"归还审核人：", reviewer},
        {"借用用途：", purpose},    {"备注：", m_memo},      {"拟还日期：", m_date},
        {"借用数量：", quantity},
    };
    int r = 0;
    for (const auto& row : rows) {
        // The memo is taller than one line, so its label sits at the top rather than the middle.
        const Qt::Alignment vertical = row.control == m_memo ? Qt::AlignTop : Qt::AlignVCenter;
        grid->addWidget(new QLabel(QString::fromUtf8(row.label)), r, 0, Qt::AlignRight | vertical);
        grid->addWidget(row.control, r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);

    auto* ret = button(QStringLiteral("btnReturn"), QStringLiteral("归还"));
    auto* print = button(QStringLiteral("btnReturnPrint"), QStringLiteral("打印"));
    auto* cancel = button(QStringLiteral("btnReturnCancel"), QStringLiteral("取消"));
    auto* buttons = buttonRow({ret, print, cancel});

    QWidget* page = pages.entryPage(EntryPages::ReturnPage);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addStretch();

    onEvent(ret, &QPushButton::clicked, this, [this] { btnReturnClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(cancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    escapePresses(page, cancel);
    // Both hooks load the loan record; the second brings the return page up first.
    pages.setLoanHooks([this] { runGuarded([this] { lastborrow(); }); },
                       [this] {
                           m_pages->showEntryPage(EntryPages::ReturnPage);
                           runGuarded([this] { lastborrow(); });
                       });
}

void Treturnpage::lastborrow()
{
    const QString text = trimmed(AssetTree::caption(m_pages->assetTree()->widget()->currentIndex()));
    // An empty caption leaves the record loaded before as it is.
    if (text.isEmpty())
        return;
    const int n = AssetTree::loanNumber(text);
    dm->ADOlastborrow->close();
    dm->ADOlastborrow->open(QStringLiteral("select * from isborrow where id=") + QString::number(n));
}

void Treturnpage::btnReturnClick()
{
    Dataset* record = dm->ADOlastborrow;
    // Returned meanwhile from the employee overview, or already by this page: nothing to take off again.
    if (!stillOnLoan(record)) {
        // The dataset may not be open at all, which stillOnLoan() also reports as false.
        if (record->isOpen())
            record->refresh();
        Messages::warn(AlreadyReturned, m_pages->dialogOwner());
        return;
    }
    if (!Messages::confirm(ReturnQuestion, QStringLiteral("重要提示"), Messages::Information,
                           m_pages->dialogOwner()))
        return;
    ReturnDetails details;
    details.fromReturnPage = true;
    details.memo = m_memo->toPlainText();
    details.date = m_date->date();
    // The loan can be returned elsewhere while the question is on screen, so the result is checked
    // once more; on false the page stays open with its memo and date.
    if (!returnLoan(record, details)) {
        Messages::warn(AlreadyReturned, m_pages->dialogOwner());
        return;
    }
    m_pages->hideEntryPages();
    // The returned loan's node goes; its asset's is selected in its place.
    AssetTree* tree = m_pages->assetTree();
    // The parent is made current before the rebuild, while the loan's index is still valid.
    if (const QModelIndex loan = tree->selectedNode(); loan.isValid())
        tree->makeCurrent(loan.parent());
    tree->rebuildAfterSave();
}

void Treturnpage::btnPrintClick()
{
    const Operation operation(QStringLiteral("打印借用单"));
    Dataset* record = dm->ADOlastborrow;
    // A record returned meanwhile keeps its return date: it is printed as stored.
    if (stillOnLoan(record)) {
        // The date is stored first because the preview prints the loaded record. The status is
        // left alone, so printing does not return the loan.
        record->edit();
        record->setValue(QStringLiteral("returndate"), m_date->date());
        record->post();
    } else if (record->isOpen()) {
        record->refresh();
    }
    if (auto* voucher = Registry::tryFind<Tfrmprn>())
        voucher->preview(m_pages->dialogOwner());
}

void Treturnpage::btnCancelClick()
{
    m_pages->hideEntryPages();
}
