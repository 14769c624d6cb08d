#include "shell/screens.h"

void createLongLivedScreens(Tfrmmain*) {}

void destroyLongLivedScreens() {}
