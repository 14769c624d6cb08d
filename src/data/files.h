#pragma once

#include "data/errors.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Reads a regular file whole, at most limit + 1 bytes (one more than allowed tells a file over the limit).
// Never blocks: a named pipe, a device, a socket or a folder is refused before any read. Returns why the
// file cannot be read, empty when bytes holds its content.
QString readRegularFile(const QString& path, qint64 limit, QByteArray* bytes);

// Opens a regular file for reading without blocking (a pipe or device is refused before it can block);
// returns the descriptor, or -1 with the reason in problem.
int openRegularFile(const QString& path, QString* problem);

// The same for the readers of the program: throws FileError "无法读取<what>：PATH（reason）", also when the
// file holds more than limit bytes; with LimitPlusOne those give the first limit + 1 bytes instead.
enum class OverLimit { Refuse, LimitPlusOne };
QByteArray readUserFile(const QString& path, qint64 limit, const QString& what,
                        OverLimit over = OverLimit::Refuse);

// For readers that open the file by name themselves (a database, a workbook library): throws the same
// FileError unless path is a regular file that can be opened for reading. Opens without blocking.
void requireRegularFile(const QString& path, const QString& what);

// The limits the readers take: an import or a scan file, and the first line of a password file.
constexpr qint64 ImportFileLimit = 200LL * 1024 * 1024;
constexpr qint64 PasswordFileLimit = 4096;

// The kind of a file that is not a regular file, in words ("目录", "命名管道", ...); empty for a regular
// file.
QString specialFileKind(unsigned mode);

// Why an operating system error happened, in words for the operator.
QString systemErrorText(int code);

// A file the operator named, written whole or not at all: the bytes go to a partial file beside the target
// (TARGET.part, in the same folder, so the rename is atomic), which commit() forces to the disk and renames
// over the target. Without commit() the partial file is removed and the target stays as it was. The target
// must be a new name or a regular file that may be written: a device, a pipe, a socket, a folder, a link or a
// read-only file is refused (FileError) and left alone. The file gets mode; without one a replaced file keeps
// its mode and a new one gets the umask's default. Writes through the QIODevice interface record a failure
// that commit() then throws; writeAll() throws at once. Messages name the target, never the partial file.
class OutputFile : public QIODevice {
public:
    OutputFile(const QString& target, const QString& what, unsigned mode = 0);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    QString target() const { return m_target; }
    // For writers that open a file by name (they write the partial file in place).
    QString partialPath() const { return m_path; }
    int handle() const { return m_fd; }

    void writeAll(const char* data, qint64 size);
    void writeAll(const QByteArray& bytes) { writeAll(bytes.constData(), bytes.size()); }
    void commit();

    // "无法写入<what>：TARGET（reason）".
    FileError failure(const QString& reason) const;
    // failure() with the reason of the last failed write, or of errno.
    FileError failure() const;

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QString m_target;
    QString m_what;
    QString m_path;
    int m_fd = -1;
    int m_error = 0; // errno of the first failed write
};

// Removes a partial file unless another process is still writing it (the writer holds a lock on it).
// Returns false when it is in use.
bool removeUnlessInUse(const QString& path);

// Writes bytes to target through an OutputFile.
void writeUserFile(const QString& target, const QString& what, const QByteArray& bytes);

// Writes to standard output, reporting a failed write (a full disk, a closed pipe) as FileError.
void writeStandardOutput(const QByteArray& bytes);
