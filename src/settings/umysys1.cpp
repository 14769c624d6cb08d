/*
 * Runs the dialog that adds, changes and deletes accounts, the rows of the table system. One
 * dataset, m_accounts, holds the rows and the list shows them in the same order, so a list row
 * number is also a record number. loadAccounts fills both and clears the choice; ListBox1Click
 * makes a choice and copies that account to the boxes; changing and deleting act only on such a
 * choice. Each write is followed by a fresh load, so the next change or deletion needs a new
 * choice.
 */
#include "settings/umysys1.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/passwordrule.h"
#include "data/signedin.h"
#include "data/text.h"
#include "settings/mysys1.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString Taken = QStringLiteral("该用户已存在，请用其他用户!");
const QString BadInput = QStringLiteral("输入数据有误!");
} // namespace

void openAccountAdmin(QWidget* owner)
{
    // Asked before the dialog is built: a closed gate returns without a message and without
    // reading any account.
    if (!SignedIn::adminGateOpen())
        return;
    showFilled<TUmysys1>(owner);
}

TUmysys1::TUmysys1(QWidget* parent) : QDialog(parent), m_accounts(new Dataset(&dm->conn, this))
{
    // Keeps the screen in step when the dataset rereads its current row. m_chosen has to follow
    // the name in the row, or btnModifyClick would find the two different and refuse the change.
    connect(m_accounts, &Dataset::rowReread, this, [this] {
        m_chosen = m_accounts->text(QStringLiteral("user"));
        m_user->setText(m_chosen);
        if (QListWidgetItem* item = m_list->item(m_accounts->recNo()))
            item->setText(m_chosen);
        showRights(m_accounts->text(QStringLiteral("allow")));
    });
    setObjectName(QStringLiteral("Umysys1"));
    setWindowTitle(QStringLiteral("超级用户管理"));
    m_list = named(new QListWidget, QStringLiteral("ListBox1"));
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("选择用户：")));
    left->addWidget(m_list);

    m_user = lineEdit(QStringLiteral("editUser"));
    Accounts::selectAllOnClick(m_user);
    m_password = passwordBox(QStringLiteral("editPassword"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密码："), m_password);
    auto* rights = new QGroupBox(QStringLiteral("权限管理"));
    m_admin = named(new QRadioButton(QStringLiteral("超级用户")), QStringLiteral("rbAdmin"));
    m_read = named(new QRadioButton(QStringLiteral("管理用户")), QStringLiteral("rbRead"));
    auto* rightsLayout = new QVBoxLayout(rights);
    rightsLayout->addWidget(m_admin);
    rightsLayout->addWidget(m_read);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(rights);
    right->addStretch();

    const struct {
        const char* name;
        const char* text;
        void (TUmysys1::*handler)();
    } commands[] = {{"btnAdd", "添加用户", &TUmysys1::btnAddClick},
                    {"btnModify", "修改用户", &TUmysys1::btnModifyClick},
                    {"btnDelete", "删除用户", &TUmysys1::btnDeleteClick}};
    auto* buttons = new QHBoxLayout;
    for (const auto& c : commands) {
        auto* b = button(QLatin1String(c.name), QString::fromUtf8(c.text));
        // Copied so that the lambda holds the member pointer itself; the commands array is gone
        // once the constructor returns.
        const auto handler = c.handler;
        onEvent(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    }
    auto* exit = button(QStringLiteral("btnExit"), QStringLiteral("退出"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);

    auto* grid = new QGridLayout(this);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->addLayout(buttons, 1, 0, 1, 2);

    // Keyboard moves choose as clicks do (they select); the list taking the focus only makes a row
    // current, which chooses nothing. A click on the chosen name chooses it again.
    onEvent(m_list, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
    // A click on another row raises both signals; the second run finds the same row selected and
    // sets the same values again.
    onEvent(m_list, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
}

void TUmysys1::FormShow()
{
    loadAccounts();
    // The rights shown here are those of the first row, which is current but not chosen. With no
    // accounts the null string marks m_read.
    showRights(m_accounts->isEmpty() ? QString() : m_accounts->text(QStringLiteral("allow")));
}

// All accounts in the table's order; nothing is chosen and the first row is current.
void TUmysys1::loadAccounts()
{
    m_accounts->open(QStringLiteral("select * from system"));
    m_hasChosen = false;
    m_chosen.clear();
    // Without the blocker, a selection change during the refill could run ListBox1Click, which
    // moves the current record that the loop below is stepping through.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    // Items are added in record order, which ListBox1Click and the rowReread handler rely on;
    // sorting or filtering the list alone would make them address the wrong account.
    for (m_accounts->first(); !m_accounts->eof(); m_accounts->next())
        m_list->addItem(m_accounts->text(QStringLiteral("user")));
    m_accounts->first();
}

// Only the exact value "admin" marks m_admin; anything else, null included, marks m_read. The
// buttons share a parent, so checking one unchecks the other.
void TUmysys1::showRights(const QString& allow)
{
    (allow == QLatin1String("admin") ? m_admin : m_read)->setChecked(true);
}

QString TUmysys1::chosenRights() const
{
    return m_admin->isChecked() ? QStringLiteral("admin") : QStringLiteral("read");
}

void TUmysys1::emptyBoxes()
{
    m_user->clear();
    m_password->clear();
}

void TUmysys1::ListBox1Click()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // An empty selection gives -1, which the range test below turns away, leaving the earlier
    // choice as it was.
    const int row = selected.isEmpty() ? -1 : m_list->row(selected.first());
    if (row < 0 || row >= m_accounts->recordCount())
        return;
    m_accounts->setRecNo(row);
    m_chosen = m_accounts->text(QStringLiteral("user"));
    m_hasChosen = true;
    m_user->setText(m_chosen);
    showRights(m_accounts->text(QStringLiteral("allow")));
}

// The name is trimmed but the password is passed on as typed, so a name of blanks is refused while
// a password of blanks passes the empty test. Refused input clears the boxes too; an exception
// from post() skips both the reload and the clearing.
void TUmysys1::btnAddClick()
{
    const Operation operation(QStringLiteral("新增账号"));
    const QString name = trimmed(m_user->text());
    if (name.isEmpty() || m_password->text().isEmpty()) {
        Messages::plain(BadInput, this);
    } else if (Accounts::nameTaken(name)) {
        Messages::plain(Taken, this);
    } else {
        m_accounts->append();
        m_accounts->setValue(QStringLiteral("user"), name);
        m_accounts->setValue(QStringLiteral("password"), PasswordRule::makeStoredForm(m_password->text()));
        m_accounts->setValue(QStringLiteral("allow"), chosenRights());
        m_accounts->post();
        loadAccounts();
    }
    emptyBoxes();
}

void TUmysys1::btnModifyClick()
{
    const Operation operation(QStringLiteral("修改账号"));
    const QString name = trimmed(m_user->text());
    if (name.isEmpty()) {
        Messages::plain(BadInput, this);
    } else if (Accounts::nameTaken(name)) {
        Messages::plain(Taken, this);
    } else {
        // The chosen account's row as the list read it, so that a change made since by another desk is
        // refused rather than overwritten.
        Dataset* account = m_accounts;
        // After a load the first record is current although nothing is chosen. Without the
        // m_hasChosen test, a name typed at that point would be written over the first account.
        if (!m_hasChosen || account->recNo() < 0 || account->text(QStringLiteral("user")) != m_chosen) {
            Messages::plain(QStringLiteral("找不到要修改的用户!"), this);
        } else {
            account->edit();
            account->setValue(QStringLiteral("user"), name);
            // An empty password box leaves the stored password as it is, so name or rights can
            // change without it.
            if (!m_password->text().isEmpty())
                account->setValue(QStringLiteral("password"),
                                  PasswordRule::makeStoredForm(m_password->text()));
            account->setValue(QStringLiteral("allow"), chosenRights());
            account->post();
            loadAccounts();
        }
    }
    emptyBoxes();
}

void TUmysys1::btnDeleteClick()
{
    const Operation operation(QStringLiteral("删除账号"));
    // Only an account chosen in the list is deleted, never a default one.
    if (!m_hasChosen || m_accounts->isEmpty())
        return;
    // Compared by id, not by name, so the signed-in account is still recognised after it was
    // renamed.
    if (m_accounts->integer(QStringLiteral("id")) == SignedIn::userNumber()) {
        Messages::plain(QStringLiteral("你不能删除自己!"), this);
    } else {
        if (!Messages::confirm(QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                               QStringLiteral("重要提示"), Messages::Information, this))
            return;
        // Reloaded also when the row was already gone, so the list shows what is stored.
        struct Reload {
            TUmysys1* screen;
            // Runs when the block ends, and also while an exception from remove() passes through;
            // in that case emptyBoxes below is not reached.
            ~Reload() { screen->loadAccounts(); }
        } reload{this};
        m_accounts->remove();
    }
    emptyBoxes();
}
