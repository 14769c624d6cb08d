#include "settings/umysys1.h"

void openAccountAdmin(QWidget*) {}
