#pragma once

#include <QString>

// The database password: the program's one setting. Its default is the key of the shipped template.
QString databasePassword();
QString defaultDatabasePassword();

// The database file and its empty template live beside the executable.
QString databasePath();
QString templatePath();
