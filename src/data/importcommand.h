#pragma once

#include <QString>
#include <QStringList>

// brimvale [--database FILE] --import assets|employees FILE [--into PREFIX_OR_DEPARTMENT] [--dry-run]
// [--create-departments]: the file's first sheet imported as the import dialog would, all its rows or none.
// Assets go into the subclass of that number prefix unless a row names one; employees without a department
// go into the department of that name. With --create-departments (employees only) a department that does not
// exist is created first, as "新建缺少的部门" in the dialog does (with --dry-run only reported). The report
// goes to standard output. Returns 0 when every row was imported
// (with --dry-run: could be), 1 when any was refused (nothing is then written); throws UsageError for
// values that name nothing, AppError when the file or the database fails.
int importCommand(const QString& database, const QString& key, const QStringList& values);
