#include "data/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

QString defaultDatabasePassword()
{
    return QStringLiteral("Brimvale#2006");
}

QString databasePassword()
{
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    return settings.value(QStringLiteral("database/password"), defaultDatabasePassword()).toString();
}

QString databasePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quenmoor.DLL"));
}

QString templatePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("InitsDll"));
}
