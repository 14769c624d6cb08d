#pragma once

#include <QString>
#include <QStringList>

// What `--import assets|employees FILE [--into PREFIX|DEPARTMENT] [--dry-run] [--create-departments]` asked
// for.
struct ImportOptions {
    QString kind; // "assets" or "employees"
    QString file;
    QString into; // the subclass's number prefix, or the department
    bool dryRun = false;
    bool createDepartments = false;
};

// The file's first sheet imported as the import dialog would, all its rows or none. Assets go into the
// subclass of the number prefix `into` unless a row names one; employees without a department go into the
// department of that name. With createDepartments (employees only) a department that does not exist is
// created first, as "新建缺少的部门" in the dialog does (on a dry run only reported). The report goes to
// standard output. Returns 0 when every row was imported (on a dry run: could be), 1 when any was refused
// (nothing is then written); throws UsageError for a kind that names nothing, AppError for an unknown
// prefix and when the file or the database fails.
int importCommand(const QString& database, const QString& key, const ImportOptions& options);
