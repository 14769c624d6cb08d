#include "data/keystore.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/rekey.h"
#include "data/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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

// The system's keyring, asked on a thread of its own. The caller waits for an answer at most the timeout,
// without running an event loop of its own (which would let the screens' events in). One that has not
// answered is not asked again in this run, so that every later look-up does not wait out the timeout too.
class Keyring {
public:
    struct Answer {
        QKeychain::Error error = QKeychain::OtherError;
        QString text; // a read job's secret
    };

    static Keyring& instance()
    {
        static Keyring keyring;
        return keyring;
    }

    void setTimeout(int milliseconds)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_timeout = milliseconds;
        m_silent = false;
    }
    bool silent() const
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_silent;
    }
    bool answered() const
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_answered && !m_silent;
    }

    // Runs the job that make creates (on the keyring's thread, where it deletes itself) and returns its
    // answer; none when the keyring is silent: it did not answer in time, refused, is locked or absent.
    std::optional<Answer> ask(const std::function<QKeychain::Job*()>& make)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_silent)
            return std::nullopt;
        start();
        const int timeout = m_timeout;
        hold.unlock();
        auto promise = std::make_shared<std::promise<Answer>>();
        std::future<Answer> answer = promise->get_future();
        QMetaObject::invokeMethod(
            m_context,
            [make, promise] {
                QKeychain::Job* job = make();
                job->setAutoDelete(true);
                QObject::connect(job, &QKeychain::Job::finished, job, [job, promise] {
                    const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job);
                    promise->set_value(Answer{job->error(), read ? read->textData() : QString()});
                });
                job->start();
            },
            Qt::QueuedConnection);
        const bool inTime = answer.wait_for(std::chrono::milliseconds(timeout)) == std::future_status::ready;
        const Answer a = inTime ? answer.get() : Answer{};
        if (inTime && (a.error == QKeychain::NoError || a.error == QKeychain::EntryNotFound)) {
            hold.lock();
            m_answered = true;
            return a;
        }
        hold.lock();
        m_silent = true;
        return std::nullopt;
    }

private:
    Keyring() = default;
    ~Keyring() { stop(); }

    void start()
    {
        if (m_context)
            return;
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        // Ended with the application, while the bus connections it made can still be closed.
        qAddPostRoutine([] { Keyring::instance().stop(); });
    }
    void stop()
    {
        if (!m_context)
            return;
        // Deleted on its own thread, and waited for, before that thread ends.
        QMetaObject::invokeMethod(
            m_context, [context = m_context] { delete context; }, Qt::BlockingQueuedConnection);
        m_context = nullptr;
        m_thread.quit();
        m_thread.wait(2000);
    }

    mutable std::mutex m_lock;
    QThread m_thread;
    QObject* m_context = nullptr;
    int m_timeout = 5000;
    bool m_silent = false;
    bool m_answered = false;
};

const QString ServerScheme = QStringLiteral("postgresql://");

// A file's entry is its absolute path, a server's its URI.
QString entryName(const QString& path)
{
    return path.startsWith(ServerScheme) ? path : QFileInfo(path).absoluteFilePath();
}

// The account's address alone: a changed SSL choice keeps the password.
QString serverEntry(const ServerAddress& address)
{
    ServerAddress account = address;
    account.sslMode = ServerAddress().sslMode;
    account.sslRootCert.clear();
    return serverUri(account);
}

QString fieldName(const QString& path, const QString& field)
{
    return field == KeyField ? entryName(path) : entryName(path) + QStringLiteral(" (") + field + u')';
}

QString keyringRead(const QString& name)
{
    const auto answer = Keyring::instance().ask([name] {
        auto* job = new QKeychain::ReadPasswordJob(Service);
        job->setKey(name);
        return job;
    });
    return answer && answer->error == QKeychain::NoError ? answer->text : QString();
}

bool keyringWrite(const QString& name, const QString& secret)
{
    const auto answer = Keyring::instance().ask([name, secret] {
        auto* job = new QKeychain::WritePasswordJob(Service);
        job->setKey(name);
        job->setTextData(secret);
        return job;
    });
    return answer && answer->error == QKeychain::NoError;
}

void keyringDelete(const QString& name)
{
    Keyring::instance().ask([name] {
        auto* job = new QKeychain::DeletePasswordJob(Service);
        job->setKey(name);
        return job;
    });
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
    Keyring::instance().setTimeout(milliseconds);
}

bool keyringSilent()
{
    return Keyring::instance().silent();
}

bool keyringAnswered()
{
    return Keyring::instance().answered();
}

namespace {
// What is kept under the entry; the old setting only counts for a database file.
QString keptUnder(const QString& path, bool withLegacy, Place* place)
{
    const struct {
        QString key;
        Place place;
    } sources[] = {{keyringRead(fieldName(path, KeyField)), Place::Keyring},
                   {localRead(path, KeyField), Place::LocalFile},
                   {withLegacy ? legacyRead() : QString(), Place::LocalFile}};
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

Place storeUnder(const QString& path, const QString& key, bool rememberLocally)
{
    const bool inKeyring = keyringWrite(fieldName(path, KeyField), key);
    localSet(path, KeyField, !inKeyring && rememberLocally ? key : QString());
    if (inKeyring)
        return Place::Keyring;
    return rememberLocally ? Place::LocalFile : Place::Nowhere;
}
} // namespace

QString kept(const QString& path, Place* place)
{
    return keptUnder(path, true, place);
}

QString serverPassword(const ServerAddress& address, Place* place)
{
    return keptUnder(serverEntry(address), false, place);
}

Place storeServerPassword(const ServerAddress& address, const QString& password, bool rememberLocally)
{
    return storeUnder(serverEntry(address), password, rememberLocally);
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
    legacyForget();
    return storeUnder(path, key, rememberLocally);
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
    } catch (const ReopenError&) {
        // The file is under the new key: the pending key is what opens it next time.
        throw;
    } catch (...) {
        dropPending(path);
        throw;
    }
    store(path, newKey, rememberLocally);
    dropPending(path);
}
} // namespace KeyStore
