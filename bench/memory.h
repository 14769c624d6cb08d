#pragma once

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKb(const char* key);
// Lets VmHWM measure the peak from now on.
void resetPeak();
