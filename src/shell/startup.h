#pragma once

class QApplication;

// The start-up order: data module, main window (single-instance guard), long-lived screens, login,
// then the main loop. Returns the process exit status.
int runProgram(QApplication& app);
