#pragma once

#include <QtGlobal>

// A field of /proc/<pid>/status in KiB ("VmRSS" resident now, "VmHWM" the peak since the start or the last
// resetPeakMemory()); pid 0 is this process. -1 where it cannot be read.
qint64 memoryKiB(const char *field, qint64 pid = 0);

// Starts this process's peak (VmHWM) again from what is resident now.
void resetPeakMemory();
