// Build step: writes the empty template "InitsDll" from the schema, and "quenmoor.DLL" only when
// none exists yet, so a rebuild never touches the working database.
#include "data/connection.h"
#include "data/errors.h"
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    // Exit code 2 means wrong arguments, 1 a file that could not be read or created.
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdb SCHEMA.sql OUTPUT_DIR\n");
        return 2;
    }
    QFile schema(QString::fromLocal8Bit(argv[1]));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkdb: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString sql = QString::fromUtf8(schema.readAll());
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString templateFile = out.filePath(QStringLiteral("InitsDll"));
    const QString databaseFile = out.filePath(QStringLiteral("quenmoor.DLL"));
    try {
        // The template is built under another name and moved into place when finished, so a
        // createDatabase that throws leaves the previous InitsDll as it was.
        const QString building = templateFile + QStringLiteral(".new");
        createDatabase(building, defaultDatabasePassword(), sql);
        // QFile::rename does not replace an existing file, so the old template has to go first.
        QFile::remove(templateFile);
        QFile::rename(building, templateFile);
        // The working database starts as a copy of the new template; an existing one skips the
        // copy and counts as success.
        if (!QFile::exists(databaseFile) && !QFile::copy(templateFile, databaseFile)) {
            std::fprintf(stderr, "mkdb: cannot create %s\n", qPrintable(databaseFile));
            return 1;
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
