#include "lan/MessageCatalogue.h"

#include "common/TextUtil.h"

#include <QStringDecoder>

namespace Catalogue {

Kind kindOf(const QString &description)
{
    if (description.startsWith(QLatin1String("Photo")))
        return Kind::Photo;
    if (description.startsWith(QLatin1String("Text")))
        return Kind::Text;
    if (description.startsWith(QLatin1String("File")))
        return Kind::File;
    if (description == kAccountDescription)
        return Kind::EMail;
    return Kind::None;
}

QString textDescription(const QString &localUser)
{
    return QStringLiteral("Text") + localUser;
}

QString photoDescription(const QString &pictureTag)
{
    return QStringLiteral("Photo") + pictureTag;
}

QString fileDescription(const QString &path, QChar delimiter, const QString &localUser)
{
    const QString name = path.mid(path.lastIndexOf(delimiter) + 1);
    return QStringLiteral("File") + name + QStringLiteral(" - ") + localUser;
}

QByteArray encodeLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QStringList decodeLines(const QByteArray &bytes)
{
    QString text;
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Split by hand: a regular expression matches nothing in text that is not valid UTF-16 (a lone
    // surrogate from a peer), which would leave every line end inside one line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

PhotoHeader splitPhoto(const QString &rest)
{
    PhotoHeader h;
    const qsizetype p = rest.indexOf(QLatin1String(" - "));
    if (p < 0)
        return h;
    h.split = true;
    h.name = rest.left(p);
    h.sender = rest.mid(p + 2).trimmed();
    return h;
}

FileHeader splitFile(const QString &rest)
{
    FileHeader h;
    const qsizetype e = rest.lastIndexOf(QLatin1Char('-'));
    if (e < 0)
        return h;
    h.split = true;
    h.left = rest.left(e);
    h.sender = rest.mid(e + 2).trimmed();
    return h;
}

QString bareFileName(const QString &name)
{
    QString bare = name;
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
    const qsizetype room = kMaxBytes - suffix.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0; // in UTF-16 units, always at the end of a whole character
    while (end < name.size()) {
        const bool pair
            = name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(name[end], name[end + 1]) : name[end].unicode();
        const int width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + width > room)
            break;
        bytes += width;
        end += pair ? 2 : 1;
    }
    return name.left(end) + suffix;
}

QStringList accountLines(const Account &a)
{
    auto port = [](int value, int fallback) { return QString::number(value == -1 ? fallback : value); };
    return { kAccountMarker, a.accountName, a.popServer, port(a.popPort, 110), a.popAccount, a.popPassword,
        a.emailAddress, a.smtpServer, port(a.smtpPort, 25), a.smtpType, a.smtpAccount, a.smtpPassword };
}

} // namespace Catalogue
