#pragma once

#include <QByteArray>
#include <QStringList>

// One CSV record in UTF-8, ended by CRLF: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled.
QByteArray csvLine(const QStringList& fields);
