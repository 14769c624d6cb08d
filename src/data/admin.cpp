/*
 * Runs the check, upgrade, backup and copy commands on a database file or a server database and
 * turns the outcome into an exit status. The two check commands print their own heading and then
 * share checkOpen. Reports go to standard output, while results and refusals go to standard error.
 * Exceptions pass through to the caller except in two places: checkOpen reports a failed column
 * check as a finding, and copyToServerCommand goes on when the layout can't be created.
 */
#include "data/admin.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/copydb.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "data/pgdriver.h"
#include "data/schemaversion.h"
#include "data/transfer.h"
#include "data/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
// Flushing after each line keeps the two streams in step when they share a terminal, and shows a
// line before a long step begins.
void print(std::FILE* to, const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), to);
    std::fflush(to);
}
} // namespace

void printOut(const QString& line)
{
    print(stdout, line);
}

void printErr(const QString& line)
{
    print(stderr, line);
}

namespace {
// What --check reports of an open database (named by what): layout, integrity, columns, the log, rows.
int checkOpen(Connection& conn, const QString& what)
{
    const int version = fileSchemaVersion(conn);
    // Guards the steps that rely on the latest layout: the columns, the log and the unmatched
    // rooms. An older but intact database skips them and still returns 0.
    const bool current = version == latestSchemaVersion();
    printOut(QStringLiteral("结构版本：%1（本程序写入版本 %2）").arg(version).arg(latestSchemaVersion()));
    printOut(QStringLiteral("需要升级：%1").arg(current ? QStringLiteral("否") : QStringLiteral("是")));
    const QString verdict = integrityVerdict(conn);
    printOut(QStringLiteral("完整性检查：%1").arg(verdict));
    // Starts from the integrity verdict, and later steps can only lower it, since the log is
    // verified only while it is still true.
    bool sound = verdict == QLatin1String("ok");
    if (current) {
        // The exception becomes a line of the report, so the command still reaches its closing
        // message and returns 1 instead of throwing.
        try {
            checkProgramColumns(conn);
            printOut(QStringLiteral("表和列：齐全"));
        } catch (const DbError& e) {
            printOut(QStringLiteral("表和列：%1").arg(e.message()));
            sound = false;
        }
    }
    if (current && sound) {
        const OpLog::Verdict log = OpLog::verify(conn);
        printOut(log.message());
        sound = log.intact;
    }
    // Tables are counted only when the checks so far have passed; an unsound database goes
    // straight to the error line.
    if (sound) {
        printOut(QStringLiteral("各表行数："));
        for (const QString& table : tableNames(conn))
            printOut(QStringLiteral("  %1\t%2").arg(table).arg(rowCount(conn, table)));
        if (current)
            printOut(QStringLiteral("未对应部门的存放部门：%1 条").arg(Transfers::unmatchedRooms(&conn)));
    }
    // Repeated on standard error so that the failure is seen even when the report is redirected to
    // a file.
    if (!sound)
        printErr(QStringLiteral("数据库有问题：%1").arg(what));
    return sound ? 0 : 1;
}
} // namespace

// The heading follows the open, so a file that can't be opened throws before anything is printed.
int checkCommand(const QString& file, const QString& key)
{
    Connection conn;
    conn.open(file, key, Connection::ReadOnly);
    printOut(QStringLiteral("数据库文件：%1").arg(QDir::toNativeSeparators(file)));
    return checkOpen(conn, QDir::toNativeSeparators(file));
}

int checkServerCommand(const ServerAddress& server, const QString& password)
{
    Connection conn;
    conn.openServer(server, password, Connection::ReadOnly);
    printOut(QStringLiteral("数据库：%1").arg(server.display()));
    // The server's own functions: this runs on a server alone.
    printOut(QStringLiteral("服务器版本：%1")
                 .arg(queryValue(conn, QStringLiteral("SHOW server_version")).toString()));
    // Dividing by a floating-point number keeps the fraction: 8000000 bytes show as 7.6 MB.
    printOut(
        QStringLiteral("数据库大小：%1 MB")
            .arg(
                queryValue(conn, QStringLiteral("SELECT pg_database_size(current_database())")).toLongLong() /
                    1048576.0,
                0, 'f', 1));
    return checkOpen(conn, server.display());
}

