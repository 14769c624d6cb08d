#pragma once

#include <QDateTime>
#include <QString>

class Connection;

// Layout versions of the database file, kept in PRAGMA user_version. Version 1 is the first release's
// layout; every later change of the schema is one numbered upgrade step (the table in schemaversion.cpp).

// The version this program writes: that of the last step, and that of schema.sql.
int latestSchemaVersion();
// The open file's layout version. Files written before versions were kept carry 0 and are taken as 1:
// the step to 2 works out what such a file still lacks.
int fileSchemaVersion(Connection& conn);

// Raised when a file was written by a program newer than this one; the file is left untouched.
QString newerFileMessage();
// For the reports that only read a file: throws DbError unless it is of the latest layout (an older one
// is to be upgraded first).
void requireLatestLayout(Connection& conn);

struct UpgradeResult {
    int from = 0; // the version the file had
    QString copy; // the copy kept before the upgrade; empty when none was made
};
// Brings the open file up to the latest version. An older file is first copied beside itself
// (beforeUpgradeName, checked and encrypted as the file) when keepCopy is set; then every step from the
// file's version on runs inside one transaction, followed by the integrity check and the column check.
// A failure rolls everything back, leaves the file as it was and names the step (DbError). A current
// file is only checked.
UpgradeResult upgradeDatabase(Connection& conn, const QString& key, bool keepCopy);

// Throws DbError naming the first table or column of the latest layout that the open file lacks.
void checkProgramColumns(Connection& conn);

// "quenmoor-before-upgrade-1-20261222-154501.DLL" beside the file: the copy kept before an upgrade.
QString beforeUpgradeName(const QString& databaseFile, int version, const QDateTime& time);
