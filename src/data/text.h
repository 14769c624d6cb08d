#pragma once

#include <QString>

// Removes characters of code 0 to 32 at both ends, nothing else (an ideographic space stays).
QString trimmed(const QString& text);

// The form in which the database's NOCASE columns compare a text: ASCII letters folded to lower case,
// every other character as it is. For keys of in-memory lookups that must match as those columns do.
QString nocaseKey(const QString& text);
// The same written into key, whose storage is reused: no allocation per call in a loop.
void nocaseKeyInto(const QString& text, QString& key);
