#include "data/settings.h"

#include "data/backup.h"
#include "data/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString DatabaseName = QStringLiteral("quenmoor.DLL");
const QString TemplateName = QStringLiteral("InitsDll");

QString& namedDatabaseFile()
{
    static QString path;
    return path;
}

QDir programFolder()
{
    return QDir(QCoreApplication::applicationDirPath());
}
} // namespace

QString defaultDatabasePassword()
{
    return QStringLiteral("Brimvale#2006");
}

// Writable alone is not enough: for root every folder is, and /usr/bin must never hold the data.
bool isPortableLayout()
{
    const QDir folder = programFolder();
    return folder.exists(DatabaseName) ||
           (folder.exists(TemplateName) && QFileInfo(folder.absolutePath()).isWritable());
}

void setDatabaseFile(const QString& path)
{
    namedDatabaseFile() = QFileInfo(path).absoluteFilePath();
}

QString databasePath()
{
    if (!namedDatabaseFile().isEmpty())
        return namedDatabaseFile();
    if (isPortableLayout())
        return programFolder().filePath(DatabaseName);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(DatabaseName);
}

QString templatePath()
{
    const QDir folder = programFolder();
    if (folder.exists(TemplateName))
        return folder.filePath(TemplateName);
    return QDir::cleanPath(folder.filePath(QStringLiteral(BRIMVALE_DATA_FROM_BIN "/") + TemplateName));
}

void prepareDatabaseFile()
{
    const QString target = databasePath();
    if (!namedDatabaseFile().isEmpty() || isPortableLayout() || QFileInfo::exists(target))
        return;
    const QString source = templatePath();
    if (!QFileInfo::exists(source))
        throw FileError(QStringLiteral("找不到数据库模板文件：%1").arg(source));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw FileError(QStringLiteral("无法创建数据文件夹：%1").arg(QFileInfo(target).absolutePath()));
    // Through a partial file, so an interrupted copy never looks like a database; for its owner only.
    replaceFile(source, target);
}
