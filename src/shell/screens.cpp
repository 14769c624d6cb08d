#include "shell/screens.h"

#include "movements/buynew.h"
#include "personnel/bra.h"
#include "personnel/branch.h"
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
    // 9 frmborrow
    frmbracg = new Tfrmbracg(owner);
    frmbra = new Tfrmbra(owner);
    frmempmemo = new Tfrmempmemo(owner);
    frmempprn = new Tfrmempprn(owner);
    frmbranch = new Tfrmbranch(owner);
    // 15 frmprn, 16 frmborall
}

// The reverse of creation, before the main window and the data module go.
void destroyLongLivedScreens()
{
    delete frmbranch;
    frmbranch = nullptr;
    delete frmempprn;
    frmempprn = nullptr;
    delete frmempmemo;
    frmempmemo = nullptr;
    delete frmbra;
    frmbra = nullptr;
    delete frmbracg;
    frmbracg = nullptr;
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
