#include "settings/mysys1.h"

void openOwnAccount(QWidget*) {}
