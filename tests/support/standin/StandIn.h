#pragma once

#include "StandInSha1.h"

#include <QAbstractHttpServer>
#include <QByteArray>

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <memory>
#include <vector>

class QTcpSocket;

// A local stand-in for the web interfaces of Box, Dropbox, Google Drive and
// OneDrive: each service's sign-in (with its own redirect rules, PKCE and
// secret rules, refresh-token rotation), the subset of its programming
// interface the Cloud tab uses (paging, upload sessions, redirects to
// download hosts), an in-memory drive per service, and switches for faults.
// Listens on 127.0.0.1 only. Every address it hands out points back at it.
class StandIn : public QAbstractHttpServer
{
    Q_OBJECT
public:
    enum Service { Box, Dropbox, Google, Microsoft, ServiceCount };

    struct Node
    {
        QString id;
        QString parentId; // the root's id for top-level items
        QString name;
        bool isFolder = false;
        QByteArray content;
        QDateTime created;
        QDateTime modified;
    };

    struct Faults
    {
        int unauthorized = 0; // the next n calls answer 401 whatever the token
        int tooMany = 0; // the next n calls answer 429 with Retry-After
        int retryAfter = 1; // seconds
        int unavailable = 0; // the next n calls answer 503 with Retry-After
        int serverErrors = 0; // the next n calls answer 500
        int delayMs = 0; // every call answers this late
        int dropMidBody = 0; // the next n downloads stop half-way
        // The next bodyFaults downloads come as body says.
        enum class Body { Whole, CutChunked, CutWithoutLength, Doubled, DoubledWithoutLength };
        Body body = Body::Whole;
        int bodyFaults = 0;
        bool repeatPageToken = false; // every listing page names the second page as the next one
        bool listsItself = false; // Box: every folder lists itself among its items
    };

    struct Seen
    {
        QByteArray method;
        QString path;
        bool hadAuthorization = false;
    };

    struct Reply
    {
        int status = 200;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int dropAfter = -1; // bytes of the body to send before the connection drops
        bool chunked = false; // Transfer-Encoding: chunked
        bool withoutLength = false; // no length: the body ends when the connection closes
    };
    // The body as the fault makes it: cut half-way (chunked: with no last chunk; without a length: by
    // closing, so it looks whole), or twice the content (with or without a length).
    static void spoilBody(Reply &reply, Faults::Body body);
    static Reply json(int status, const QJsonObject &o);
    // The service's own error body.
    static Reply error(Service s, int status, const QString &code, const QString &message);

    explicit StandIn(QObject *parent = nullptr);

    // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    QUrl base() const;

    // Addresses for a service's configuration.
    QUrl authorizeUrl(Service s) const;
    QUrl tokenUrl(Service s) const;
    QUrl apiUrl(Service s) const;
    QUrl contentUrl(Service s) const; // uploads (Box, Google), content (Dropbox)

    // The program's key and secret as the service knows them.
    QString clientId(Service s) const { return QStringLiteral("client-%1").arg(int(s)); }
    QString clientSecret(Service s) const { return QStringLiteral("secret-%1").arg(int(s)); }
    // Dropbox matches redirect addresses exactly: the ones registered.
    QStringList dropboxRedirects;
    // The user's answer on the authorization page.
    bool approve = true;
    int expiresIn = 3600;
    int pageSize = 3; // items per listing page, for every service
    qint64 boxPartSize = 8 * 1024 * 1024;

    Faults faults[ServiceCount];
    QList<Seen> seen;
    // Requests for these paths answer with a redirect to the address (302 unless a status is given).
    struct Redirect
    {
        QUrl to;
        int status = 302;
    };
    QHash<QString, Redirect> redirects;

    // Tokens handed out directly, as a finished sign-in would have.
    struct Grant
    {
        QString access;
        QString refresh;
    };
    Grant grant(Service s);
    // Every access token of the service stops working (as after an hour).
    void expireAccessTokens(Service s);
    bool isRefreshTokenValid(Service s, const QString &token) const;
    int refreshCount[ServiceCount] = {};

    // The drive.
    QString rootId(Service s) const;
    QString addFolder(Service s, const QString &parentId, const QString &name);
    QString addFile(Service s, const QString &parentId, const QString &name, const QByteArray &content);
    const Node *find(Service s, const QString &id) const;
    const Node *findByName(Service s, const QString &name) const;
    QList<Node> children(Service s, const QString &parentId) const;
    int nodeCount(Service s) const { return int(m_drives[s].nodes.size()); }
    // Seeds every drive with the same small tree: folders, a JPEG, names
    // outside ASCII, and more items than one page.
    void seed();
    static QByteArray samplePicture();

    // The web-mail service (under the Google sign-in): the inbox in the
    // order the service lists it, each message's MIME tree as the "full"
    // form gives it, and the attachments by id (raw bytes).
    struct Mail
    {
        QString id;
        QJsonObject payload;
        QHash<QString, QByteArray> attachments;
    };
    QList<Mail> gmailInbox;
    QStringList gmailTrashed;
    bool gmailIgnoreMaxResults = false; // a misbehaving service: every message in one page
    QUrl gmailUrl() const; // ends in /gmail/v1
    // base64url of bytes, with or without the trailing "=".
    static QString base64Url(const QByteArray &bytes, bool padded = false);

    // The plain blob used as the floor in the transfer benchmark.
    QByteArray blob;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Code
    {
        QString clientId, redirectUri, challenge;
        QDateTime issued;
    };
    struct Upload
    {
        QString parentId, name;
        qint64 size = 0;
        QByteArray data;
        QMap<qint64, QByteArray> parts; // Box: by offset
        // Box: the digest of the parts received in order, so the commit need not read the file again.
        std::shared_ptr<StandInSha1> whole = std::make_shared<StandInSha1>();
        qint64 hashed = 0;
    };
    struct Drive
    {
        QMap<QString, Node> nodes;
        int next = 1;
        QHash<QString, Code> codes;
        QSet<QString> access;
        QSet<QString> refresh;
        QHash<QString, Upload> uploads;
    };

    Reply route(Service s, const QString &rest, const QHttpServerRequest &r);
    Reply authorize(Service s, const QHttpServerRequest &r);
    Reply token(Service s, const QHttpServerRequest &r);
    Reply box(const QString &rest, const QHttpServerRequest &r);
    Reply dropbox(const QString &rest, const QHttpServerRequest &r);
    Reply google(const QString &rest, const QHttpServerRequest &r);
    Reply microsoft(const QString &rest, const QHttpServerRequest &r);
    Reply gmail(const QString &rest, const QHttpServerRequest &r);
    Reply unauthorized(Service s) const;
    bool authorized(Service s, const QHttpServerRequest &r) const;
    void send(QTcpSocket *socket, const Reply &reply);
    QString newId(Service s);
    QString pathOf(Service s, const QString &id) const;
    const Node *byPath(Service s, const QString &path) const;
    bool nameTaken(Service s, const QString &parentId, const QString &name) const;
    void removeTree(Service s, const QString &id);
    QString issue(Service s, bool withRefresh, QString *refresh);

    Drive m_drives[ServiceCount];
    quint16 m_port = 0;
};
