/*
 * Turns one message in the service's "full" JSON form into a GMailMessage. Headers are read by
 * name from the payload. A recursive Walk, capped in depth and part count, then goes over the
 * parts tree: named parts become attachments, and the first plain and first HTML text parts are
 * remembered. The chosen text part is decoded from base64url and its charset, unless it only
 * carries an attachment id; in that case setBodyBytes fills it in later. tooLargeRow builds the
 * placeholder row for a message that was not read.
 */
#include "mail/GMailMessage.h"

#include "mail/MimeMessage.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

QByteArray decodeBase64Url(const QString &data)
{
    // The strict decoder is tried first. Only when it reports an error does the lenient
    // QByteArray::fromBase64 decode the text, skipping characters outside the alphabet instead of
    // failing.
    const auto result = QByteArray::fromBase64Encoding(
        data.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (result)
        return *result;
    return QByteArray::fromBase64(data.toLatin1(), QByteArray::Base64UrlEncoding);
}

namespace {

// Header names match without regard to case, and the first match wins. A missing header gives an
// empty string.
QString header(const QJsonObject &part, const QString &name)
{
    for (const QJsonValue &h : part.value(QStringLiteral("headers")).toArray()) {
        const QJsonObject o = h.toObject();
        if (o.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return o.value(QStringLiteral("value")).toString();
    }
    return {};
}

// The value after charset= is taken, with or without quotes, up to a quote, semicolon or space.
// For example, text/plain; charset="UTF-8" gives UTF-8, and a type with no charset gives an empty
// array.
QByteArray charsetOf(const QJsonObject &part)
{
    static const QRegularExpression re(
        QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(header(part, QStringLiteral("Content-Type")));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// Walk appends attachments straight into the referenced message, which fromJson then returns.
struct Walk
{
    GMailMessage &m;
    int parts = 0;
    QJsonObject plain, html; // the first text part of each kind
    QString error; // set when the tree breaks a cap; the walk stops there

    // Depth counts from 0 at the payload, and parts are counted across the whole tree, payload
    // included. Depth 32 passes and 33 fails; the 1000th part passes and the 1001st fails.
    void visit(const QJsonObject &part, int depth)
    {
        if (!error.isEmpty())
            return;
        if (depth > GMailMessage::kMaxDepth) {
            error = QStringLiteral("The message's parts are nested too deeply.");
            return;
        }
        if (++parts > GMailMessage::kMaxParts) {
            error = QStringLiteral("The message has too many parts.");
            return;
        }
        const QString type = part.value(QStringLiteral("mimeType")).toString().toLower();
        const QString fileName = part.value(QStringLiteral("filename")).toString();
        const QJsonObject body = part.value(QStringLiteral("body")).toObject();
        if (!fileName.isEmpty()) {
            GMailMessage::Attachment a;
            a.fileName = bareAttachmentName(decodeHeaderText(fileName));
            a.attachmentId = body.value(QStringLiteral("attachmentId")).toString();
            a.size = qint64(body.value(QStringLiteral("size")).toDouble());
            if (body.contains(QStringLiteral("data")))
                a.data = decodeBase64Url(body.value(QStringLiteral("data")).toString());
            m.attachments << a;
            return;
        }
        // Depth-first order decides which text part is first. A later part of the same kind is
        // ignored, but its children are still visited.
        if (type == QLatin1String("text/plain") && plain.isEmpty())
            plain = part;
        else if (type == QLatin1String("text/html") && html.isEmpty())
            html = part;
        for (const QJsonValue &child : part.value(QStringLiteral("parts")).toArray())
            visit(child.toObject(), depth + 1);
    }
};

} // namespace

Result<GMailMessage> GMailMessage::fromJson(const QJsonObject &message)
{
    GMailMessage m;
    m.id = message.value(QStringLiteral("id")).toString();
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    // The list's own date form when the header can be read, else as sent.
    m.date = header(payload, QStringLiteral("Date"));
    // simplified() collapses folded header whitespace before parsing, so a wrapped Date line still
    // parses.
    if (const QDateTime when = QDateTime::fromString(m.date.simplified(), Qt::RFC2822Date); when.isValid())
        m.date = listDateText(when);
    m.from = decodeHeaderText(header(payload, QStringLiteral("From")));
    m.subject = decodeHeaderText(header(payload, QStringLiteral("Subject")));
    m.to = addressEntries(header(payload, QStringLiteral("To")));
    m.cc = addressEntries(header(payload, QStringLiteral("Cc")));
    Walk walk { m, 0, {}, {}, {} };
    walk.visit(payload, 0);
    if (!walk.error.isEmpty())
        return Failure { walk.error };
    // The plain text when there is one, else the HTML source.
    const QJsonObject text = !walk.plain.isEmpty() ? walk.plain : walk.html;
    if (!text.isEmpty()) {
        const QJsonObject body = text.value(QStringLiteral("body")).toObject();
        m.bodyCharset = charsetOf(text);
        if (body.contains(QStringLiteral("data")))
            m.body = decodeCharset(
                decodeBase64Url(body.value(QStringLiteral("data")).toString()), m.bodyCharset);
        else
            m.bodyAttachmentId = body.value(QStringLiteral("attachmentId")).toString();
    }
    return m;
}

// Clearing the id marks the body as filled, so it is not fetched again.
void GMailMessage::setBodyBytes(const QByteArray &bytes)
{
    body = decodeCharset(bytes, bodyCharset);
    bodyAttachmentId.clear();
}

GMailMessage GMailMessage::tooLargeRow(const QString &id, qint64 limit)
{
    // The limit is shown in 1024-based units without decimals, so 48 × 1024 × 1024 bytes shows as
    // 48 MB.
    const QString size = QLocale::c().formattedDataSize(limit, 0, QLocale::DataSizeTraditionalFormat);
    GMailMessage m;
    m.id = id;
    m.tooLarge = true;
    m.subject = QStringLiteral("(not shown: larger than %1)").arg(size);
    m.body = QStringLiteral("This message is larger than %1, more than Tovalen reads from GMail. "
                            "Open it in GMail in your web browser.")
                 .arg(size);
    return m;
}
