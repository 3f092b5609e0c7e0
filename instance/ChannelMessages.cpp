/*
 * Turns channel requests and replies into single-line compact JSON objects and back again. line()
 * adds the version tag to every object it encodes. Every decoded line first goes through objectOf,
 * which rejects anything that is not an object carrying the current version. Requests are told
 * apart by their "request" string. Replies have no kind field: they are told apart by which key
 * they carry, tested in a fixed order. Decoding checks what the receiver relies on, such as
 * absolute file paths and a bounded wait.
 */
#include "instance/ChannelMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Channel {
namespace {

const QString kTag = QStringLiteral("tovalen");

// Takes the object by value so the tag is added to a copy. Compact output has no newline inside
// it, so the appended newline ends the line. For example, a Peers request becomes one line holding
// only the request key and the version tag.
QByteArray line(QJsonObject object)
{
    object.insert(kTag, kVersion);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

Result<QJsonObject> objectOf(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Failure { QStringLiteral("The line is not a JSON object.") };
    const QJsonObject object = document.object();
    // A missing or non-numeric tag reads as -1, so it fails the same way a wrong version does.
    if (object.value(kTag).toInt(-1) != kVersion)
        return Failure { QStringLiteral("The line is not of channel version %1.").arg(kVersion) };
    return object;
}

// Fails when the value is not an array, when it holds more than kMostFiles entries, or when any
// entry does not start with a slash. A non-string entry reads as empty and so fails too. An empty
// array passes here.
Result<QStringList> absoluteFiles(const QJsonValue &value)
{
    if (!value.isArray())
        return Failure { QStringLiteral("The files are not a list.") };
    const QJsonArray array = value.toArray();
    if (array.size() > kMostFiles)
        return Failure { QStringLiteral("At most %1 files can be handed over at once.").arg(kMostFiles) };
    QStringList files;
    for (const QJsonValue &v : array) {
        const QString path = v.toString();
        if (!path.startsWith(QLatin1Char('/')))
            return Failure { QStringLiteral("A file is not named by its full path.") };
        files << path;
    }
    return files;
}

} // namespace

// Each factory fills only the fields its kind uses and leaves the rest at their defaults. name is
// reused for what was sent, and text for both failure reasons and notices.
Reply Reply::peer(const QString &name, const QString &address, const QString &identity)
{
    Reply r;
    r.kind = Peer;
    r.name = name;
    r.address = address;
    r.identity = identity;
    return r;
}

Reply Reply::sent(const QString &what, const QString &to)
{
    Reply r;
    r.kind = Sent;
    r.name = what;
    r.to = to;
    return r;
}

Reply Reply::notSent(const QString &what, const QString &to, const QString &why)
{
    Reply r;
    r.kind = NotSent;
    r.name = what;
    r.to = to;
    r.text = why;
    return r;
}

Reply Reply::notice(const QString &text)
{
    Reply r;
    r.kind = Notice;
    r.text = text;
    return r;
}

Reply Reply::end(int status)
{
    Reply r;
    r.kind = End;
    r.status = status;
    return r;
}

// The Open and Send cases write the files as a JSON array of strings. decodeRequest reads them
// back through absoluteFiles, which accepts only absolute paths.
QByteArray encode(const Request &request)
{
    QJsonObject o;
    switch (request.kind) {
    case Request::Open:
        o.insert(QStringLiteral("request"), QStringLiteral("open"));
        o.insert(QStringLiteral("files"), QJsonArray::fromStringList(request.files));
        break;
    case Request::Peers:
        o.insert(QStringLiteral("request"), QStringLiteral("peers"));
        break;
    case Request::Send:
        o.insert(QStringLiteral("request"), QStringLiteral("send"));
        o.insert(QStringLiteral("to"), request.to);
        // Files take precedence over text, so a Send that has both encodes only its files and
        // decodeRequest sees exactly one of the two.
        if (request.files.isEmpty())
            o.insert(QStringLiteral("text"), request.text);
        else
            o.insert(QStringLiteral("files"), QJsonArray::fromStringList(request.files));
        o.insert(QStringLiteral("wait"), request.waitSeconds);
        break;
    }
    return line(o);
}

QByteArray encode(const Reply &reply)
{
    QJsonObject o;
    switch (reply.kind) {
    // A peer nests its three strings in a sub-object, and decodeReply reads it back under the same
    // key.
    case Reply::Peer:
        o.insert(QStringLiteral("peer"),
            QJsonObject { { QStringLiteral("name"), reply.name },
                { QStringLiteral("address"), reply.address },
                { QStringLiteral("identity"), reply.identity } });
        break;
    case Reply::Sent:
        o.insert(QStringLiteral("sent"), reply.name);
        o.insert(QStringLiteral("to"), reply.to);
        break;
    case Reply::NotSent:
        o.insert(QStringLiteral("notSent"), reply.name);
        o.insert(QStringLiteral("to"), reply.to);
        o.insert(QStringLiteral("error"), reply.text);
        break;
    case Reply::Notice:
        o.insert(QStringLiteral("notice"), reply.text);
        break;
    case Reply::End:
        o.insert(QStringLiteral("end"), reply.status);
        break;
    }
    return line(o);
}

Result<Request> decodeRequest(const QByteArray &text)
{
    const Result<QJsonObject> parsed = objectOf(text);
    if (!parsed)
        return Failure { parsed.error() };
    const QJsonObject &o = *parsed;
    // A missing or non-string request field gives an empty kind, which falls through to the
    // unknown-request failure.
    const QString kind = o.value(QStringLiteral("request")).toString();
    Request request;
    if (kind == QLatin1String("peers")) {
        request.kind = Request::Peers;
        return request;
    }
    if (kind == QLatin1String("open")) {
        request.kind = Request::Open;
        // An Open may carry an empty file list, unlike a Send of files further down.
        const Result<QStringList> files = absoluteFiles(o.value(QStringLiteral("files")));
        if (!files)
            return Failure { files.error() };
        request.files = *files;
        return request;
    }
    if (kind == QLatin1String("send")) {
        request.kind = Request::Send;
        request.to = o.value(QStringLiteral("to")).toString();
        if (request.to.isEmpty())
            return Failure { QStringLiteral("A send names no peer.") };
        // A missing wait defaults to ten seconds, and the value is clamped to
        // 0..kLongestWaitSeconds. For example, -5 becomes 0 and 9000 becomes 600.
        request.waitSeconds = qBound(0, o.value(QStringLiteral("wait")).toInt(10), kLongestWaitSeconds);
        // Whether the files key is present, not what it holds, decides the form. Without files,
        // text must be a JSON string, though an empty one is accepted.
        if (o.contains(QStringLiteral("files"))) {
            const Result<QStringList> files = absoluteFiles(o.value(QStringLiteral("files")));
            if (!files)
                return Failure { files.error() };
            if (files->isEmpty())
                return Failure { QStringLiteral("A send of files names none.") };
            request.files = *files;
        } else {
            if (!o.value(QStringLiteral("text")).isString())
                return Failure { QStringLiteral("A send carries neither a text nor files.") };
            request.text = o.value(QStringLiteral("text")).toString();
        }
        return request;
    }
    // Only the first 40 characters of an unknown kind are echoed, which bounds the length of the
    // error text.
    return Failure { QStringLiteral("The program does not know the request \"%1\".").arg(kind.left(40)) };
}

Result<Reply> decodeReply(const QByteArray &text)
{
    const Result<QJsonObject> parsed = objectOf(text);
    if (!parsed)
        return Failure { parsed.error() };
    const QJsonObject &o = *parsed;
    // Keys are tested in this order, so a line holding several of them decodes as the first match.
    // Any missing field inside becomes an empty string.
    if (o.contains(QStringLiteral("peer"))) {
        const QJsonObject p = o.value(QStringLiteral("peer")).toObject();
        return Reply::peer(p.value(QStringLiteral("name")).toString(),
            p.value(QStringLiteral("address")).toString(), p.value(QStringLiteral("identity")).toString());
    }
    if (o.contains(QStringLiteral("sent")))
        return Reply::sent(
            o.value(QStringLiteral("sent")).toString(), o.value(QStringLiteral("to")).toString());
    if (o.contains(QStringLiteral("notSent")))
        return Reply::notSent(o.value(QStringLiteral("notSent")).toString(),
            o.value(QStringLiteral("to")).toString(), o.value(QStringLiteral("error")).toString());
    if (o.contains(QStringLiteral("notice")))
        return Reply::notice(o.value(QStringLiteral("notice")).toString());
    // End is the only reply whose value type is checked: it must be a JSON number, otherwise the
    // line counts as unknown.
    if (o.value(QStringLiteral("end")).isDouble())
        return Reply::end(o.value(QStringLiteral("end")).toInt());
    return Failure { QStringLiteral("The program answered with a line this version does not know.") };
}

} // namespace Channel
