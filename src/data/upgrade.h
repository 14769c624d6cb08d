#pragma once

#include <QDateTime>
#include <QString>

class Connection;

struct UpgradeResult {
    int from = 0; // the version the file had
    QString copy; // the file as it was, kept beside it; empty when none was kept
};

// Brings the open file up to the latest version. The steps from the file's version on run inside a
// transaction that is rolled back in the end: what they made is written, as this connection sees it, into
// a fresh compact file beside the database, which is checked (integrity, columns, the same rows) and renamed
// over it in one step; the connection is then open on it. With keepCopy the file as it was stays beside it
// (beforeUpgradeName). A second upgrade of the same file waits for the first, then finds it current. A
// failure leaves the file as it was and names the step (DbError); another program holding the file is a
// refusal (InUseError). A current file is only checked for its columns.
UpgradeResult upgradeDatabase(Connection& conn, const QString& key, bool keepCopy);

// "quenmoor-before-upgrade-1-20261222-154501.DLL" beside the file: the copy kept before an upgrade.
QString beforeUpgradeName(const QString& databaseFile, int version, const QDateTime& time);
