/*
 * Reads this process's memory figures from Linux's /proc and resets the peak by writing 5 to
 * clear_refs, which sets VmHWM back to the current resident size.
 */
#include "memory.h"

#include <QFile>

// The colon must follow the key directly, so "VmR" does not match the VmRSS line.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Read it whole: proc files report size 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key) && line.size() > qsizetype(qstrlen(key)) && line[qstrlen(key)] == ':')
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
