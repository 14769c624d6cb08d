#include "benchdb.h"

#include "data/connection.h"
#include "data/settings.h"

#include <QFile>
#include <QTemporaryDir>

QString programSchema()
{
    QFile schema(QStringLiteral(BRIMVALE_SCHEMA));
    schema.open(QIODevice::ReadOnly);
    return QString::fromUtf8(schema.readAll());
}

QString createEmptyDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    createDatabase(path, defaultDatabasePassword(), programSchema());
    return path;
}
