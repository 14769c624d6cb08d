#include "shell/screens.h"

#include "movements/borallunit.h"
#include "movements/borrowunit.h"
#include "movements/buynew.h"
#include "movements/prnunit.h"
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
    frmgetuse = new Tfrmgetuse(owner);
    frmxiu = new Tfrmxiu(owner);
    frmbf = new Tfrmbf(owner);
    frmborrow = new Tfrmborrow(owner);
    frmbracg = new Tfrmbracg(owner);
    frmbra = new Tfrmbra(owner);
    frmempmemo = new Tfrmempmemo(owner);
    frmempprn = new Tfrmempprn(owner);
    frmbranch = new Tfrmbranch(owner);
    frmprn = new Tfrmprn(owner);
    frmborall = new Tfrmborall(owner);
}

// The reverse of creation, before the main window and the data module go.
void destroyLongLivedScreens()
{
    delete frmborall;
    frmborall = nullptr;
    delete frmprn;
    frmprn = nullptr;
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
    delete frmborrow;
    frmborrow = nullptr;
    delete frmbf;
    frmbf = nullptr;
    delete frmxiu;
    frmxiu = nullptr;
    delete frmgetuse;
    frmgetuse = nullptr;
    delete Frmbuynew;
    Frmbuynew = nullptr;
    delete frmseredit;
    frmseredit = nullptr;
    delete Frmseradd;
    Frmseradd = nullptr;
}
