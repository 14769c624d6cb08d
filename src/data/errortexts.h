#pragma once

#include <QString>

// The message with a Chinese explanation put before each text of the database engine, the system or the
// data layer that it carries; the original text stays after it, for support. Other messages come back as
// they are.
QString explained(const QString& message);
