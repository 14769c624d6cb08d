#pragma once

#include <QString>
#include <optional>

class QApplication;
class Tdm;

// Opens the database with the kept key, the default one or, when none opens it, a key asked up to three
// times and kept as the operator chooses. False when the operator quits or the three keys are wrong.
bool openProgramDatabase(Tdm& data, const QString& path);

// The single-instance guard, taken before the database is opened or any window exists; holding it, the
// partial files that a killed run left beside the database are removed. A refused start shows its message
// and gives the exit status: 0 beside a running copy, 1 when no guard can be set up.
std::optional<int> refusedStart();

// The start-up order: single-instance guard, data module, main window, long-lived screens, login, then
// the main loop. Returns the process exit status.
int runProgram(QApplication& app);
