/*
 * Signs the operator in before the main window opens. runLogin runs the dialog modally and turns
 * its result into true or false; the constructor decides whether the demo button is offered, and
 * the login button checks the typed name and password against the rows of the system table. The
 * login, demo and exit paths end the dialog through accept or done, because reject does nothing
 * here. They share the data module dm, whose connection has to be open before a login is tried.
 */
#include "shell/login1.h"

#include "data/oplog.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/desks.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/passwordrule.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "settings/demo.h"
#include "shell/frmmain.h"
#include "widgets/controls.h"
#include "widgets/elidedlabel.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// No account and no catalogue row yet; a file that cannot tell (a damaged one) is not empty.
bool emptyRegister()
{
    try {
        // The checks run from left to right, so a missing data module or a closed connection gives
        // false before any rows are counted.
        return dm && dm->conn.isOpen() && rowCount(dm->conn, QStringLiteral("system")) == 0 &&
               rowCount(dm->conn, QStringLiteral("dictionary")) == 0;
    } catch (const AppError&) {
        return false;
    }
}
} // namespace

bool runLogin(Tfrmmain* owner)
{
    Tlogin1 login(owner);
    // Anything but a successful login keeps the main window closed.
    return execModal(&login) == QDialog::Accepted;
}

Tlogin1::Tlogin1(Tfrmmain* owner) : QDialog(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("login1"));
    setWindowTitle(QStringLiteral("Brimvale"));

    auto* banner = named(new QWidget, QStringLiteral("banner"));
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(QStringLiteral("#banner { background: white; }"));
    auto* bannerLayout = new QHBoxLayout(banner);
    auto* title = new QLabel(QStringLiteral(" Brimvale登陆："));
    title->setStyleSheet(QStringLiteral("color: navy; font-weight: bold; font-size: 14pt;"));
    auto* hint = new QLabel(QStringLiteral("在1024*768分辨率使用最佳"));
    hint->setStyleSheet(QStringLiteral("color: grey; font-size: 8pt;"));
    bannerLayout->addWidget(title);
    bannerLayout->addStretch();
    bannerLayout->addWidget(hint, 0, Qt::AlignBottom);

    auto* body = named(new QWidget, QStringLiteral("background"));
    body->setStyleSheet(QStringLiteral("#background { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                       "stop:0 #dfe8f5, stop:1 #9fb6d9); }"));
    m_user = lineEdit(QStringLiteral("editUser"));
    m_password = passwordBox(QStringLiteral("editPassword"));
    m_login = button(QStringLiteral("btnLogin"), QStringLiteral("登陆"));
    m_exit = button(QStringLiteral("btnExit"), QStringLiteral("退出"));
    m_demo = button(QStringLiteral("btnDemo"), QStringLiteral("打开示例数据"));
    // Enter is handled by the text boxes alone, so it never presses a button twice.
    for (QPushButton* b : {m_login, m_exit, m_demo})
        b->setAutoDefault(false);
    auto* form = new QGridLayout(body);
    form->setContentsMargins(40, 12, 40, 12);
    form->addWidget(new QLabel(QStringLiteral("用户名：")), 0, 0);
    form->addWidget(m_user, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("密  码：")), 1, 0);
    form->addWidget(m_password, 1, 1, 1, 2);
    form->addWidget(m_login, 2, 1);
    form->addWidget(m_exit, 2, 2);
    // Which database the login opens: a clerk with a file and a server in the office sees which it is.
    auto* database = named(new ElidedLabel, QStringLiteral("lblDatabase"));
    database->setFullText(QStringLiteral("数据库：") + databaseInUseName());
    database->setToolTip(database->fullText());
    database->setStyleSheet(QStringLiteral("color: #333;"));
    form->addWidget(database, 4, 0, 1, 3);
    // Offered beside the empty register of a first start only, and for a file: the demo is a file of its own.
    const bool empty = serverInUse().isEmpty() && emptyRegister();
    form->addWidget(m_demo, 3, 1, 1, 2);
    m_demo->setVisible(empty);
    // The window is 36 pixels taller when the demo button shows, 254 against 218. The size is set
    // before the move because the centring reads rect().
    setFixedSize(331, empty ? 254 : 218);
    // The dialog's own middle is subtracted from the middle of the usable screen area: with an
    // area of 1920 by 1040 at the origin that middle is (959, 519), the 331 by 218 dialog's is
    // (165, 108), and its corner goes to (794, 411).
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addWidget(body, 1);

    onEvent(m_login, &QPushButton::clicked, this, [this] { btnLoginClick(); });
    onEvent(m_exit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    onEvent(m_demo, &QPushButton::clicked, this, [this] { btnDemoClick(); });
    // Return in either box clicks the login button, so keyboard and mouse take the same path.
    for (QLineEdit* box : {m_user, m_password})
        connect(box, &QLineEdit::returnPressed, m_login, &QPushButton::click);
    // No close box, minimise or maximise button.
    fixedDialog(this, false);
}

void Tlogin1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tlogin1::FormShow()
{
    m_user->setFocus();
}

void Tlogin1::btnExitClick()
{
    // done is called directly because the overridden reject is empty and would leave the dialog
    // open.
    done(QDialog::Rejected);
}

void Tlogin1::btnDemoClick()
{
    // The folder comes from the database that is open now, so the path is worked out before the
    // connection is closed.
    const QString path =
        QFileInfo(dm->conn.path()).absoluteDir().filePath(QStringLiteral("brimvale-demo.DLL"));
    // An existing demo file is opened as it is, with whatever was changed in it earlier. A new one
    // is written while the old database is still open, so an exception here leaves the current
    // connection in place.
    if (!QFileInfo::exists(path))
        Demo::writeDemoDatabase(path);
    dm->close();
    setDatabaseFile(path);
    dm->open(path, defaultDatabasePassword());
    // The demo has no accounts: the first login's empty fields sign in.
    accept();
}

// One message serves an unknown name and a wrong password alike, so it does not tell which of them
// failed. The dialog stays open for another try.
void Tlogin1::refuse()
{
    Messages::plain(QStringLiteral("用户或密码有误!"), this);
    m_user->clear();
    m_password->clear();
    m_user->setFocus();
}

void Tlogin1::btnLoginClick()
{
    Dataset accounts(&dm->conn);
    accounts.open(QStringLiteral("select * from system"));
    // With no account row, whatever was typed is accepted. This path returns before SignedIn::set,
    // the desk sign-in and the log entry.
    if (accounts.isEmpty()) {
        accept();
        return;
    }
    const QString name = m_user->text();
    const QString password = m_password->text();
    bool nameFound = false;
    bool verified = false;
    // Names match without regard to case, and the search goes on past a row whose password fails,
    // so rows "ADMIN" and "admin" would both be tried. The break leaves the cursor on the verified
    // row, which the edit and the reads further down depend on.
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        if (accounts.text(QStringLiteral("user")).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        nameFound = true;
        verified = PasswordRule::verify(password, accounts.text(QStringLiteral("password")));
        if (verified)
            break;
    }
    if (!verified) {
        // An unknown name takes as long as a wrong password.
        if (!nameFound)
            PasswordRule::verify(password, PasswordRule::decoy());
        OpLog::event(dm->conn, QStringLiteral("登录失败"), QStringLiteral("账号：") + name);
        refuse();
        return;
    }
    const Operation operation(QStringLiteral("登录"));
    // A password not yet in hash form is replaced only after it has been verified, since only then
    // is the typed text known to be the right one.
    if (!PasswordRule::isHashForm(accounts.text(QStringLiteral("password")))) {
        accounts.edit();
        accounts.setValue(QStringLiteral("password"), PasswordRule::makeStoredForm(password));
        accounts.post();
    }
    const QString rights = accounts.text(QStringLiteral("allow"));
    const int number = toInteger(accounts.text(QStringLiteral("id")));
    // The pane shows the name as typed, whose case can differ from the stored one.
    if (m_owner)
        m_owner->operatorPane->setText(QStringLiteral("操作员：") + name);
    // accept ends the dialog's event loop, but this method still runs to its end before runLogin
    // returns, so the caller finds the operator already set in SignedIn.
    accept();
    SignedIn::set(name, rights, number);
    Desks::signIn(dm->conn, name);
    OpLog::event(dm->conn, QStringLiteral("登录"), QStringLiteral("账号：") + name);
}
