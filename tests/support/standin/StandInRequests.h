/*
 * Free inline helpers turn QHttpServerRequest data into usable values: a header by name, a query
 * or form as a map, a JSON object, and the parts of a multipart body. A separate helper makes
 * prefixed random tokens. None of them keeps state.
 */
#pragma once

// Reading the requests the stand-in gets: headers, forms, JSON and multipart bodies, and the random
// tokens it hands out. Shared by the services' files.

#include <QByteArray>
#include <QHash>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>

namespace standin {

// Where each service's addresses start, by StandIn::Service.
inline const char *const kPrefix[] = { "/box/", "/dropbox/", "/google/", "/ms/" };

// Names are compared case-insensitively and the first match wins. A missing header and an empty
// one both yield an empty array.
inline QByteArray headerOf(const QHttpServerRequest &r, const QByteArray &name)
{
    for (const auto &[k, v] : r.headers()) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// A form or query string as a map, '+' read as a blank.
inline QHash<QString, QString> formOf(const QByteArray &text)
{
    QHash<QString, QString> out;
    for (QByteArray pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        // '+' is replaced before percent-decoding, so an encoded "%2B" still comes out as '+'. For
        // example, "a=1+2&b" gives a="1 2" and b="". A repeated key keeps its last value.
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QString k = QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        const QString v = eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1));
        out.insert(k, v);
    }
    return out;
}

inline QHash<QString, QString> queryOf(const QHttpServerRequest &r)
{
    // Fully encoded, so the percent escapes reach `formOf` intact and are decoded only once.
    return formOf(r.url().query(QUrl::FullyEncoded).toLatin1());
}

inline QJsonObject jsonOf(const QByteArray &b)
{
    // Malformed JSON, or a top-level array, yields an empty object.
    return QJsonDocument::fromJson(b).object();
}

// Takes the text after "boundary=" up to any ';' and strips quotes. For example,
// `multipart/related; boundary="xyz"` gives "xyz". It returns empty when there is none.
inline QByteArray boundaryOf(const QByteArray &contentType)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray b = contentType.mid(at + 9);
    const qsizetype semi = b.indexOf(';');
    if (semi >= 0)
        b = b.left(semi);
    b = b.trimmed();
    if (b.startsWith('"') && b.endsWith('"'))
        b = b.mid(1, b.size() - 2);
    return b;
}

struct Part
{
    QByteArray headers;
    QByteArray content;
};

// Each part's headers run from after the delimiter's CRLF to the blank line, and its content runs
// up to the CRLF before the next delimiter. A closing "--" or a malformed part stops the walk,
// keeping the parts found so far.
inline QList<Part> partsOf(const QByteArray &body, const QByteArray &boundary)
{
    QList<Part> parts;
    const QByteArray delim = "--" + boundary;
    qsizetype at = body.indexOf(delim);
    while (at >= 0) {
        at += delim.size();
        if (body.mid(at, 2) == "--")
            break;
        at += 2; // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + delim, at);
        if (headEnd < 0 || next < 0)
            break;
        parts.append({ body.mid(at, headEnd - at), body.mid(headEnd + 4, next - headEnd - 4) });
        // Skipping only the CRLF leaves `at` on the next delimiter for the next pass.
        at = next + 2;
    }
    return parts;
}

inline QString randomToken(const char *prefix)
{
    // A 64-bit random number in base 36, after the caller's prefix.
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace standin
