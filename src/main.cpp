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
        // An empty name is a mistake in the command, not a file that cannot be written.
        if (argc != 3 || argv[2][0] == '\0') {
            std::fprintf(stderr, "用法：brimvale --backup 文件\n");
            return 2;
        }
        return backupCommand(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setQuitOnLastWindowClosed(false);
    return runProgram(app);
}
