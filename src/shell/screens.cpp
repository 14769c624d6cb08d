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
#include "widgets/registry.h"

#include <QVector>
#include <QWidget>
#include <iterator>

namespace {
template <class Screen> QObject* make(QWidget* owner)
{
    return new Screen(owner);
}

// The dialogs that live for the whole run, in their fixed order of creation; destroyed in reverse.
// A new long-lived screen is one row here.
QObject* (*const LongLived[])(QWidget* owner) = {
    make<TFrmseradd>, make<Tfrmseredit>, make<TFrmbuynew>, make<Tfrmgetuse>, make<Tfrmxiu>,
    make<Tfrmbf>,     make<Tfrmborrow>,  make<Tfrmbracg>,  make<Tfrmbra>,    make<Tfrmempmemo>,
    make<Tfrmempprn>, make<Tfrmbranch>,  make<Tfrmprn>,    make<Tfrmborall>,
};

QVector<QObject*>& created()
{
    static QVector<QObject*> screens;
    return screens;
}
} // namespace

void createLongLivedScreens(QWidget* owner)
{
    for (auto create : LongLived) {
        QObject* screen = create(owner);
        created().append(screen);
        Registry::add(screen);
    }
}

void destroyLongLivedScreens()
{
    while (!created().isEmpty())
        delete created().takeLast();
}
