/*
 * Reduces names from elsewhere to one file-name part within 255 UTF-8 bytes; bareFileName strips
 * folders and odd characters and then shortens the name with fitFileName, and receivedNameProblem
 * checks the first character of such a result.
 */
#include "common/FileNames.h"

#include "common/TextUtil.h"

#include <algorithm>

QString bareFileName(const QString &name)
{
    QString bare = name;
    // Cuts after the last slash, backslash or colon; with none of them, each lastIndexOf gives -1
    // and mid(0) keeps the whole name.
    const qsizetype cut = std::max({ bare.lastIndexOf(QLatin1Char('/')), bare.lastIndexOf(QLatin1Char('\\')),
        bare.lastIndexOf(QLatin1Char(':')) });
    bare = bare.mid(cut + 1);
    bare = withoutHiddenCharacters(bare);
    static const QString lookAlikeSlashes
        = QStringLiteral(u"\u2044\u2215\u2216\u2571\u2572\u29F5\u29F8\u29F9\uFE68\uFF0F\uFF3C");
    for (QChar &c : bare) {
        if (lookAlikeSlashes.contains(c))
            c = QLatin1Char('_');
    }
    bare = fitFileName(bare.trimmed());
    // Tested after trimming, so " .. " is rejected too.
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return {};
    return bare;
}

QString receivedNameProblem(const QString &bareName)
{
    if (bareName.startsWith(QLatin1Char('.')) || bareName.startsWith(QLatin1Char('-')))
        return QStringLiteral("A received file name may not begin with \".\" or \"-\": \"%1\".")
            .arg(bareName);
    return {};
}

QString fitFileName(const QString &name, const QString &suffix)
{
    constexpr qsizetype kMaxBytes = 255;
    // Example: the suffix ".part" takes 5 bytes, leaving 250 for the name.
    const qsizetype room = kMaxBytes - suffix.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0; // in UTF-16 units, always at the end of a whole character
    while (end < name.size()) {
        const bool pair
            = name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(name[end], name[end + 1]) : name[end].unicode();
        // A surrogate pair counts as 4 bytes, a lone surrogate as 3; the loop stops at the first
        // character that does not fit, so a pair is never split.
        const int width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + width > room)
            break;
        bytes += width;
        end += pair ? 2 : 1;
    }
    return name.left(end) + suffix;
}
