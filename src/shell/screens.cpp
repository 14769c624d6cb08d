#include "shell/screens.h"

#include "movements/buynew.h"
#include "personnel/empmemo.h"
#include "personnel/empprn.h"
#include "settings/seradd.h"
#include "shell/frmmain.h"

// In the fixed start-up order; each screen is added at its place when it is built.
void createLongLivedScreens(Tfrmmain* owner)
{
    Frmseradd = new TFrmseradd(owner);
    frmseredit = new Tfrmseredit(owner);
    Frmbuynew = new TFrmbuynew(owner);
    // 6 frmgetuse
    frmxiu = new Tfrmxiu(owner);
    frmbf = new Tfrmbf(owner);
    // 9 frmborrow, 10 frmbracg, 11 frmbra
    frmempmemo = new Tfrmempmemo(owner);
    frmempprn = new Tfrmempprn(owner);
    // 14 frmbranch, 15 frmprn, 16 frmborall
}

// The reverse of creation, before the main window and the data module go.
void destroyLongLivedScreens()
{
    delete frmempprn;
    frmempprn = nullptr;
    delete frmempmemo;
    frmempmemo = nullptr;
    delete frmbf;
    frmbf = nullptr;
    delete frmxiu;
    frmxiu = nullptr;
    delete Frmbuynew;
    Frmbuynew = nullptr;
    delete frmseredit;
    frmseredit = nullptr;
    delete Frmseradd;
    Frmseradd = nullptr;
}
