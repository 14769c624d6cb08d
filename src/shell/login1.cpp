#include "shell/login1.h"

bool runLogin(Tfrmmain*)
{
    return true;
}
