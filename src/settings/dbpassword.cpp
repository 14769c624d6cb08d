/*
 * Re-encrypts the local database file with a new password. FormShow sets the check box from where
 * the present key is kept. btnOkClick goes through its refusals in turn, each with a message that
 * leaves the dialog open, and only after the last of them changes the key and closes.
 */
#include "settings/dbpassword.h"

#include "data/dm.h"
#include "data/errors.h"
#include "data/keystore.h"
#include "data/oplog.h"
#include "data/rekey.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tdbpassword::Tdbpassword(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dbpassword"));
    setWindowTitle(QStringLiteral("数据库密码"));
    m_old = passwordBox(QStringLiteral("editOld"));
    m_new = passwordBox(QStringLiteral("editNew"));
    m_again = passwordBox(QStringLiteral("editAgain"));
    // Used only where no keyring answers; otherwise the keyring keeps the password.
    m_remember = named(new QCheckBox(QStringLiteral("在本机记住密码")), QStringLiteral("cbRemember"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原数据库密码："), m_old);
    form->addRow(QStringLiteral("新密码："), m_new);
    form->addRow(QStringLiteral("再输入新密码："), m_again);
    form->addRow(QString(), m_remember);
    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    auto* exit = button(QStringLiteral("btnExit"), QStringLiteral("退出"));
    onEvent(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, exit}));
    setMinimumWidth(360);
}

void Tdbpassword::FormShow()
{
    KeyStore::Place place = KeyStore::Place::Nowhere;
    // Called for the place it reports; the key it returns is not used.
    KeyStore::kept(dm->conn.path(), &place);
    m_remember->setChecked(place == KeyStore::Place::LocalFile);
}

void Tdbpassword::btnOkClick()
{
    // The key of an encrypted file; a server's database has the server's own password.
    if (dm->conn.isServer()) {
        // Refused before anything else, since the steps below work on the path of a local file.
        Messages::warn(
            QStringLiteral("数据库密码只用于本机的数据库文件；服务器上的数据库由服务器的账号和密码保护"
                           "（“数据库连接”）。"),
            this);
        return;
    }
    // The old password is tried on the database file itself, so the check does not depend on a key
    // being kept on this machine.
    if (!keyOpens(dm->conn.path(), m_old->text())) {
        Messages::warn(QStringLiteral("原数据库密码不对！"), this);
        m_old->setFocus();
        return;
    }
    // An empty text means the new password is accepted; any other is shown to the operator as it
    // stands.
    const QString refusal = KeyStore::newKeyRefusal(m_new->text(), m_again->text());
    if (!refusal.isEmpty()) {
        Messages::warn(refusal, this);
        m_new->setFocus();
        return;
    }
    try {
        // An AppError from here leaves the dialog open with the entries still in the boxes, ready
        // for another attempt.
        KeyStore::changeKey(dm->conn, m_new->text(), m_remember->isChecked());
        OpLog::event(dm->conn, QStringLiteral("修改数据库密码"),
                     QStringLiteral("数据库文件已用新密码重新加密"));
    } catch (const AppError& e) {
        Messages::warn(QStringLiteral("数据库密码修改失败，数据未做任何改变。\n%1").arg(e.message()), this);
        return;
    }
    Messages::warn(QStringLiteral("数据库密码已修改！"), this);
    accept();
}
