#pragma once

#include <QString>

// What the build put into the program (generated from buildinfo.cpp.in).

// The program's version, as the project declares it.
QString programVersion();
// The text of schema.sql: the latest layout, from which the template and new files are made.
QString programSchemaSql();
