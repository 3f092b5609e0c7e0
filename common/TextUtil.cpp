/*
 * Small string helpers: a 1-based last-index search ("a.b.c" with '.' gives 4) and removal of Cc
 * and Cf characters.
 */
#include "common/TextUtil.h"

int lastPosition(const QString &text, QChar ch)
{
    const qsizetype at = text.lastIndexOf(ch);
    return at < 0 ? -1 : int(at) + 1;
}

QString withoutHiddenCharacters(const QString &text)
{
    QString out = text;
    out.removeIf(
        [](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    return out;
}
