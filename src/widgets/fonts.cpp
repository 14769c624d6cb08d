#include "widgets/fonts.h"

QString fontFamily(const QString& name)
{
    if (name == QStringLiteral("宋体"))
        return QStringLiteral("Noto Serif CJK SC");
    if (name == QStringLiteral("黑体"))
        return QStringLiteral("Noto Sans CJK SC");
    return name;
}

QFont cjkFont(const QString& name, qreal pointSize)
{
    QFont font(fontFamily(name));
    font.setPointSizeF(pointSize);
    // Shaped Latin runs in the CJK fonts pick glyphs that Qt's PDF output maps to no character, so their
    // text cannot be found or copied; CJK and Latin text need no shaping.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QFont cjkFontOfPixels(const QString& name, int pixels)
{
    return cjkFont(name, pixels * 72.0 / 96.0);
}
