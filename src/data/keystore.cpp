#include "data/keystore.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/rekey.h"
#include "data/settings.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeyStore {
namespace {
const QString Service = QStringLiteral("Brimvale");
const QString KeyField = QStringLiteral("key");
const QString PendingField = QStringLiteral("pending");
// The setting where older versions let an office put its password, in the clear.
const QString LegacySetting = QStringLiteral("database/password");

int keyringTimeout = 5000;
// Set once the keyring has failed to answer: it is not asked again in this run, so that every later
// look-up does not wait out the timeout as well.
bool keyringSilent = false;

QString entryName(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString fieldName(const QString& path, const QString& field)
{
    return field == KeyField ? entryName(path) : entryName(path) + QStringLiteral(" (") + field + u')';
}

// Starts the job and waits for its answer, at most the timeout; then read() takes what it brought. The job
// deletes itself, also when it answers after the timeout.
bool keyringAnswers(QKeychain::Job* job, QKeychain::Error* error, const std::function<void()>& read = {})
{
    if (keyringSilent) {
        delete job;
        return false;
    }
    QEventLoop loop;
    bool finished = false;
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        *error = job->error();
        if (read && *error == QKeychain::NoError)
            read();
        loop.quit();
    });
    QTimer::singleShot(keyringTimeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    QObject::disconnect(connection);
    // No answer in time, refused, locked or no keyring at all: all the same to us.
    if (!finished || (*error != QKeychain::NoError && *error != QKeychain::EntryNotFound)) {
        keyringSilent = true;
        return false;
    }
    return true;
}

QString keyringRead(const QString& name)
{
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(name);
    QString text;
    QKeychain::Error error = QKeychain::NoError;
    keyringAnswers(job, &error, [&text, job] { text = job->textData(); });
    return text;
}

bool keyringWrite(const QString& name, const QString& secret)
{
    auto* job = new QKeychain::WritePasswordJob(Service);
    job->setKey(name);
    job->setTextData(secret);
    QKeychain::Error error = QKeychain::NoError;
    return keyringAnswers(job, &error) && error == QKeychain::NoError;
}

void keyringDelete(const QString& name)
{
    auto* job = new QKeychain::DeletePasswordJob(Service);
    job->setKey(name);
    QKeychain::Error error = QKeychain::NoError;
    keyringAnswers(job, &error);
}

// The local file: one entry per database path, beside the program's settings, for the user alone.
QString localFile()
{
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/database-keys.json");
}

QJsonObject readLocal()
{
    QFile file(localFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeLocal(const QJsonObject& entries)
{
    const QString target = localFile();
    if (entries.isEmpty()) {
        QFile::remove(target);
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".part");
    // Created for the owner alone from the start: the key is never readable by others, not even briefly.
    const int fd =
        ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError(QStringLiteral("无法写入文件：%1").arg(partial));
    QFile file;
    const QByteArray bytes = QJsonDocument(entries).toJson();
    const bool written = ::fchmod(fd, 0600) == 0 &&
                         file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle) &&
                         file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(partial);
        throw FileError(QStringLiteral("无法写入文件：%1").arg(partial));
    }
    moveDurably(partial, target);
}

QString localRead(const QString& path, const QString& field)
{
    return readLocal().value(entryName(path)).toObject().value(field).toString(QString());
}

void localSet(const QString& path, const QString& field, const QString& secret)
{
    const QJsonObject before = readLocal();
    QJsonObject entries = before;
    QJsonObject entry = entries.value(entryName(path)).toObject();
    if (secret.isNull())
        entry.remove(field);
    else
        entry.insert(field, secret);
    if (entry.isEmpty())
        entries.remove(entryName(path));
    else
        entries.insert(entryName(path), entry);
    if (entries != before)
        writeLocal(entries);
}

QString legacyRead()
{
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    return settings.value(LegacySetting).toString();
}

void legacyForget()
{
    QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    if (settings.contains(LegacySetting))
        settings.remove(LegacySetting);
}

void dropPending(const QString& path)
{
    keyringDelete(fieldName(path, PendingField));
    localSet(path, PendingField, QString());
}
} // namespace

void setKeyringTimeout(int milliseconds)
{
    keyringTimeout = milliseconds;
    keyringSilent = false;
}

QString kept(const QString& path, Place* place)
{
    const struct {
        QString key;
        Place place;
    } sources[] = {{keyringRead(fieldName(path, KeyField)), Place::Keyring},
                   {localRead(path, KeyField), Place::LocalFile},
                   {legacyRead(), Place::LocalFile}};
    for (const auto& s : sources) {
        if (!s.key.isEmpty()) {
            if (place)
                *place = s.place;
            return s.key;
        }
    }
    if (place)
        *place = Place::Nowhere;
    return QString();
}

QString findKey(const QString& path)
{
    Place place = Place::Nowhere;
    const QString current = kept(path, &place);
    const QString pendingInKeyring = keyringRead(fieldName(path, PendingField));
    const QString pendingLocal = localRead(path, PendingField);
    const bool anyPending = !pendingInKeyring.isEmpty() || !pendingLocal.isEmpty();
    const struct {
        QString key;
        Place place;
    } candidates[] = {{current, place},
                      {pendingInKeyring, Place::Keyring},
                      {pendingLocal, Place::LocalFile},
                      {defaultDatabasePassword(), Place::Nowhere}};
    for (const auto& c : candidates) {
        if (c.key.isEmpty() || !keyOpens(path, c.key))
            continue;
        // A change that did not finish: the store is made to hold the key the file has. A key of the old
        // setting moves out of the clear.
        if ((c.key != current && c.place != Place::Nowhere) || (c.key == current && c.key == legacyRead()))
            store(path, c.key, c.place == Place::LocalFile);
        if (anyPending)
            dropPending(path);
        return c.key;
    }
    return QString();
}

Place store(const QString& path, const QString& key, bool rememberLocally)
{
    const bool inKeyring = keyringWrite(fieldName(path, KeyField), key);
    legacyForget();
    localSet(path, KeyField, !inKeyring && rememberLocally ? key : QString());
    if (inKeyring)
        return Place::Keyring;
    return rememberLocally ? Place::LocalFile : Place::Nowhere;
}

QString newKeyRefusal(const QString& key, const QString& again)
{
    if (key.toUcs4().size() < 8)
        return QStringLiteral("新密码至少要 8 个字符！");
    if (key != again)
        return QStringLiteral("两次输入的新密码不一致！");
    return QString();
}

void changeKey(Connection& conn, const QString& newKey, bool rememberLocally)
{
    const QString path = conn.path();
    Place place = Place::Nowhere;
    kept(path, &place);
    // The new key is kept as pending before the file changes, in the keyring or beside the old key.
    if (!keyringWrite(fieldName(path, PendingField), newKey) &&
        (rememberLocally || place == Place::LocalFile))
        localSet(path, PendingField, newKey);
    try {
        rekeyDatabase(conn, newKey);
    } catch (...) {
        dropPending(path);
        throw;
    }
    store(path, newKey, rememberLocally);
    dropPending(path);
}
} // namespace KeyStore
