/*
 * Accepts HTTP connections on the host given to start, parses each request once its headers and
 * declared body have arrived, and records the method, path, body and whether an Authorization
 * header was present. It then answers 200 "ok" and closes the connection. start must run before
 * address, because address reads the port that listen bound.
 */
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A second web server on loopback, another origin than the stand-in's: it notes what each request
// brought and answers 200 "ok".
class RecordingListener : public QTcpServer
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        bool hadAuthorization = false;
        QByteArray body;
    };
    QList<Request> requests;

    bool start(const QHostAddress &host)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
            }
        });
        return listen(host);
    }
    QUrl address(const QString &path) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(serverAddress().toString());
        u.setPort(serverPort());
        u.setPath(path);
        return u;
    }

private:
    void onData(QTcpSocket *s)
    {
        // Bytes from earlier readyRead signals are kept in a property on the socket, so a request
        // split over several reads is parsed only once it is complete.
        QByteArray seen = s->property("seen").toByteArray() + s->readAll();
        s->setProperty("seen", seen);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = seen.left(end).split('\n');
        Request r;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        r.method = first.value(0);
        r.path = QString::fromLatin1(first.value(1));
        qint64 length = 0;
        for (const QByteArray &line : lines.mid(1)) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name == "authorization")
                r.hadAuthorization = true;
            else if (name == "content-length")
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        r.body = seen.mid(end + 4);
        // If the body is still shorter than Content-Length, wait for more data. Without a
        // Content-Length header, length stays 0 and whatever follows the blank line counts as the
        // body.
        if (r.body.size() < length)
            return;
        requests.append(r);
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        s->disconnectFromHost();
    }
};
