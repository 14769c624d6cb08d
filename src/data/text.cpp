/*
 * Trims and folds text one UTF-16 unit at a time, independent of locale.
 */
#include "data/text.h"

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    // Stopping at begin makes a text of blanks only come out empty.
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

void nocaseKeyInto(const QString& text, QString& key)
{
    // Resizing to the exact length leaves no tail of a longer earlier key.
    key.resize(text.size());
    QChar* out = key.data();
    for (const QChar c : text)
        *out++ = c >= u'A' && c <= u'Z' ? QChar(c.unicode() + ('a' - 'A')) : c;
}

QString nocaseKey(const QString& text)
{
    QString key;
    nocaseKeyInto(text, key);
    return key;
}
