#pragma once

#include <QString>

// Removes characters of code 0 to 32 at both ends, nothing else (an ideographic space stays).
QString trimmed(const QString& text);
