#include "cloud/oauth/OAuthSession.h"

#include "common/Errors.h"

OAuthSession::OAuthSession(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_client(network)
{ }

void OAuthSession::clearTokens()
{
    m_tokens = OAuthTokens();
    m_store.save(m_tokens);
}

void OAuthSession::setTokens(const OAuthTokens &tokens)
{
    m_store.save(tokens);
    m_tokens = tokens;
}

void OAuthSession::refresh(Refreshed done)
{
    if (m_tokens.refreshToken.isEmpty()) {
        done(false, true, QString());
        return;
    }
    m_waiting.push_back(std::move(done));
    if (m_waiting.size() > 1)
        return; // one refresh serves every request that waits
    m_client.refresh(
        m_tokens.refreshToken, [this](const OAuthTokens &fresh, const QString &error, bool refused) {
            bool ok = error.isEmpty();
            QString why = error;
            if (ok) {
                OAuthTokens next = fresh;
                // Services that do not rotate send no new refresh token: keep the one we have.
                if (next.refreshToken.isEmpty())
                    next.refreshToken = m_tokens.refreshToken;
                if (next.scope.isEmpty())
                    next.scope = m_tokens.scope;
                // A rotated refresh token replaces the old one for good: store it
                // before anything uses the new access token.
                try {
                    m_store.save(next);
                    m_tokens = next;
                } catch (const TovalenError &e) {
                    ok = false;
                    why = e.message();
                }
            }
            std::vector<Refreshed> waiting;
            waiting.swap(m_waiting);
            for (Refreshed &w : waiting)
                w(ok, !ok && refused, why);
        });
}
