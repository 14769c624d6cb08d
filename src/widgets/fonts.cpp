#include "widgets/fonts.h"

// Fonts whose character maps give the Kangxi radicals glyphs of their own: where a radical and an
// ideograph share one glyph (as in Noto CJK, 文 and ⽂), a PDF's text layer can name only one of them
// and copying or searching the printed text finds the radical.
QString fontFamily(const QString& name)
{
    if (name == QStringLiteral("宋体"))
        return QStringLiteral("AR PL UMing CN"); // Ming (Song) style
    if (name == QStringLiteral("黑体"))
        return QStringLiteral("WenQuanYi Zen Hei"); // Hei style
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
