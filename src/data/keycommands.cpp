#include "data/keycommands.h"

#include "data/admin.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/keystore.h"
#include "data/oplog.h"
#include "data/rekey.h"
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {
// A line without its end: a password may hold blanks at either end, but no line break.
QString lineOf(QTextStream& input)
{
    QString line = input.readLine();
    // readLine already takes off \n or \r\n; this drops a carriage return still left, as when the
    // input ends in \r alone.
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}
} // namespace

QString passwordFromFile(const QString& file)
{
    // Only the first line counts: a longer file (or /dev/zero) is never read further.
    QByteArray bytes =
        readUserFile(file, PasswordFileLimit, QStringLiteral("密码文件"), OverLimit::LimitPlusOne);
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0 && bytes.size() > PasswordFileLimit)
        throw FileError(QStringLiteral("密码文件的第一行超过 %1 字节：%2")
                            .arg(PasswordFileLimit)
                            .arg(QDir::toNativeSeparators(file)));
    bytes.truncate(end < 0 ? bytes.size() : end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const QString key = QString::fromUtf8(bytes);
    if (key.isEmpty())
        throw FileError(QStringLiteral("密码文件的第一行是空的：%1").arg(QDir::toNativeSeparators(file)));
    return key;
}

QString commandKey(const QString& databaseFile, const QString& passwordFile)
{
    if (!passwordFile.isEmpty()) {
        const QString key = passwordFromFile(passwordFile);
        if (keyRefused(databaseFile, key))
            throw WrongKeyError(
                QStringLiteral("数据库密码不对：%1").arg(QDir::toNativeSeparators(databaseFile)));
        return key;
    }
    // The look-up can also write: it settles the store after an unfinished change.
    const QString kept = KeyStore::findKey(databaseFile);
    return kept.isNull() ? defaultDatabasePassword() : kept;
}

QString commandSecret(const QString& databaseFile, const QString& passwordFile)
{
    const ServerAddress server = serverInUse();
    if (server.isEmpty())
        return commandKey(databaseFile, passwordFile);
    if (!passwordFile.isEmpty())
        return passwordFromFile(passwordFile);
    const QString kept = KeyStore::serverPassword(server);
    return kept.isNull() ? QStringLiteral("") : kept;
}

void openCommandDatabase(Connection& conn, const QString& databaseFile, const QString& secret,
                         Connection::Mode mode)
{
    const ServerAddress server = serverInUse();
    if (server.isEmpty())
        conn.open(databaseFile, secret, mode);
    else
        conn.openServer(server, secret, mode);
}

int changePasswordCommand(const QString& databaseFile, bool ownDatabase, const QString& passwordFile,
                          bool remember, QTextStream& input)
{
    if (remember && !ownDatabase)
        throw UsageError(
            QStringLiteral("--remember 只用于程序自己的数据库：用 --database 指定的文件的密码不保存"));
    // A line that is not there reads as null, an empty one as empty.
    const QString current = passwordFile.isEmpty() ? lineOf(input) : passwordFromFile(passwordFile);
    if (current.isNull())
        throw AppError(QStringLiteral("没有读到当前密码和新密码"));
    const QString fresh = lineOf(input);
    if (fresh.isNull())
        throw AppError(QStringLiteral("没有读到新密码"));
    Connection conn;
    try {
        conn.open(databaseFile, current);
    } catch (const WrongKeyError&) {
        throw WrongKeyError(QStringLiteral("原数据库密码不对！"));
    }
    // The window's connection would go on with the file that the new one replaces.
    if (!conn.takeAlone(2000))
        throw InUseError(QStringLiteral("程序正在使用这个数据库，请在程序的“数据库密码”中修改。"));
    const QString refusal = KeyStore::newKeyRefusal(fresh, fresh);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    if (ownDatabase) {
        // Kept where the key was kept: the keyring, or the local file when the operator chose it before or
        // asks for it now. A key kept nowhere would not open the file at the next start.
        KeyStore::Place place = KeyStore::Place::Nowhere;
        KeyStore::kept(databaseFile, &place);
        const bool locally = remember || place == KeyStore::Place::LocalFile;
        if (!locally && !KeyStore::keyringAnswered())
            throw AppError(QStringLiteral(
                "没有系统密钥环，新密码将无处保存，程序下次启动时打不开数据库：数据库密码没有修改。"
                "要把新密码保存在本机，请加上 --remember。"));
        KeyStore::changeKey(conn, fresh, locally);
    } else {
        rekeyDatabase(conn, fresh);
    }
    OpLog::event(conn, QStringLiteral("修改数据库密码"), QStringLiteral("数据库文件已用新密码重新加密"));
    printErr(QStringLiteral("数据库密码已修改！"));
    return 0;
}
