#pragma once

#include <QString>
#include <functional>

class QWidget;

// The maintenance commands of the "[系统]" menu. They work on the given database file; shutDown
// ends the program the normal way, without the exit question.

// "系统初始化": replaces the database by a checked copy of the empty template (an older template's copy
// upgraded), then ends the program.
void systemInitialise(QWidget* owner, const QString& databaseFile, const QString& templateFile,
                      const std::function<void()>& shutDown);
// "数据备份": a checked, encrypted snapshot of the open database at a file the operator chooses.
void dataBackup(QWidget* owner);
// "数据恢复": replaces the database by a checked copy of a backup (upgraded when the backup is older;
// the backup itself is never changed), keeping the old file as a copy beside it.
void dataRestore(QWidget* owner, const QString& databaseFile, const std::function<void()>& shutDown);
