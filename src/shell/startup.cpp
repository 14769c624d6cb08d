#include "shell/startup.h"

#include "data/oplog.h"

#include "data/backup.h"
#include "data/dm.h"
#include "data/keystore.h"
#include "data/rekey.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "shell/frmmain.h"
#include "shell/instanceguard.h"
#include "shell/login1.h"
#include "shell/screens.h"
#include "shell/serverstart.h"
#include "widgets/chinese.h"
#include "widgets/guard.h"
#include "widgets/keyprompt.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QFileInfo>

std::optional<int> refusedStart()
{
    QString error;
    switch (InstanceGuard::acquire(InstanceGuard::guardName(), &error)) {
    case InstanceGuard::Result::Acquired: {
        // Holding the guard, no other copy is at work beside the database: what a killed run left goes.
        const QString database = dm && dm->conn.isOpen() ? dm->conn.path() : databasePath();
        removeLeftoverPartialFiles(QFileInfo(database).absolutePath());
        if (!dm || !dm->conn.isOpen())
            removeLeftoversOf(database);
        return std::nullopt;
    }
    case InstanceGuard::Result::Taken:
        Messages::warn(QStringLiteral("程序已经在运行！"));
        return 0;
    case InstanceGuard::Result::Failed:
        break;
    }
    // Without a working guard the program does not run unguarded.
    Messages::warn(QStringLiteral("无法建立单实例保护：%1。程序不能启动！").arg(error));
    return 1;
}

bool openProgramDatabase(Tdm& data, const QString& path)
{
    const QString found = KeyStore::findKey(path);
    // A missing file or one that is not ours is an error of its own, which opening tells.
    if (!found.isNull() || !keyRefused(path, defaultDatabasePassword())) {
        data.open(path, found.isNull() ? defaultDatabasePassword() : found);
        return true;
    }
    const AskedKey asked = askKey(path, QStringLiteral("请输入数据库密码："), true);
    if (asked.key.isNull()) {
        if (!asked.quit)
            Messages::warn(QStringLiteral("数据库密码不对，程序不能启动！"));
        return false;
    }
    data.open(path, asked.key);
    KeyStore::store(path, asked.key, asked.remember);
    return true;
}

int runProgram(QApplication& app)
{
    useChineseInterface();
    if (const std::optional<int> status = refusedStart())
        return *status;
    auto* data = new Tdm;
    bool opened = false;
    const bool noError = runGuarded([data, &opened] {
        const ServerAddress server = serverInUse();
        // The run keeps it, whatever "数据库连接" chooses for the next start.
        setServerAddress(server);
        if (!server.isEmpty()) {
            const ServerStart start = openProgramServer(*data, server);
            if (start != ServerStart::UseFile) {
                opened = start == ServerStart::Opened;
                return;
            }
        }
        prepareDatabaseFile();
        opened = openProgramDatabase(*data, databasePath());
    });
    // The operator quit at the password or at an unreachable server, or typed a wrong password three times;
    // or the database was refused (newer, not ours, damaged), which the error box has said: no login on a
    // closed connection.
    if (!noError || !opened) {
        delete data;
        return 1;
    }
    auto* main = new Tfrmmain;
    createLongLivedScreens(main);
    // Only a successful login opens the main window; an error on the way keeps it closed.
    bool goOn = false;
    runGuarded([&goOn, main] { goOn = runLogin(main); });
    int status = 0;
    if (goOn) {
        main->showMaximized();
        status = app.exec();
    }
    if (goOn && data->conn.isOpen())
        runGuarded([data] {
            OpLog::event(data->conn, QStringLiteral("退出登录"), QStringLiteral("账号：") + SignedIn::name());
        });
    destroyLongLivedScreens();
    delete main;
    delete data;
    SignedIn::clear();
    return status;
}
