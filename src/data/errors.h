#pragma once

#include "data/errortexts.h"

#include <QString>
#include <stdexcept>

// Errors that handlers do not catch themselves; the general error box shows message().
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A failing statement or database operation, carrying the engine's message (explained in Chinese).
class DbError : public AppError {
public:
    explicit DbError(const QString& message) : AppError(explained(message)) {}
};

// A database file that the key does not open (or whose bytes are not a database at all).
class WrongKeyError : public DbError {
    using DbError::DbError;
};

// A database file written by a newer program; it is left untouched.
class NewerFileError : public DbError {
    using DbError::DbError;
};

// A database file that another program has open, refused for work that would put another file in its
// place; nothing was changed.
class InUseError : public DbError {
    using DbError::DbError;
};

// A command line that the program does not understand (exit status 2).
class UsageError : public AppError {
    using AppError::AppError;
};

// A text that does not convert to a number, money or a date.
class ConvertError : public AppError {
    using AppError::AppError;
};

// A file that cannot be created, read or written; the system's reason is explained in Chinese.
class FileError : public AppError {
public:
    explicit FileError(const QString& message) : AppError(explained(message)) {}
};
