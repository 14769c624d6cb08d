#pragma once

#include <QString>

// A system-wide guard against a second running copy: a socket in Linux's abstract namespace. It has no
// file behind it, so there is nothing to plant or to share out, every account sees the same name, and
// the kernel frees it when the holding process ends, however it ends.
namespace InstanceGuard {
enum class Result { Acquired, Taken, Failed };

// The guard's name: the environment variable BRIMVALE_INSTANCE, "Brimvale" when unset or empty.
QString guardName();
// Acquired when this process holds the guard (already, or from now on); Taken when another process
// does; Failed when the guard cannot be set up, with the reason in error.
Result acquire(const QString& name, QString* error = nullptr);
} // namespace InstanceGuard
