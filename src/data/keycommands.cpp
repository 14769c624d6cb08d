#include "data/keycommands.h"

#include "data/oplog.h"
#include "data/admin.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/keystore.h"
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
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}
} // namespace

QString passwordFromFile(const QString& file)
{
    // Only the first line counts: a longer file (or /dev/zero) is never read further.
    QByteArray bytes = readUserFile(file, PasswordFileLimit, QStringLiteral("密码文件"), OverLimit::LimitPlusOne);
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0 && bytes.size() > PasswordFileLimit)
        throw FileError(QStringLiteral("密码文件的第一行超过 %1 字节：%2").arg(PasswordFileLimit).arg(QDir::toNativeSeparators(file)));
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
    const QString kept = KeyStore::findKey(databaseFile);
    return kept.isNull() ? defaultDatabasePassword() : kept;
}

int changePasswordCommand(const QString& databaseFile, bool ownDatabase, const QString& passwordFile,
                          QTextStream& input)
{
    const QString current = passwordFile.isEmpty() ? lineOf(input) : passwordFromFile(passwordFile);
    const QString fresh = lineOf(input);
    Connection conn;
    try {
        conn.open(databaseFile, current);
    } catch (const WrongKeyError&) {
        throw WrongKeyError(QStringLiteral("原数据库密码不对！"));
    }
    const QString refusal = KeyStore::newKeyRefusal(fresh, fresh);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    if (ownDatabase) {
        // Kept where the key was kept: the keyring, or the local file when the operator chose it before.
        KeyStore::Place place = KeyStore::Place::Nowhere;
        KeyStore::kept(databaseFile, &place);
        KeyStore::changeKey(conn, fresh, place == KeyStore::Place::LocalFile);
    } else {
        rekeyDatabase(conn, fresh);
    }
    OpLog::event(conn, QStringLiteral("修改数据库密码"), QStringLiteral("数据库文件已用新密码重新加密"));
    printOut(QStringLiteral("数据库密码已修改！"));
    return 0;
}
