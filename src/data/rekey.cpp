#include "data/rekey.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/pagecipher.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// A file descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void close() { reset(-1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// All size bytes at offset, through pread or pwrite, which may do part of it at a time.
template <typename Transfer, typename Bytes>
bool transferAt(Transfer transfer, int fd, Bytes* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool readAt(int fd, uchar* data, qint64 size, qint64 offset)
{
    return transferAt(::pread, fd, data, size, offset);
}

bool writeAt(int fd, const uchar* data, qint64 size, qint64 offset)
{
    return transferAt(::pwrite, fd, data, size, offset);
}

// How long a re-encryption waits for a command that has the file open only to read it.
constexpr int ReaderWaitMs = 2000;

// Pages handed to a thread at a time: large reads and writes, and enough pieces to keep every thread busy.
constexpr int ChunkPages = 512;

// Writes every page of the file at source to the open file out: each decrypted under oldKey and encrypted
// under newKey with a new salt and new random IVs, in chunks that several threads work on at once. A page
// never written (all zero bytes, as the page the engine keeps for its locks) stays so. Throws DbError when
// a page does not authenticate under oldKey, FileError when reading or writing fails. The calling thread
// runs alongside first, while the others already work.
void transcodePages(const QString& source, const QString& oldKey, int out, const QString& newKey,
                    const std::function<void()>& alongside)
{
    using namespace pagefile;
    const Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.fd() < 0 || ::fstat(in.fd(), &info) != 0)
        throw FileError(QStringLiteral("无法读取文件：%1（%2）")
                            .arg(QDir::toNativeSeparators(source), systemErrorText(errno)));
    uchar first[PageSize];
    if (info.st_size % PageSize != 0 || !readAt(in.fd(), first, PageSize, 0))
        throw DbError(QStringLiteral("数据库文件的长度不对：%1").arg(QDir::toNativeSeparators(source)));
    QByteArray salt(SaltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<uchar*>(salt.data()), SaltSize) != 1)
        throw DbError(QStringLiteral("无法取得随机数"));
    // The two slow derivations side by side.
    std::future<PageKeys> deriving = std::async(std::launch::async, [&] { return PageKeys(newKey, salt); });
    const PageKeys oldKeys(oldKey, QByteArray(reinterpret_cast<const char*>(first), SaltSize));
    const PageKeys newKeys = deriving.get();

    const qint64 pages = info.st_size / PageSize;
    // Writes inside the file's length go on side by side; writes that lengthen it take turns.
    if (::ftruncate(out, info.st_size) != 0)
        throw FileError(QStringLiteral("无法写入文件（%1）").arg(systemErrorText(errno)));
    std::atomic<qint64> nextChunk{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (!failure)
            failure = error;
        failed = true;
    };
    const auto work = [&] {
        try {
            PageCipher from(oldKeys);
            PageCipher to(newKeys);
            std::vector<uchar> buffer(size_t(ChunkPages) * PageSize);
            std::vector<uchar> random(size_t(ChunkPages) * ReserveSize);
            uchar plain[PageSize];
            for (;;) {
                const qint64 firstPage = nextChunk.fetch_add(ChunkPages);
                if (firstPage >= pages || failed)
                    return;
                const qint64 count = qMin<qint64>(ChunkPages, pages - firstPage);
                const qint64 offset = firstPage * PageSize;
                if (!readAt(in.fd(), buffer.data(), count * PageSize, offset))
                    throw FileError(QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(source)));
                if (RAND_bytes(random.data(), int(count * ReserveSize)) != 1)
                    throw DbError(QStringLiteral("无法取得随机数"));
                for (qint64 i = 0; i < count; ++i) {
                    uchar* page = buffer.data() + i * PageSize;
                    const auto pgno = quint32(firstPage + i + 1);
                    if (blankPage(page))
                        continue;
                    if (!from.decrypt(pgno, page, plain))
                        throw DbError(QStringLiteral("数据库文件第 %1 页无法用原密码解开：%2")
                                          .arg(pgno)
                                          .arg(QDir::toNativeSeparators(source)));
                    to.encrypt(pgno, plain, page, random.data() + i * ReserveSize);
                }
                OPENSSL_cleanse(plain, sizeof plain);
                if (!writeAt(out, buffer.data(), count * PageSize, offset))
                    throw FileError(QStringLiteral("无法写入文件（%1）").arg(systemErrorText(errno)));
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };
    const qint64 chunks = (pages + ChunkPages - 1) / ChunkPages;
    const int threads = int(qBound<qint64>(1, std::thread::hardware_concurrency(), qMin<qint64>(chunks, 8)));
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads do the same work
        }
    }
    try {
        alongside();
    } catch (...) {
        fail(std::current_exception());
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// A new file at path with mode, locked while it is written so that a start of the program in the meantime
// does not take it for a leftover.
int createPartial(const QString& path, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 || ::fchmod(fd, mode) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileError(QStringLiteral("无法写入文件：%1（%2）")
                            .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Closing the last descriptor of the replaced file frees its blocks, a while for a large file: a thread of
// its own does that, so that the connection is back at work on the new file without waiting for it.
void closeInBackground(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

} // namespace

namespace {
enum class KeyFit { Opens, Refused, NotOurs };

KeyFit tryKey(const QString& path, const QString& key)
{
    try {
        Connection conn;
        conn.open(path, key);
        return KeyFit::Opens;
    } catch (const WrongKeyError&) {
        return KeyFit::Refused;
    } catch (const DbError&) {
        return KeyFit::NotOurs;
    } catch (const FileError&) {
        return KeyFit::NotOurs; // not a regular file: opening it names the reason
    }
}
} // namespace

bool keyOpens(const QString& path, const QString& key)
{
    return tryKey(path, key) == KeyFit::Opens;
}

bool keyRefused(const QString& path, const QString& key)
{
    return tryKey(path, key) == KeyFit::Refused;
}

void rekeyDatabase(Connection& conn, const QString& newKey)
{
    if (!conn.isOpen())
        throw DbError(QStringLiteral("数据库没有打开，无法修改密码"));
    const QString path = conn.path();
    // Another program writing on the file would lose its work to the copy that replaces it.
    const AloneHold alone(conn, ReaderWaitMs);
    if (!alone.alone())
        throw InUseError(
            QStringLiteral("另一个程序正在使用数据库文件 '%1'，现在不能修改它的密码。").arg(path));
    const QString partial = WorkCopy::rekeyed(path);
    QFile::remove(partial);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw FileError(QStringLiteral("无法读取文件：%1（%2）")
                            .arg(QDir::toNativeSeparators(path), systemErrorText(errno)));
    // For the owner alone while it is written; the file's own mode once it is complete.
    Descriptor out(createPartial(partial, S_IRUSR | S_IWUSR));
    // The file being replaced, held open past the rename (see closeInBackground).
    Descriptor replaced(-1);
    try {
        QMap<QString, qint64> figures;
        {
            // The rows are counted in the same snapshot the pages are read from.
            const ReadSnapshot snapshot(conn);
            transcodePages(path, conn.key(), out.fd(), newKey, [&] { figures = contentFigures(conn); });
        }
        // The bytes go to the disk while the engine checks them; both are done before the rename.
        std::future<int> synced =
            std::async(std::launch::async, [fd = out.fd()] { return ::fsync(fd) == 0 ? 0 : errno; });
        checkDatabaseCopy(partial, newKey, figures);
        if (const int error = synced.get())
            throw FileError(QStringLiteral("无法写入文件：%1（%2）")
                                .arg(QDir::toNativeSeparators(partial), systemErrorText(error)));
        ::fchmod(out.fd(), info.st_mode & 07777);
        out.close();
        replaced.reset(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        moveDurably(partial, path);
    } catch (...) {
        out.close();
        QFile::remove(partial);
        throw;
    }
    closeInBackground(replaced.release());
    try {
        conn.open(path, newKey);
    } catch (const AppError& e) {
        throw ReopenError(e.message());
    }
}

void checkRekeyedCopy(Connection& conn, const QString& copy, const QString& key)
{
    checkDatabaseCopy(copy, key, contentFigures(conn));
}

void rekeyDatabaseFile(const QString& path, const QString& oldKey, const QString& newKey)
{
    Connection conn;
    conn.open(path, oldKey);
    rekeyDatabase(conn, newKey);
}
