#pragma once

#include <QString>

class QApplication;
class Tdm;

// Opens the database with the kept key, the default one or, when none opens it, a key asked up to three
// times and kept as the operator chooses. False when the operator quits or the three keys are wrong.
bool openProgramDatabase(Tdm& data, const QString& path);

// The start-up order: data module, main window (single-instance guard), long-lived screens, login,
// then the main loop. Returns the process exit status.
int runProgram(QApplication& app);
