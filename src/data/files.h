#pragma once

#include <QByteArray>
#include <QString>

// Reads a regular file whole, at most limit + 1 bytes (one more than allowed tells a file over the limit).
// Never blocks: a named pipe, a device, a socket or a folder is refused before any read. Returns why the
// file cannot be read, empty when bytes holds its content.
QString readRegularFile(const QString& path, qint64 limit, QByteArray* bytes);

// The kind of a file that is not a regular file, in words ("目录", "命名管道", ...); empty for a regular file.
QString specialFileKind(unsigned mode);

// Why an operating system error happened, in words for the operator.
QString systemErrorText(int code);
