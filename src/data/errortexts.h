#pragma once

#include <QString>

// The message with a Chinese explanation put before each text of the database engine, the system or the
// data layer that it carries; the original text stays after it, for support. Other messages come back as
// they are.
QString explained(const QString& message);

// A database server's error: the Chinese text for its SQLSTATE (the code's own, else its class's) put before
// the server's message, or the message as it is. "certificate" stands for a server certificate refused.
QString explainedServerError(const QString& sqlstate, const QString& message);
