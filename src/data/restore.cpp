#include "data/restore.h"

#include "data/admin.h"
#include "data/backup.h"
#include "data/connection.h"
#include "data/copydb.h"
#include "data/errors.h"
#include "data/filehold.h"
#include "data/oplog.h"
#include "data/rekey.h"
#include "data/serveraddress.h"
#include "data/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

QString restoreDatabase(const QString& databaseFile, const QString& source, const QString& sourceKey,
                        const QString& workingKey, const QString& operation, const QString& what)
{
    const QString restored = WorkCopy::restored(databaseFile);
    const QString kept =
        timestampedDatabaseName(QFileInfo(databaseFile).absolutePath(), QDateTime::currentDateTime());
    bool keptOld = false;
    // Held alone from the start: a program that has it open would go on with the old file, and nothing is
    // prepared (nor logged in the copy) for a restore that cannot be done.
    FileHold hold;
    if (hold.share(databaseFile) && !hold.takeAlone())
        throw InUseError(QStringLiteral("程序正在使用数据库文件 '%1'，不能恢复：请先关闭它。")
                             .arg(QDir::toNativeSeparators(databaseFile)));
    try {
        // Made and checked beside the database before anything changes: the working file always has the
        // working key and the latest layout.
        QFile::remove(restored);
        replaceFile(source, restored);
        verifyDatabaseFile(restored, sourceKey);
        if (sourceKey != workingKey)
            rekeyDatabaseFile(restored, sourceKey, workingKey);
        {
            Connection copy;
            copy.open(restored, workingKey);
            upgradeDatabase(copy, workingKey, false);
            OpLog::event(copy, operation, what + QStringLiteral("原数据保存在：") + kept);
        }
        struct stat info {};
        if (::stat(QFile::encodeName(databaseFile).constData(), &info) == 0) {
            ::chmod(QFile::encodeName(restored).constData(), info.st_mode & 07777);
            // The replaced file itself is the copy: a second name for it, or a copy where the folder takes
            // none.
            if (::link(QFile::encodeName(databaseFile).constData(), QFile::encodeName(kept).constData()) != 0)
                replaceFile(databaseFile, kept);
            keptOld = true;
        }
        moveDurably(restored, databaseFile);
        // Now the kept name's alone, the replaced file is for its owner only, as every copy.
        if (!kept.isEmpty())
            ::chmod(QFile::encodeName(kept).constData(), S_IRUSR | S_IWUSR);
    } catch (...) {
        QFile::remove(restored);
        throw;
    }
    return keptOld ? kept : QString();
}

void restoreIntoServer(Connection& server, const QString& source, const QString& sourceKey)
{
    QTemporaryDir work;
    if (!work.isValid())
        throw FileError(QStringLiteral("无法建立临时文件夹：%1").arg(work.errorString()));
    const QString copyFile = work.filePath(QStringLiteral("restore.db"));
    replaceFile(source, copyFile);
    verifyDatabaseFile(copyFile, sourceKey);
    Connection copy;
    copy.open(copyFile, sourceKey);
    upgradeDatabase(copy, sourceKey, false);
    copyDatabase(copy, server, CopyInto::Replace);
}

namespace {
// The key that opens the backup: the working one, or the first line of input; the backup checked with it.
QString backupKey(const QString& backup, const QString& workingKey, QTextStream& input)
{
    QString key = workingKey;
    if (keyRefused(backup, workingKey)) {
        key = input.readLine();
        if (key.endsWith(u'\r'))
            key.chop(1);
        if (key.isEmpty())
            throw AppError(QStringLiteral("备份文件使用另一个数据库密码：请在标准输入给出备份文件的密码"));
    }
    try {
        verifyDatabaseFile(backup, key);
    } catch (const NewerFileError&) {
        throw;
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("备份文件无法打开或已损坏：%1\n%2")
                           .arg(QDir::toNativeSeparators(backup), e.message()));
    }
    return key;
}
} // namespace

int restoreServerCommand(const ServerAddress& server, const QString& password, const QString& backup,
                         const QString& fileKey, QTextStream& input)
{
    const QString key = backupKey(backup, fileKey, input);
    Connection conn;
    conn.openServer(server, password);
    restoreIntoServer(conn, backup, key);
    OpLog::event(conn, QStringLiteral("数据恢复"), QStringLiteral("从备份 %1 恢复").arg(backup));
    printErr(QStringLiteral("数据恢复完毕：%1").arg(server.display()));
    return 0;
}

int restoreCommand(const QString& databaseFile, const QString& backup, const QString& workingKey,
                   QTextStream& input)
{
    const QString key = backupKey(backup, workingKey, input);
    const QString kept = restoreDatabase(databaseFile, backup, key, workingKey, QStringLiteral("数据恢复"),
                                         QStringLiteral("从备份 %1 恢复，").arg(backup));
    printErr(kept.isEmpty()
                 ? QStringLiteral("数据恢复完毕。")
                 : QStringLiteral("数据恢复完毕；原数据库文件保存为 %1").arg(QDir::toNativeSeparators(kept)));
    return 0;
}
