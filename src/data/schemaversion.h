#pragma once

#include "data/buildinfo.h"

#include <QString>

class Connection;

// Layout versions of the database file, kept in PRAGMA user_version. Version 1 is the first release's
// layout; every later change of the schema is one numbered upgrade step (the table in schemaversion.cpp),
// and latestSchemaVersion() (buildinfo.h) is that of the last step and of schema.sql.

// The open file's layout version. Files written before versions were kept carry 0 and are taken as 1:
// the step to 2 works out what such a file still lacks.
int fileSchemaVersion(Connection& conn);

// For the reports that only read a file: throws DbError unless it is of the latest layout (an older one
// is to be upgraded first).
void requireLatestLayout(Connection& conn);

// Runs every step after version from on the open file and sets the latest version, inside the caller's
// transaction. Throws DbError naming the step that failed ("第 2 步（...）：...").
void runUpgradeSteps(Connection& conn, int from);

// Throws DbError naming the first table or column of the latest layout that the open file lacks.
void checkProgramColumns(Connection& conn);
