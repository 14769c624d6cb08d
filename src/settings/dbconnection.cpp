/*
 * Edits which database this machine uses, the local file or a server, and stores the choice.
 * FormShow loads the stored choice into the boxes and m_kept, showChoice greys out what does not
 * apply, and typedAddress turns the boxes into a checked address for both the test and OK. The
 * test stores nothing, while OK saves the address first and then a newly typed password.
 * connectProblem has to be set before the test can run: calling an empty std::function throws.
 */
#include "settings/dbconnection.h"

#include "data/errors.h"
#include "data/keystore.h"
#include "data/settings.h"
#include "data/text.h"
#include "widgets/busycursor.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString CaFilter = QStringLiteral("CA 证书|*.pem *.crt|所有文件|*");
// Serves as the list entry, as the sslMode handed on, and as the value showChoice and typedAddress
// compare with, so they all have to use this one constant.
const QString VerifyFull = QStringLiteral("verify-full");
} // namespace

Tdbconnection::Tdbconnection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dbconnection"));
    setWindowTitle(QStringLiteral("数据库连接"));
    m_file = named(new QRadioButton(QStringLiteral("本机文件")), QStringLiteral("rbFile"));
    m_server = named(new QRadioButton(QStringLiteral("服务器")), QStringLiteral("rbServer"));
    auto* choice = new QHBoxLayout;
    choice->addWidget(m_file);
    choice->addWidget(m_server);
    choice->addStretch();

    m_host = named(new QLineEdit, QStringLiteral("editHost"));
    m_port = named(new QSpinBox, QStringLiteral("spnPort"));
    // setValue pulls a number outside the range to the nearest end, so a kept port of 0 shows as
    // 1.
    m_port->setRange(1, 65535);
    m_database = named(new QLineEdit, QStringLiteral("editDatabase"));
    m_user = named(new QLineEdit, QStringLiteral("editUser"));
    m_password = passwordBox(QStringLiteral("editPassword"));
    m_password->setPlaceholderText(QStringLiteral("不改时留空"));
    // Used only where no keyring answers; otherwise the keyring keeps the password.
    m_remember = named(new QCheckBox(QStringLiteral("在本机记住密码")), QStringLiteral("cbRemember"));
    m_ssl = named(new QComboBox, QStringLiteral("cbSsl"));
    m_ssl->addItems({QStringLiteral("disable"), QStringLiteral("require"), VerifyFull});
    m_caFile = named(new QLineEdit, QStringLiteral("editCaFile"));
    // The path comes from the file dialog or the kept address, not from typing, and typedAddress
    // takes it without trimming.
    m_caFile->setReadOnly(true);
    m_caButton = button(QStringLiteral("btnCaFile"), QStringLiteral("..."));
    auto* caRow = new QHBoxLayout;
    caRow->setContentsMargins(0, 0, 0, 0);
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(m_caButton);
    m_serverBox = named(new QGroupBox(QStringLiteral("服务器：")), QStringLiteral("GroupServer"));
    auto* form = new QFormLayout(m_serverBox);
    form->addRow(QStringLiteral("主机："), m_host);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(QStringLiteral("数据库："), m_database);
    form->addRow(QStringLiteral("用户："), m_user);
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QString(), m_remember);
    form->addRow(QStringLiteral("SSL："), m_ssl);
    form->addRow(QStringLiteral("CA 证书："), caRow);
    for (QLineEdit* box : {m_host, m_database, m_user, m_caFile})
        box->setMinimumWidth(260);

    auto* note =
        named(new QLabel(QStringLiteral("更改在下次启动程序时生效。服务器的密码保存在系统密钥环里。")),
              QStringLiteral("lblNote"));
    note->setWordWrap(true);
    auto* test = button(QStringLiteral("btnTest"), QStringLiteral("测试连接"));
    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(m_serverBox);
    layout->addWidget(note);
    layout->addLayout(buttonRow({test, ok, cancel}));

    connect(m_server, &QRadioButton::toggled, this, [this] { showChoice(); });
    connect(m_ssl, &QComboBox::currentTextChanged, this, [this] { showChoice(); });
    onEvent(m_caButton, &QPushButton::clicked, this, [this] { btnCaFileClick(); });
    onEvent(test, &QPushButton::clicked, this, [this] { btnTestClick(); });
    onEvent(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fixedDialog(this, true);
}