int upgradeCommand(const QString& file, const QString& key)
{
    Connection conn;
    conn.open(file, key);
    // result.from is the version found before the upgrade; when it equals the latest one, nothing
    // was changed and there is no copy to name.
    const UpgradeResult result = upgradeDatabase(conn, key, true);
    if (result.from == latestSchemaVersion()) {
        // Nothing to upgrade is no clean bill: a damaged file says so, as --check would.
        const QString verdict = integrityVerdict(conn);
        if (verdict != QLatin1String("ok")) {
            // The verdict can span several lines, so they are joined with ； into a single message.
            // replace changes its string, hence the copy of the const verdict.
            printErr(QStringLiteral("数据库文件已损坏：%1（完整性检查：%2）")
                         .arg(QDir::toNativeSeparators(file),
                              QString(verdict).replace(u'\n', QStringLiteral("；"))));
            return 1;
        }
        printErr(QStringLiteral("数据库文件已是最新版本（版本 %1），无需升级。").arg(result.from));
    } else {
        // The path is filled in last, so a percent sign and digit in it can't be taken for a
        // marker by a later arg call.
        printErr(QStringLiteral("数据库文件已从版本 %1 升级到版本 %2；升级前的文件保存为 %3")
                     .arg(result.from)
                     .arg(latestSchemaVersion())
                     .arg(QDir::toNativeSeparators(result.copy)));
    }
    return 0;
}

// The file isn't opened read-only because the backup is also recorded in its log. The entry
// follows the backup, so a backup that throws leaves none, and the copy doesn't contain the entry
// about itself.
int backupCommand(const QString& file, const QString& target, const QString& key)
{
    Connection conn;
    conn.open(file, key);
    backupDatabase(conn, target, key);
    OpLog::event(conn, QStringLiteral("数据备份"), QStringLiteral("备份到：") + target);
    return 0;
}

// Changes nothing on the server. An older layout is refused with 1 before the integrity check;
// otherwise the verdict decides between 1 and 0.
int upgradeServerCommand(const ServerAddress& server, const QString& password)
{
    Connection conn;
    conn.openServer(server, password);
    const int version = fileSchemaVersion(conn);
    if (version < latestSchemaVersion()) {
        printErr(QStringLiteral("%1 的结构版本是 %2，本程序还不能把服务器上的数据库升级到版本 %3。")
                     .arg(server.display())
                     .arg(version)
                     .arg(latestSchemaVersion()));
        return 1;
    }
    const QString verdict = integrityVerdict(conn);
    if (verdict != QLatin1String("ok")) {
        printErr(QStringLiteral("%1 有问题（完整性检查：%2）").arg(server.display(), verdict));
        return 1;
    }
    printErr(QStringLiteral("%1 已是最新版本（版本 %2），无需升级。").arg(server.display()).arg(version));
    return 0;
}

// Follows the order of backupCommand, with two secrets: password opens the server, fileKey
// encrypts the file written at target.
int backupServerCommand(const ServerAddress& server, const QString& password, const QString& target,
                        const QString& fileKey)
{
    Connection conn;
    conn.openServer(server, password);
    backupDatabase(conn, target, fileKey);
    OpLog::event(conn, QStringLiteral("数据备份"), QStringLiteral("备份到：") + target);
    return 0;
}

int copyToServerCommand(const QString& file, const QString& key, const ServerAddress& server,
                        const QString& serverPassword)
{
    // The source is opened first, so a wrong file or key stops the command before the server is
    // touched.
    Connection from;
    from.open(file, key, Connection::ReadOnly);
    // A database the administrator has just made holds nothing at all: it gets the layout first. One with
    // tables (ours, empty) is left to the copy's own checks.
    try {
        // Only DbError is ignored; other exceptions still end the command. If no layout was laid,
        // openServer and copyDatabase below decide whether the copy can go ahead.
        createServerDatabase(server, serverPassword);
    } catch (const DbError&) {
    }
    // Opened after the layout step, so the copy finds the new tables in place.
    Connection to;
    to.openServer(server, serverPassword);
    copyDatabase(from, to);
    printErr(QStringLiteral("已把 %1 复制到%2。").arg(QDir::toNativeSeparators(file), server.display()));
    return 0;
}

int copyFromServerCommand(const ServerAddress& server, const QString& serverPassword, const QString& target,
                          const QString& key)
{
    // Tested before connecting, so an existing target costs no work on the server.
    if (QFileInfo::exists(target))
        throw FileError(
            QStringLiteral("文件已经存在：%1（请给一个新文件的名字）").arg(QDir::toNativeSeparators(target)));
    Connection from;
    from.openServer(server, serverPassword, Connection::ReadOnly);
    // The same routine as a backup, but no log entry is written, which is why a read-only
    // connection is enough here.
    backupDatabase(from, target, key);
    printErr(QStringLiteral("已把%1 复制到 %2。").arg(server.display(), QDir::toNativeSeparators(target)));
    return 0;
}
