/*
 * Runs an import from the command line. The options become an ImportSetup, the target subclass or
 * department is settled, and the first sheet's columns are mapped by their titles. A checking pass
 * comes before the writing pass, which runs only if no row was refused and no dry run was asked
 * for.
 */
#include "data/importcommand.h"

#include "data/admin.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/importer.h"
#include "data/keycommands.h"
#include "data/spreadsheet.h"
#include "data/text.h"

#include <QFileInfo>

int importCommand(const QString& database, const QString& key, const ImportOptions& options)
{
    ImportSetup setup;
    if (options.kind == QLatin1String("assets"))
        setup.kind = ImportKind::Assets;
    else if (options.kind == QLatin1String("employees"))
        setup.kind = ImportKind::Employees;
    else
        throw UsageError(
            QStringLiteral("--import 后面应是 assets 或 employees，而不是“%1”").arg(options.kind));
    const QString& file = options.file;
    const QString into = trimmed(options.into);
    const bool dryRun = options.dryRun;
    setup.createDepartments = options.createDepartments;

    if (setup.createDepartments && setup.kind != ImportKind::Employees)
        throw UsageError(QStringLiteral("--create-departments 只用于导入员工"));

    // Errors in the options are thrown above, before the database is opened.
    Connection conn;
    openCommandDatabase(conn, database, key);
    if (setup.kind == ImportKind::Assets && !into.isEmpty()) {
        Dataset sub(&conn);
        sub.open(
            QStringLiteral("select s.ID from dictionary s join dictionary c on s.PID = c.ID "
                           "where coalesce(c.PID, 0) = 0 and coalesce(s.listid, '') = '' and s.autoid = ?"),
            {into});
        if (sub.isEmpty())
            throw AppError(QStringLiteral("没有编号前缀为“%1”的小类").arg(into));
        setup.subclassId = sub.integer(QStringLiteral("ID"));
    } else {
        setup.department = into;
    }
    const Spreadsheet book = readSpreadsheet(file);
    const Sheet& sheet = book.sheets.at(0);
    setup.headerRow = findHeaderRow(setup.kind, sheet);
    // A sheet without rows gives an empty list here; the mapping is then empty too, and 0 == 0
    // below still refuses the file.
    setup.mapping = presetMapping(setup.kind, sheet.rows.value(setup.headerRow));
    // Without a header row nothing says which column is which: refused rather than "已导入 0 行".
    if (setup.mapping.count(-1) == setup.mapping.size())
        throw FileError(
            QStringLiteral("文件 '%1' 的第一个工作表没有标题行（没有一列的标题是可以导入的字段）。")
                .arg(QFileInfo(file).fileName()));
    ImportReport report = checkImport(conn, sheet, setup);
    // runImport checks the rows again itself, and its report replaces the first one, so the return
    // value below rests on the newer check.
    if (report.refused() == 0 && !dryRun)
        report = runImport(conn, sheet, setup);
    printOut(report.text());
    if (report.refused() > 0 && !dryRun)
        printOut(QStringLiteral("有不能导入的行，没有写入任何一行。"));
    return report.refused() == 0 ? 0 : 1;
}
