/*
 * Builds and reads the descriptions and payloads exchanged between copies. A description is a kind
 * prefix followed by a user name, a picture tag or a file name, and a payload is lines of UTF-8,
 * each ended by CR LF. splitPhoto and splitFile take the description after its prefix and separate
 * the name from the sender.
 */
#include "lan/MessageCatalogue.h"

#include <QStringDecoder>

namespace Catalogue {

Kind kindOf(const QString &description)
{
    // Only the prefix is tested, so a description such as "Textual" counts as Text.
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
    // With no delimiter, lastIndexOf gives -1 and the whole path is kept: "a.txt" with user "Ann"
    // gives "Filea.txt - Ann".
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
    // A byte-order mark left at the start of the text is dropped so that it does not begin the
    // first line.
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
        // CR LF counts as one line end: "a\r\nb\rc\n" gives "a", "b" and "c".
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    // Only one trailing empty line is removed: "a\n\n" gives "a" and an empty line, and no bytes
    // give no lines.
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
    // mid(p + 2) keeps the space after the dash, which trimmed removes: "pic.png - Ann" gives the
    // name "pic.png" and the sender "Ann".
    h.sender = rest.mid(p + 2).trimmed();
    return h;
}

FileHeader splitFile(const QString &rest)
{
    FileHeader h;
    // Using the last dash keeps a name that holds dashes whole: "my-file.txt - Ann" gives left
    // "my-file.txt " with its trailing space, and sender "Ann".
    const qsizetype e = rest.lastIndexOf(QLatin1Char('-'));
    if (e < 0)
        return h;
    h.split = true;
    h.left = rest.left(e);
    h.sender = rest.mid(e + 2).trimmed();
    return h;
}

QStringList accountLines(const Account &a)
{
    // A port of -1 goes out as the protocol's usual port, 110 for POP and 25 for SMTP; the marker
    // comes first, twelve lines in all.
    auto port = [](int value, int fallback) { return QString::number(value == -1 ? fallback : value); };
    return { kAccountMarker, a.accountName, a.popServer, port(a.popPort, 110), a.popAccount, a.popPassword,
        a.emailAddress, a.smtpServer, port(a.smtpPort, 25), a.smtpType, a.smtpAccount, a.smtpPassword };
}

} // namespace Catalogue
