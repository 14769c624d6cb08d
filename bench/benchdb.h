#pragma once

#include <QString>

class QTemporaryDir;

// The program's schema as the build ships it.
QString programSchema();
// An empty database "quenmoor.DLL" made from that schema in dir, keyed with the template's password.
QString createEmptyDatabase(const QTemporaryDir& dir);
