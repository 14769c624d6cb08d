/*
 * Hands the process arguments to runMain() and returns its result as the exit code.
 */
#include "shell/commandline.h"

int main(int argc, char** argv)
{
    return runMain(argc, argv);
}
