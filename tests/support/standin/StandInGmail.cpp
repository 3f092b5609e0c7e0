// The web-mail service under the Google sign-in: the part of its programming interface the EMail tab uses.
#include "StandIn.h"
#include "StandInRequests.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QMetaEnum>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace standin;

// Fakes the mail routes the EMail tab calls under the Google prefix: the profile, a paged inbox
// listing, full messages, attachments and trash. The google method passes requests here once
// authorized succeeds, after removing "gmail/v1/users/me/". gmailUrl gives the base a client is
// pointed at. The inbox lives in gmailInbox. Trashing a message removes it from there and records
// its id in gmailTrashed, so later fetches of that id return 404.
QUrl StandIn::gmailUrl() const
{
    return QUrl(base().toString() + QLatin1String(kPrefix[Google]) + QStringLiteral("gmail/v1"));
}

// Uses the URL-safe base64 alphabet; padded chooses whether trailing '=' signs stay.
QString StandIn::base64Url(const QByteArray &bytes, bool padded)
{
    return QString::fromLatin1(
        bytes.toBase64(padded ? QByteArray::Base64UrlEncoding
                              : QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

StandIn::Reply StandIn::gmail(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Google;
    using M = QHttpServerRequest::Method;
    const QHash<QString, QString> q = queryOf(r);
    // A linear scan of the inbox for the message id; -1 when no message matches.
    auto indexOf = [this](const QString &id) {
        for (int i = 0; i < gmailInbox.size(); ++i)
            if (gmailInbox.at(i).id == id)
                return i;
        return -1;
    };
    const QStringList parts = rest.split(QLatin1Char('/'));
    if (rest == QLatin1String("profile"))
        return json(
            200, { { "emailAddress", "stand.in@example.com" }, { "messagesTotal", int(gmailInbox.size()) } });
    if (rest == QLatin1String("messages") && r.method() == M::Get) {
        const QString label = q.value(QStringLiteral("labelIds"));
        const QList<Mail> none;
        // Any label other than none or INBOX lists an empty box.
        const QList<Mail> &box = label.isEmpty() || label == QLatin1String("INBOX") ? gmailInbox : none;
        // The gmailIgnoreMaxResults switch returns the whole box in one page. Otherwise maxResults
        // defaults to 100 and is clamped to 1 through 500, so 0 or a non-number becomes 1.
        const int max = gmailIgnoreMaxResults
            ? int(box.size()) + 1
            : qBound(1, q.value(QStringLiteral("maxResults"), QStringLiteral("100")).toInt(), 500);
        bool ok = true;
        const QString token = q.value(QStringLiteral("pageToken"));
        // Tokens are "p" plus an offset: "p20" starts at 20. Parsing skips the first character, so
        // the separate prefix check is what rejects "x20", and the ok flag rejects a bare "p".
        const int from = token.isEmpty() ? 0 : token.mid(1).toInt(&ok);
        if (!ok || from < 0 || (!token.isEmpty() && !token.startsWith(QLatin1Char('p'))))
            return error(s, 400, QStringLiteral("invalidArgument"), QStringLiteral("Invalid pageToken"));
        QJsonArray list;
        for (int i = from; i < box.size() && i < from + max; ++i)
            list.append(QJsonObject { { "id", box.at(i).id }, { "threadId", box.at(i).id } });
        QJsonObject o { { "resultSizeEstimate", int(box.size()) } };
        if (!list.isEmpty())
            o.insert("messages", list); // absent when empty, as the service does
        // A token is issued only while mail remains: with 250 messages and a maximum of 100, the
        // page at 200 has none.
        if (from + max < box.size())
            o.insert("nextPageToken", QStringLiteral("p%1").arg(from + max));
        return json(200, o);
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("messages") && r.method() == M::Get) {
        const int i = indexOf(parts[1]);
        if (i < 0)
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("Requested entity was not found."));
        // Any format other than full, including none at all, is refused.
        if (q.value(QStringLiteral("format")) != QLatin1String("full"))
            return error(s, 400, QStringLiteral("invalidArgument"),
                QStringLiteral("this stand-in serves format=full"));
        const Mail &m = gmailInbox.at(i);
        return json(200,
            { { "id", m.id }, { "threadId", m.id }, { "labelIds", QJsonArray { "INBOX" } }, { "snippet", "" },
                { "internalDate", QStringLiteral("1700000000000") }, { "payload", m.payload } });
    }
    if (parts.size() == 4 && parts[0] == QLatin1String("messages")
        && parts[2] == QLatin1String("attachments")) {
        const int i = indexOf(parts[1]);
        if (i < 0 || !gmailInbox.at(i).attachments.contains(parts[3]))
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("Requested entity was not found."));
        // Attachment data is sent as base64url text, with size giving the raw byte count.
        const QByteArray data = gmailInbox.at(i).attachments.value(parts[3]);
        return json(200, { { "size", int(data.size()) }, { "data", base64Url(data) } });
    }
    if (parts.size() == 3 && parts[0] == QLatin1String("messages") && parts[2] == QLatin1String("trash")
        && r.method() == M::Post) {
        const int i = indexOf(parts[1]);
        if (i < 0)
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("Requested entity was not found."));
        // Trash is a POST; the id is recorded and the message leaves the inbox, so later gets and
        // lists no longer see it.
        gmailTrashed << parts[1];
        gmailInbox.removeAt(i);
        return json(200, { { "id", parts[1] }, { "labelIds", QJsonArray { "TRASH" } } });
    }
    return error(s, 400, QStringLiteral("invalidRequest"), QStringLiteral("no such route: gmail ") + rest);
}
