#include "oauth/OAuthSession.h"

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

void OAuthSession::refresh(Callback<TokenAnswer> done)
{
    if (m_tokens.refreshToken.isEmpty()) {
        done(TokenAnswer { {}, true, {} });
        return;
    }
    m_waiting.push_back(std::move(done));
    if (m_waiting.size() > 1)
        return; // one refresh serves every request that waits
    m_client.refresh(m_tokens.refreshToken, [this](Result<TokenAnswer> answer) {
        if (answer && !answer->refused) {
            OAuthTokens next = answer->tokens;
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
                answer = TokenAnswer { next, false, {} };
            } catch (const TovalenError &e) {
                answer = Failure { e.message() };
            }
        }
        std::vector<Callback<TokenAnswer>> waiting;
        waiting.swap(m_waiting);
        for (Callback<TokenAnswer> &w : waiting)
            w(answer);
    });
}
