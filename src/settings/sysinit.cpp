#include "settings/sysinit.h"

#include "data/backup.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/keystore.h"
#include "data/oplog.h"
#include "data/rekey.h"
#include "data/restore.h"
#include "data/settings.h"
#include "widgets/keyprompt.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString DatabaseFilter = QStringLiteral("*.DLL|*.DLL");

// The key of the working file: the one it was last opened with.
QString workingKey()
{
    return dm->conn.key().isEmpty() ? defaultDatabasePassword() : dm->conn.key();
}

// The key that opens a backup: the working one, or the one the operator gives for a backup made under
// another (null when three were wrong).
AskedKey backupKey(QWidget* owner, const QString& backup)
{
    if (!keyRefused(backup, workingKey()))
        return AskedKey{workingKey()};
    return askKey(backup, QStringLiteral("该备份文件使用另一个数据库密码，请输入备份文件的密码："), false,
                  owner);
}

// Closes the database and puts source in its place (restoreDatabase, logged as operation); a failure opens
// the old file again and says so, beginning with failure. On a server the server's database takes source's
// contents instead.
bool replaceClosed(QWidget* owner, const QString& databaseFile, const QString& source,
                   const QString& sourceKey, const QString& operation, const QString& what,
                   const QString& failure)
{
    const QString key = workingKey();
    if (dm->conn.isServer()) {
        // The server's database takes source's contents in one transaction; nothing of this computer's file
        // changes. What it held stays in a backup file beside the operator's others.
        try {
            const QString kept = timestampedDatabaseName(QDir::homePath(), QDateTime::currentDateTime(),
                                                         QStringLiteral("server"));
            backupDatabase(dm->conn, kept, key);
            restoreIntoServer(dm->conn, source, sourceKey);
            OpLog::event(dm->conn, operation, what + QStringLiteral("原数据保存在：") + kept);
            return true;
        } catch (const AppError& e) {
            Messages::warn(QStringLiteral("%1，数据未做任何改变。\n%2").arg(failure, e.message()), owner);
            return false;
        }
    }
    const bool wasOpen = dm->conn.isOpen();
    dm->close();
    try {
        restoreDatabase(databaseFile, source, sourceKey, key, operation, what);
        return true;
    } catch (const AppError& e) {
        if (wasOpen)
            dm->open(databaseFile, key);
        Messages::warn(QStringLiteral("%1，数据未做任何改变。\n%2").arg(failure, e.message()), owner);
        return false;
    }
}
} // namespace

void systemInitialise(QWidget* owner, const QString& databaseFile, const QString& templateFile,
                      const std::function<void()>& shutDown)
{
    if (Messages::show(QStringLiteral("将进行初始化，以前所有数据将丢失,继续吗？"), QStringLiteral("提示"),
                       Messages::NoIcon, Messages::YesNoDefaultNo, owner) != Messages::AnswerYes)
        return;
    Messages::warn(QStringLiteral("开始了！"), owner);
    try {
        verifyDatabaseFile(templateFile, defaultDatabasePassword());
    } catch (const AppError& e) {
        Messages::warn(QStringLiteral("数据库模板文件无法使用，数据未做任何改变。\n%1").arg(e.message()),
                       owner);
        return;
    }
    if (!replaceClosed(owner, databaseFile, templateFile, defaultDatabasePassword(),
                       QStringLiteral("系统初始化"), QString(), QStringLiteral("初始化失败")))
        return;
    Messages::warn(QStringLiteral("初始化完毕,管理系统关闭！"), owner);
    shutDown();
}

void dataBackup(QWidget* owner)
{
    const QString proposal = timestampedDatabaseName(QDir::homePath(), QDateTime::currentDateTime());
    QString target = chooseSaveFile(owner, DatabaseFilter, proposal);
    if (target.isEmpty())
        return;
    if (!target.endsWith(QLatin1String(".DLL"), Qt::CaseInsensitive))
        target += QStringLiteral(".DLL");
    try {
        backupDatabase(dm->conn, target, workingKey());
        OpLog::event(dm->conn, QStringLiteral("数据备份"), QStringLiteral("备份到：") + target);
    } catch (const AppError& e) {
        Messages::warn(
            QStringLiteral("数据备份失败：%1\n%2").arg(QDir::toNativeSeparators(target), e.message()), owner);
        return;
    }
    Messages::warn(QStringLiteral("数据备份完毕！"), owner);
}

void dataRestore(QWidget* owner, const QString& databaseFile, const std::function<void()>& shutDown)
{
    const QString backup = chooseOpenFile(owner, DatabaseFilter, QDir::homePath());
    if (backup.isEmpty())
        return;
    try {
        // A pipe or a device would block the engine; a missing file is told below as a bad backup.
        if (QFileInfo::exists(backup))
            requireRegularFile(backup, QStringLiteral("备份文件"));
    } catch (const FileError& e) {
        Messages::warn(QStringLiteral("数据恢复失败，数据未做任何改变。\n%1").arg(e.message()), owner);
        return;
    }
    const AskedKey asked = backupKey(owner, backup);
    if (asked.quit)
        return;
    const QString key = asked.key;
    try {
        if (key.isNull())
            throw DbError(QString());
        verifyDatabaseFile(backup, key);
    } catch (const NewerFileError& e) {
        Messages::warn(e.message(), owner);
        return;
    } catch (const AppError&) {
        Messages::warn(QStringLiteral("备份文件无法打开或已损坏！"), owner);
        return;
    }
    if (!Messages::confirm(QStringLiteral("将用备份文件替换当前数据,继续吗？"), QStringLiteral("重要提示"),
                           Messages::Information, owner))
        return;
    if (!replaceClosed(owner, databaseFile, backup, key, QStringLiteral("数据恢复"),
                       QStringLiteral("从备份 %1 恢复，").arg(backup), QStringLiteral("数据恢复失败")))
        return;
    Messages::warn(QStringLiteral("数据恢复完毕,管理系统关闭！"), owner);
    shutDown();
}
