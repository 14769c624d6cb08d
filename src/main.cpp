#include "settings/sysinit.h"
#include "shell/startup.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // A scheduled backup runs without any window, beside a running copy if there is one.
    if (argc >= 2 && std::strcmp(argv[1], "--backup") == 0) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Brimvale"));
        if (argc != 3) {
            std::fprintf(stderr, "usage: brimvale --backup FILE\n");
            return 2;
        }
        return backupCommand(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setQuitOnLastWindowClosed(false);
    return runProgram(app);
}
