#pragma once

#include <QString>

// What the build put into the program (generated from buildinfo.cpp.in).

// The program's version, as the project declares it.
QString programVersion();
// The text of schema.sql: the latest layout, from which the template and new files are made.
QString programSchemaSql();
// The text of schema_server.sql: the same layout for a PostgreSQL server.
QString programServerSchemaSql();
// The layout version this program writes: the PRAGMA user_version of schema.sql, which the last upgrade
// step (schemaversion.cpp) brings an older file to.
int latestSchemaVersion();
