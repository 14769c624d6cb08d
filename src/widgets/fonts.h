#pragma once

#include <QFont>
#include <QString>

// The Windows font names of the documents ("宋体", "黑体") mapped to the CJK fonts installed here.
QString fontFamily(const QString& name);

// A font of a documented name at a point size.
QFont cjkFont(const QString& name, qreal pointSize);
// A font whose characters are the given number of pixels high on a 96 dpi screen, so that it keeps its
// size on paper.
QFont cjkFontOfPixels(const QString& name, int pixels);
