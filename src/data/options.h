#pragma once

#include <QString>

class Connection;

// Settings kept in the database file (table options), so that every operator of the file sees the same;
// a machine's own settings live in its settings file instead.
QString storedOption(Connection& conn, const QString& name, const QString& fallback = QString());
void storeOption(Connection& conn, const QString& name, const QString& value);
