#include "lan/MessageCatalogue.h"

#include <QRegularExpression>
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
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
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
    bare.erase(std::remove_if(bare.begin(), bare.end(), [](QChar c) { return c.category() == QChar::Other_Control; }),
               bare.end());
    bare = bare.trimmed();
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return {};
    return bare;
}

QStringList accountLines(const Account &a)
{
    auto port = [](int value, int fallback) { return QString::number(value == -1 ? fallback : value); };
    return { kAccountMarker, a.AccountName, a.POPServer, port(a.POPPort, 110), a.POPAccount, a.POPPassword,
             a.EMailAddress, a.SMTPServer, port(a.SMTPPort, 25), a.SMTPType, a.SMTPAccount, a.SMTPPassword };
}

} // namespace Catalogue
