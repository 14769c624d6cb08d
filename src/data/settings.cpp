/*
 * Works out which database a run uses and where its file lies. A server address or file named for
 * the run is held in function-local statics and comes before the choice kept in the machine's
 * settings, so both setters must run before anything asks for a path or server. Without a named
 * file, the path falls to the program's folder in the portable layout, else to the user's data
 * folder, which prepareDatabaseFile() fills from the template.
 */
#include "data/settings.h"

#include "data/backup.h"
#include "data/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString DatabaseName = QStringLiteral("quenmoor.DLL");
const QString TemplateName = QStringLiteral("InitsDll");

// Empty means no file was named; the functions below test exactly that.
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
    // Made absolute at once, so a later change of working directory cannot redirect it.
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
    // The macro is a path relative to the program's folder; cleanPath folds any ".." in it. The
    // result may not exist, which prepareDatabaseFile() checks.
    return QDir::cleanPath(folder.filePath(QStringLiteral(BRIMVALE_DATA_FROM_BIN "/") + TemplateName));
}

void prepareDatabaseFile()
{
    const QString target = databasePath();
    // An existing target ends it here, so user data is never overwritten by the template.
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

namespace {
const QString EngineSetting = QStringLiteral("database/engine");
const QString ServerSetting = QStringLiteral("database/server");

struct RunChoice {
    bool named = false; // --server or --database, or the file chosen at start
    ServerAddress server;
};
RunChoice& runChoice()
{
    static RunChoice choice;
    return choice;
}

QSettings machineSettings()
{
    return QSettings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
}
} // namespace

DatabaseChoice machineDatabaseChoice()
{
    const QSettings settings = machineSettings();
    DatabaseChoice choice;
    // Anything but "server", a missing value included, means the file.
    choice.server = settings.value(EngineSetting).toString() == QLatin1String("server");
    const QString uri = settings.value(ServerSetting).toString();
    // Parsed even while the file is chosen, so a malformed kept address throws then too.
    if (!uri.isEmpty())
        choice.address = parseServerUri(uri);
    return choice;
}

void setMachineDatabaseChoice(const DatabaseChoice& choice)
{
    QSettings settings = machineSettings();
    settings.setValue(EngineSetting, choice.server ? QStringLiteral("server") : QStringLiteral("file"));
    if (choice.address.isEmpty())
        settings.remove(ServerSetting);
    else
        settings.setValue(ServerSetting, serverUri(choice.address));
    // setValue() only caches; sync() writes now, so that status() can report a failure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw FileError(QStringLiteral("无法写入设置文件：%1").arg(settings.fileName()));
}

void setServerAddress(const ServerAddress& address)
{
    runChoice() = RunChoice{true, address};
}

ServerAddress serverInUse()
{
    // With only a file named, the run's server is still empty, which means the file, even if the
    // machine's settings say server. If both were named, the server wins.
    if (runChoice().named || !namedDatabaseFile().isEmpty())
        return runChoice().server;
    const DatabaseChoice choice = machineDatabaseChoice();
    return choice.server ? choice.address : ServerAddress();
}

QString databaseInUseName()
{
    const ServerAddress server = serverInUse();
    return server.isEmpty() ? QDir::toNativeSeparators(databasePath()) : server.display();
}
