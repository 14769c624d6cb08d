#include "assets/categorypages.h"

#include "shell/frmmain.h"

Tcategorypages::Tcategorypages(Tfrmmain* main) : QObject(main) {}
