#pragma once

#include "oauth/ApiClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

// Small pieces the four back ends share.
namespace Rest {

// The content type of file bytes sent as they are.
inline constexpr char kOctetStream[] = "application/octet-stream";

inline QJsonObject json(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

inline QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline ApiRequest jsonRequest(const QByteArray &method, const QUrl &url, const QJsonObject &body)
{
    ApiRequest r;
    r.method = method;
    r.url = url;
    r.headers.push_back({ "Content-Type", "application/json" });
    r.body = compact(body);
    return r;
}

inline ApiRequest request(const QByteArray &method, const QUrl &url)
{
    ApiRequest r;
    r.method = method;
    r.url = url;
    return r;
}

// base + "/" + path segments, each percent-encoded as one segment.
inline QUrl join(const QUrl &base, const QString &path, const QUrlQuery &query = QUrlQuery())
{
    QUrl u = base;
    QString p = u.path(QUrl::FullyEncoded);
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    u.setPath(p + path, QUrl::StrictMode);
    if (!query.isEmpty())
        u.setQuery(query);
    return u;
}

inline QString seg(const QString &s)
{
    return QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(s));
}

inline QDateTime time(const QJsonValue &v)
{
    const QString s = v.toString();
    if (s.isEmpty())
        return {};
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    return t.isValid() ? t.toLocalTime() : t;
}

inline qint64 int64(const QJsonValue &v)
{
    // Some services send 64-bit sizes as strings.
    return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble());
}

// The text of the first of these keys that holds one, through nested objects ("error.message").
inline QString firstText(const QJsonObject &o, std::initializer_list<const char *> paths)
{
    for (const char *p : paths) {
        QJsonValue v = o;
        for (const QString &k : QString::fromLatin1(p).split(QLatin1Char('.')))
            v = v.toObject().value(k);
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

} // namespace Rest
