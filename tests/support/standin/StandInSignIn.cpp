// The sign-in each service offers: its authorization page and its token endpoint.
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

namespace {

// PKCE S256: the base64url SHA-256 of the verifier without padding, compared with the challenge
// stored at authorization.
QByteArray challengeOf(const QString &verifier)
{
    return QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

// Checks the client, the response type, the service's redirect rule and PKCE, and replies 400
// plain text on the first failure. Otherwise it redirects to the given address with either a
// stored code or an access_denied error, echoing the state.
StandIn::Reply StandIn::authorize(Service s, const QHttpServerRequest &r)
{
    const QHash<QString, QString> q = queryOf(r);
    const QUrl redirect(q.value(QStringLiteral("redirect_uri")));
    Reply bad;
    bad.status = 400;
    bad.headers.push_back({ "Content-Type", "text/plain" });
    if (q.value(QStringLiteral("client_id")) != clientId(s)) {
        bad.body = "unknown client_id";
        return bad;
    }
    if (q.value(QStringLiteral("response_type")) != QLatin1String("code")) {
        bad.body = "response_type must be code";
        return bad;
    }
    // Each service's rule for loopback redirect addresses.
    bool allowed = redirect.scheme() == QLatin1String("http");
    switch (s) {
    case Box:
    case Google:
        allowed = allowed
            && (redirect.host() == QLatin1String("127.0.0.1") || redirect.host() == QLatin1String("localhost")
                || redirect.host() == QLatin1String("::1"));
        break;
    case Dropbox:
        allowed = dropboxRedirects.contains(redirect.toString());
        break;
    default:
        allowed = allowed && redirect.host() == QLatin1String("localhost")
            && redirect.path() == QLatin1String("/");
    }
    if (!allowed) {
        bad.body = "redirect_uri mismatch: " + redirect.toString().toUtf8();
        return bad;
    }
    // A challenge is optional except for Microsoft, but whenever one is sent its method must be
    // S256.
    const bool pkceRequired = s == Microsoft;
    const QString challenge = q.value(QStringLiteral("code_challenge"));
    if ((pkceRequired && challenge.isEmpty())
        || (!challenge.isEmpty()
            && q.value(QStringLiteral("code_challenge_method")) != QLatin1String("S256"))) {
        bad.body = "PKCE with S256 is required";
        return bad;
    }
    QUrl to = redirect;
    QUrlQuery back(to);
    // When `approve` is off, no code is stored, so the client gets only the error.
    if (!approve) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        QString code = randomToken(s == Google ? "4/0Ab+" : "code.");
        Code c { clientId(s), redirect.toString(), challenge, QDateTime::currentDateTimeUtc() };
        // Unless offline access is asked for, the stored code carries a marker that later stops
        // `token` from issuing a refresh token.
        if (s == Dropbox && q.value(QStringLiteral("token_access_type")) != QLatin1String("offline"))
            c.clientId += QStringLiteral("#online"); // no refresh token for this one
        m_drives[s].codes.insert(code, c);
        back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    }
    back.addQueryItem(QStringLiteral("state"),
        QString::fromLatin1(QUrl::toPercentEncoding(q.value(QStringLiteral("state")))));
    to.setQuery(back);
    Reply rep;
    rep.status = 302;
    rep.headers.push_back({ "Location", to.toEncoded() });
    return rep;
}

// Checks the client and secret rules first, then serves either code exchange or refresh. Errors
// are JSON bodies with `error` and `error_description`.
StandIn::Reply StandIn::token(Service s, const QHttpServerRequest &r)
{
    const QHash<QString, QString> f = formOf(r.body());
    auto refuse = [](int status, const char *error, const char *why) {
        return json(status, { { "error", error }, { "error_description", why } });
    };
    if (f.value(QStringLiteral("client_id")) != clientId(s))
        return refuse(401, "invalid_client", "unknown client");
    const bool hasSecret = f.contains(QStringLiteral("client_secret"));
    if (hasSecret && f.value(QStringLiteral("client_secret")) != clientSecret(s))
        return refuse(401, "invalid_client", "wrong client secret");
    // Microsoft treats the client as public and refuses any secret, while Box and Google require
    // one. Dropbox accepts either.
    if (s == Microsoft && hasSecret)
        return refuse(401, "invalid_client",
            "AADSTS700025: Client is public so neither 'client_assertion' nor "
            "'client_secret' should be presented.");
    if ((s == Box || s == Google) && !hasSecret)
        return refuse(401, "invalid_client", "client_secret is required");
    const QString grantType = f.value(QStringLiteral("grant_type"));
    Drive &d = m_drives[s];
    QJsonObject out { { "token_type", "bearer" }, { "expires_in", expiresIn } };
    if (grantType == QLatin1String("authorization_code")) {
        const QString code = f.value(QStringLiteral("code"));
        if (!d.codes.contains(code))
            return refuse(400, "invalid_grant", "unknown or used authorization code");
        // The code is removed before the remaining checks, so a failed exchange still uses it up.
        const Code c = d.codes.take(code);
        // Box codes are valid for only 30 seconds after authorization.
        if (s == Box && c.issued.secsTo(QDateTime::currentDateTimeUtc()) > 30)
            return refuse(400, "invalid_grant", "authorization code expired");
        if (f.value(QStringLiteral("redirect_uri")) != c.redirectUri)
            return refuse(400, "invalid_grant", "redirect_uri does not match");
        // Without a challenge, the secret must stand in as proof of the client.
        if (!c.challenge.isEmpty()) {
            if (challengeOf(f.value(QStringLiteral("code_verifier"))) != c.challenge.toLatin1())
                return refuse(400, "invalid_grant", "code_verifier does not match");
        } else if (!hasSecret) {
            return refuse(401, "invalid_client", "client_secret is required");
        }
        QString refresh;
        out.insert("access_token", issue(s, !c.clientId.endsWith(QLatin1String("#online")), &refresh));
        if (!refresh.isEmpty())
            out.insert("refresh_token", refresh);
        return json(200, out);
    }
    if (grantType == QLatin1String("refresh_token")) {
        const QString old = f.value(QStringLiteral("refresh_token"));
        if (!d.refresh.contains(old))
            return refuse(400, "invalid_grant", "refresh token is invalid");
        // Counted per accepted refresh, before the new tokens are issued.
        ++refreshCount[s];
        if (s == Box)
            d.refresh.remove(old); // single use
        // Box and Microsoft hand out a new refresh token each time. Google and Dropbox get only a
        // new access token and keep using the old refresh token.
        if (s == Box || s == Microsoft) {
            QString fresh;
            out.insert("access_token", issue(s, true, &fresh));
            out.insert("refresh_token", fresh);
        } else {
            out.insert("access_token", issue(s, false, nullptr));
        }
        return json(200, out);
    }
    return refuse(400, "unsupported_grant_type", "unsupported grant_type");
}
