#include "common/TextUtil.h"

int lastPosition(const QString &text, QChar ch)
{
    const qsizetype at = text.lastIndexOf(ch);
    return at < 0 ? -1 : int(at) + 1;
}
