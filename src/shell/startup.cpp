#include "shell/startup.h"

#include "data/dm.h"
#include "data/settings.h"
#include "data/signedin.h"
#include "shell/frmmain.h"
#include "shell/login1.h"
#include "shell/screens.h"
#include "widgets/chinese.h"
#include "widgets/guard.h"

#include <QApplication>

int runProgram(QApplication& app)
{
    useChineseInterface();
    auto* data = new Tdm;
    runGuarded([data] {
        prepareDatabaseFile();
        data->open(databasePath(), databasePassword());
    });
    auto* main = new Tfrmmain;
    createLongLivedScreens(main);
    // Only a successful login opens the main window; an error on the way keeps it closed.
    bool goOn = false;
    runGuarded([&goOn, main] { goOn = runLogin(main); });
    int status = 0;
    if (goOn) {
        main->showMaximized();
        status = app.exec();
    }
    destroyLongLivedScreens();
    delete main;
    delete data;
    SignedIn::clear();
    return status;
}
