/*
 * Opens the server database at program start and settles with the operator what happens when that
 * fails. openProgramServer loops: a turn tries the current password through openServer, then
 * returns, asks for another password, or shows TServerUnreachable and acts on the button chosen.
 * Its result tells runProgram whether to go on with the server, turn to the file or stop.
 */
#include "shell/serverstart.h"

#include "data/dm.h"
#include "data/errors.h"
#include "data/keystore.h"
#include "data/settings.h"
#include "widgets/busycursor.h"
#include "widgets/controls.h"
#include "widgets/keyprompt.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
ServerOpener& opener()
{
    static ServerOpener open;
    return open;
}

void openServer(Tdm& data, const ServerAddress& address, const QString& password)
{
    // An empty std::function tests false, which is how clearing the opener brings back the data
    // module's own openServer.
    if (opener())
        opener()(data, address, password);
    else
        data.openServer(address, password);
}
} // namespace

void setServerOpener(ServerOpener open)
{
    opener() = std::move(open);
}

TServerUnreachable::TServerUnreachable(const ServerAddress& address, const QString& reason, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("serverunreachable"));
    setWindowTitle(QStringLiteral("Brimvale"));
    auto* heading = named(
        new QLabel(QStringLiteral("连不上数据库服务器 %1（端口 %2）。").arg(address.host).arg(address.port)),
        QStringLiteral("lblServer"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto* text = named(new QLabel(reason), QStringLiteral("lblReason"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* retry = button(QStringLiteral("btnRetry"), QStringLiteral("重试"));
    auto* file = button(QStringLiteral("btnUseFile"), QStringLiteral("改用本机文件"));
    auto* quit = button(QStringLiteral("btnExit"), QStringLiteral("退出"));
    retry->setDefault(true);
    // The buttons end the dialog with different codes. Retry and UseFile start at 2 because 0 and
    // 1 are already Rejected and Accepted; Quit is Rejected, so Escape counts as quitting.
    connect(retry, &QPushButton::clicked, this, [this] { done(Retry); });
    connect(file, &QPushButton::clicked, this, [this] { done(UseFile); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addLayout(buttonRow({retry, file, quit}));
    setMinimumWidth(420);
    fixedDialog(this, false);
}

ServerStart openProgramServer(Tdm& data, const ServerAddress& address)
{
    // A null string means that no password is kept. It becomes an empty one, and the first try
    // goes out without asking.
    const QString kept = KeyStore::serverPassword(address);
    QString password = kept.isNull() ? QStringLiteral("") : kept;
    std::unique_ptr<TDbKeyPrompt> prompt;
    // Counts the passwords typed, not the tries. A refused kept password leaves it at 0 and three
    // refused typed ones bring it to 3, so up to four passwords are tried before the program gives
    // up.
    int asked = 0;
    for (;;) {
        try {
            {
                // The inner block ends the busy cursor once the server is open; when opening
                // throws, unwinding ends it before a handler shows its dialog.
                const BusyCursor busy;
                openServer(data, address, password);
            }
            // Reached only after a successful opening, so a refused password is not kept, and a
            // kept one that works is not written again.
            if (prompt)
                KeyStore::storeServerPassword(address, password, prompt->remember());
            return ServerStart::Opened;
        } catch (const NewerFileError&) {
            // Not a matter of reaching it: the error box says it, and the program does not start.
            throw;
        } catch (const WrongKeyError&) {
            if (asked == 3) {
                Messages::warn(QStringLiteral("数据库服务器的密码不对，程序不能启动！"));
                return ServerStart::Quit;
            }
            if (prompt) {
                prompt->showRefused();
            } else {
                const QString account =
                    address.user.isEmpty()
                        ? address.display()
                        : QStringLiteral("%1，用户 %2").arg(address.display(), address.user);
                prompt = std::make_unique<TDbKeyPrompt>(
                    QStringLiteral("请输入数据库服务器的密码（%1）：").arg(account), true);
            }
            if (execModal(prompt.get()) != QDialog::Accepted)
                return ServerStart::Quit;
            password = prompt->key();
            ++asked;
        } catch (const DbError& e) {
            // Retry goes round with the same password and leaves asked unchanged, so an outage
            // uses up none of the three questions.
            TServerUnreachable unreachable(address, e.message());
            switch (execModal(&unreachable)) {
            case TServerUnreachable::Retry:
                continue;
            case TServerUnreachable::UseFile:
                // An empty address stands for the file, so it replaces the server before
                // runProgram turns to the file.
                setServerAddress(ServerAddress());
                return ServerStart::UseFile;
            default:
                return ServerStart::Quit;
            }
        }
    }
}
