#pragma once

// The program's entry: the administrator's commands (without a window) or the main window. Parses the
// command line, builds the application the command needs, runs it and returns the exit status:
// 0 done, 1 refused or failed, 2 usage error.
int runMain(int argc, char** argv);