void Tdbconnection::FormShow()
{
    DatabaseChoice choice;
    try {
        choice = machineDatabaseChoice();
    } catch (const UsageError& e) {
        // An address edited by hand into something else: shown empty, to be typed again.
        Messages::warn(e.message(), this);
    }
    m_kept = choice.address;
    (choice.server ? m_server : m_file)->setChecked(true);
    m_host->setText(m_kept.host);
    m_port->setValue(m_kept.port);
    m_database->setText(m_kept.database);
    m_user->setText(m_kept.user);
    m_ssl->setCurrentText(m_kept.sslMode);
    m_caFile->setText(m_kept.sslRootCert);
    m_password->clear();
    // Only the place is wanted from the lookup, to set the check box; the password it returns is
    // dropped. Without a kept address the place stays Nowhere and the box is unticked.
    KeyStore::Place place = KeyStore::Place::Nowhere;
    if (!m_kept.isEmpty())
        KeyStore::serverPassword(m_kept, &place);
    m_remember->setChecked(place == KeyStore::Place::LocalFile);
    // Called outright because the setters above signal only when a value really changes.
    showChoice();
}

// A disabled group box disables everything in it, so the CA row is usable only with the server
// chosen and verify-full selected, although verify looks at the SSL box alone.
void Tdbconnection::showChoice()
{
    m_serverBox->setEnabled(m_server->isChecked());
    const bool verify = m_ssl->currentText() == VerifyFull;
    m_caFile->setEnabled(verify);
    m_caButton->setEnabled(verify);
}

void Tdbconnection::btnCaFileClick()
{
    const QString chosen = chooseOpenFile(this, CaFilter, m_caFile->text());
    if (!chosen.isEmpty())
        m_caFile->setText(chosen);
}

// Fills a local address and copies it out only when all checks pass, so on false the caller's
// address is untouched. The user name has no check and may stay empty.
bool Tdbconnection::typedAddress(ServerAddress* address)
{
    ServerAddress a;
    a.host = trimmed(m_host->text());
    a.port = m_port->value();
    a.database = trimmed(m_database->text());
    a.user = trimmed(m_user->text());
    a.sslMode = m_ssl->currentText();
    // A certificate left over from verify-full is dropped under the other modes: with require
    // selected, the address gets an empty path even if the box still shows one.
    a.sslRootCert = a.sslMode == VerifyFull ? m_caFile->text() : QString();
    const struct {
        bool missing;
        const char* message;
        QWidget* box;
    } checks[] = {
        {a.host.isEmpty(), "请输入服务器的主机！", m_host},
        {a.database.isEmpty(), "请输入数据库名！", m_database},
        {a.sslMode == VerifyFull && a.sslRootCert.isEmpty(), "SSL 为 verify-full 时请选择 CA 证书文件！",
         m_caButton},
    };
    // Stops at the first missing item, so one message shows at a time. For the certificate the
    // focus goes to the button, since its box cannot be typed in.
    for (const auto& c : checks) {
        if (c.missing) {
            Messages::warn(QString::fromUtf8(c.message), this);
            c.box->setFocus();
            return false;
        }
    }
    *address = a;
    return true;
}

// The password typed, or else the one kept for the account (none: the server may not ask for one).
QString Tdbconnection::password(const ServerAddress& address) const
{
    // Taken as typed, without trimming, since spaces may belong to a password.
    if (!m_password->text().isEmpty())
        return m_password->text();
    const QString kept = KeyStore::serverPassword(address);
    return kept.isNull() ? QStringLiteral("") : kept;
}

void Tdbconnection::btnTestClick()
{
    ServerAddress address;
    if (!typedAddress(&address))
        return;
    QString problem;
    {
        const BusyCursor busy;
        problem = connectProblem(address, password(address));
    }
    Messages::warn(
        problem.isEmpty() ? QStringLiteral("连接成功！") : QStringLiteral("连接失败：%1").arg(problem), this);
}

void Tdbconnection::btnOkClick()
{
    // Starts from m_kept, which typedAddress replaces only when the server is chosen, so switching
    // to the file does not lose the server's address.
    DatabaseChoice choice{m_server->isChecked(), m_kept};
    // With the file chosen the fields need not be complete: what was kept stays.
    if (choice.server && !typedAddress(&choice.address))
        return;
    setMachineDatabaseChoice(choice);
    // An empty box stores nothing, so a password already kept is left alone. One typed while the
    // file is chosen is ignored.
    if (choice.server && !m_password->text().isEmpty())
        KeyStore::storeServerPassword(choice.address, m_password->text(), m_remember->isChecked());
    accept();
}
