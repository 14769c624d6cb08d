/*
 * Lets the signed-in operator change the name, password and rights of his own account, and offers
 * two helpers for account screens. FormShow() loads the current identity into the fields.
 * btnChangeClick() checks the input against the operator's row in the system table, writes that
 * row and then updates SignedIn, which both methods read to know whose account this is. A refused
 * check leaves the dialog open with the input kept; only a completed change accepts it.
 */
#include "settings/mysys1.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/passwordrule.h"
#include "data/signedin.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Accounts {
namespace {
class SelectAllFilter : public QObject {
public:
    using QObject::QObject;
    // Returning false lets the box handle the event as usual. A watched object that is not a
    // QLineEdit is left alone.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the release, so the click's own cursor placement does not undo the selection.
        if (event->type() == QEvent::MouseButtonRelease) {
            if (auto* box = qobject_cast<QLineEdit*>(watched))
                box->selectAll();
        }
        return false;
    }
};
} // namespace

bool nameTaken(const QString& name)
{
    // Names are compared here by Qt, not by the SQL, so the result does not depend on how the
    // database treats letter case: "Admin" matches a stored "admin".
    Dataset accounts(&dm->conn);
    accounts.open(QStringLiteral("select user from system"));
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        if (accounts.text(QStringLiteral("user")).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void selectAllOnClick(QLineEdit* box)
{
    // The box is the filter's parent, so the filter is deleted together with the box.
    box->installEventFilter(new SelectAllFilter(box));
}
} // namespace Accounts

void openOwnAccount(QWidget* owner)
{
    showFilled<Tmysys1>(owner);
}

Tmysys1::Tmysys1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mysys1"));
    setWindowTitle(QStringLiteral("用户管理"));
    m_operator = named(new QLabel, QStringLiteral("lblOperator"));
    m_user = lineEdit(QStringLiteral("editUser"));
    Accounts::selectAllOnClick(m_user);
    m_old = passwordBox(QStringLiteral("editOld"));
    m_new = passwordBox(QStringLiteral("editNew"));
    m_repeat = passwordBox(QStringLiteral("editRepeat"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("旧密码："), m_old);
    form->addRow(QStringLiteral("新密码："), m_new);
    form->addRow(QStringLiteral("新密码："), m_repeat);

    auto* rights = new QGroupBox(QStringLiteral("用户权限选择："));
    m_admin = named(new QRadioButton(QStringLiteral("超级用户")), QStringLiteral("rbAdmin"));
    m_read = named(new QRadioButton(QStringLiteral("管理用户")), QStringLiteral("rbRead"));
    // The layout makes both radio buttons children of the group box. Qt lets only one radio button
    // per parent be checked, so checking one clears the other.
    auto* rightsLayout = new QHBoxLayout(rights);
    rightsLayout->addWidget(m_admin);
    rightsLayout->addWidget(m_read);

    auto* change = button(QStringLiteral("btnChange"), QStringLiteral("修改"));
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("放弃"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(change);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_operator);
    layout->addLayout(form);
    layout->addWidget(rights);
    layout->addLayout(buttons);

    onEvent(change, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tmysys1::FormShow()
{
    m_operator->setText(QStringLiteral("操作用户:") + SignedIn::name() + QStringLiteral("   "));
    m_user->setText(SignedIn::name());
    // Without admin rights the admin button is disabled and "read" is checked, so "read" is the
    // only right such an operator can submit. An admin may step down to "read".
    m_admin->setEnabled(SignedIn::isAdmin());
    (SignedIn::isAdmin() ? m_admin : m_read)->setChecked(true);
}

void Tmysys1::btnChangeClick()
{
    // A named local, so it lives until the method returns. An unnamed temporary would be gone
    // before the row is posted.
    const Operation operation(QStringLiteral("修改本人账号"));
    // The own account is the one whose name is exactly the operator name.
    Dataset account(&dm->conn);
    account.open(QStringLiteral("select * from system where user = ?"), {SignedIn::name()});
    if (account.isEmpty()) {
        Messages::plain(QStringLiteral("找不到要修改的用户!"), this);
        return;
    }
    // Read before the edit: it is needed to check the old password and, further down, to see which
    // form the password is stored in.
    const QString stored = account.text(QStringLiteral("password"));
    const QString name = trimmed(m_user->text());
    // One message covers three cases: a wrong old password, two different new ones, or a name of
    // nothing but spaces. Passwords are compared as typed, without trimming. Two empty new boxes
    // are equal and pass, which means no new password is wanted.
    if (!PasswordRule::verify(m_old->text(), stored) || m_new->text() != m_repeat->text() || name.isEmpty()) {
        Messages::plain(QStringLiteral("输入资料有误"), this);
        return;
    }
    if (Accounts::nameTaken(name)) {
        Messages::plain(QStringLiteral("该用户已存在，请用其他用户!"), this);
        return;
    }
    const QString rights = m_admin->isChecked() ? QStringLiteral("admin") : QStringLiteral("read");
    account.edit();
    account.setValue(QStringLiteral("user"), name);
    // A typed new password replaces the stored one. With none typed, a stored hash is left as it
    // is, while a plain one is replaced by the stored form of the old password, which verify() has
    // just accepted.
    if (!m_new->text().isEmpty())
        account.setValue(QStringLiteral("password"), PasswordRule::makeStoredForm(m_new->text()));
    else if (!PasswordRule::isHashForm(stored))
        // A plain password from an older database is not written back in the clear.
        account.setValue(QStringLiteral("password"), PasswordRule::makeStoredForm(m_old->text()));
    account.setValue(QStringLiteral("allow"), rights);
    account.post();
    // The row is looked up by SignedIn::name(), so the session must take the new name once it is
    // posted; otherwise the next change would find no account.
    SignedIn::update(name, rights);
    Messages::plain(QStringLiteral("已提交修改！"), this);
    accept();
}
