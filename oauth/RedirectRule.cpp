/*
 * Decides whether and how a redirect is followed. The Location is resolved against the address
 * that was sent, unusable targets and https-to-http steps are refused, and the token and the
 * method go along only as the rules allow.
 */
#include "oauth/RedirectRule.h"

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &u) { return u.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

Result<RedirectStep> redirectStep(const QUrl &from, int status, const QByteArray &location,
    const QByteArray &method, const QString &service)
{
    const QUrl to = from.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = to.scheme().toLower();
    if (location.trimmed().isEmpty() || !to.isValid() || to.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Failure {
            QStringLiteral("%1 redirected the request to an address Tovalen cannot use.").arg(service)
        };
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && scheme != QLatin1String("https"))
        return Failure { QStringLiteral(
            "%1 redirected the request to an unencrypted address; it was not followed.")
                             .arg(service) };
    RedirectStep step;
    step.to = to;
    step.keepsToken = sameOrigin(from, to);
    // A 302 after a POST goes on as a GET, while 307 and 308 keep the POST.
    step.keepsMethod = status == 307 || status == 308 || method == "GET" || method == "HEAD";
    return step;
}
