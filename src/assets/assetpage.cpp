#include "assets/assetpage.h"

#include "shell/frmmain.h"

Tassetpage::Tassetpage(Tfrmmain* main) : QObject(main) {}
