#pragma once

#include <QString>
#include <functional>

// A system-wide lock named after the program. The kernel drops it when the holding process ends,
// however it ends, so a crashed or killed copy never leaves it taken.
namespace InstanceGuard {
// True when this process holds the lock (already, or from now on); false when another process does.
bool acquire(const QString& name);
QString lockPath(const QString& name);
} // namespace InstanceGuard

// Ends the process at once with a status; tests replace it.
void exitProcess(int status);
void setExitProcess(std::function<void(int)> handler);
