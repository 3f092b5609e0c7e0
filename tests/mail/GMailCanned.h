/*
 * Builds JSON payloads shaped like the web-mail service's full message form, for tests to parse
 * directly or to load into a StandIn server. The builders nest. headers makes name/value arrays,
 * textPart and filePart make leaf parts, and multipart wraps parts under optional message-level
 * headers. plain merges top headers into a single text part, and fillInbox replaces the server's
 * gmailInbox with numbered plain messages built that way.
 */
#pragma once

#include "StandIn.h"

#include <QJsonArray>
#include <QJsonObject>

// Canned MIME trees as the web-mail service's "full" form gives them.
namespace GMailCanned {

// The list's order is kept, so a parser sees headers in the order the test wrote them. Names are
// converted as Latin-1.
inline QJsonArray headers(std::initializer_list<std::pair<const char *, QString>> list)
{
    QJsonArray a;
    for (const auto &[name, value] : list)
        a.append(QJsonObject { { "name", QString::fromLatin1(name) }, { "value", value } });
    return a;
}

inline QJsonObject textPart(
    const QString &type, const QByteArray &bytes, const QString &charset = "UTF-8", bool padded = false)
{
    // The text sits inline as base64url under data, and size is the raw byte count before
    // encoding. padded is passed to StandIn::base64Url so that tests can build both encodings.
    return { { "mimeType", type }, { "filename", "" },
        { "headers",
            headers({ { "Content-Type", type + QStringLiteral("; charset=\"") + charset + "\"" } }) },
        { "body",
            QJsonObject { { "size", int(bytes.size()) }, { "data", StandIn::base64Url(bytes, padded) } } } };
}

inline QJsonObject filePart(const QString &name, const QString &attachmentId, int size)
{
    // Has no inline data, only an attachmentId, so a reader must fetch the bytes separately. size
    // is whatever the caller states.
    return { { "mimeType", "application/octet-stream" }, { "filename", name }, { "headers", QJsonArray {} },
        { "body", QJsonObject { { "size", size }, { "attachmentId", attachmentId } } } };
}

inline QJsonObject multipart(const QString &type, const QJsonArray &parts, const QJsonArray &top = {})
{
    return { { "mimeType", type }, { "filename", "" }, { "headers", top },
        { "body", QJsonObject { { "size", 0 } } }, { "parts", parts } };
}

inline QJsonArray topHeaders(const QString &subject,
    const QString &from = QStringLiteral("Ann <ann@example.org>"),
    const QString &to = QStringLiteral("me@example.org"), const QString &cc = QString())
{
    QJsonArray h = headers({ { "Date", QStringLiteral("Tue, 14 Nov 2023 22:13:20 +0000") }, { "From", from },
        { "To", to }, { "Subject", subject } });
    // Cc is added only when given, so the default empty cc produces no Cc header and a parser
    // reads an empty recipient list.
    if (!cc.isEmpty())
        h.append(QJsonObject { { "name", "Cc" }, { "value", cc } });
    return h;
}

// A plain message as the top part.
inline QJsonObject plain(const QString &subject, const QByteArray &text)
{
    // The part's own Content-Type header follows the top headers, so the one part holds both
    // message-level and content headers.
    QJsonObject p = textPart(QStringLiteral("text/plain"), text);
    QJsonArray h = topHeaders(subject);
    for (const QJsonValue &v : p.value("headers").toArray())
        h.append(v);
    p.insert("headers", h);
    return p;
}

// n plain messages "Message 1" .. "Message n", in that order.
inline void fillInbox(StandIn &server, int n)
{
    // Clearing first makes the inbox hold exactly n messages with ids m1 to mn and no attachment
    // bodies. An n of zero leaves it empty.
    server.gmailInbox.clear();
    for (int i = 1; i <= n; ++i)
        server.gmailInbox.append(StandIn::Mail { QStringLiteral("m%1").arg(i),
            plain(
                QStringLiteral("Message %1").arg(i), QByteArray("Text of message ") + QByteArray::number(i)),
            {} });
}

} // namespace GMailCanned
