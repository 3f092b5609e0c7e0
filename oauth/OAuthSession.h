#pragma once

#include "oauth/OAuthClient.h"
#include "oauth/TokenStore.h"

#include <QObject>
#include <functional>
#include <vector>

// The tokens of one signed-in service: kept in memory and in the service's
// token file, refreshed on demand (one refresh at a time, however many
// requests wait for it). Services and the mail reader share it.
class OAuthSession : public QObject
{
    Q_OBJECT
public:
    OAuthSession(QNetworkAccessManager *network, QObject *parent = nullptr);

    OAuthClient &client() { return m_client; }
    TokenStore &store() { return m_store; }
    const OAuthTokens &tokens() const { return m_tokens; }
    QString accessToken() const { return m_tokens.accessToken; }

    void loadTokens() { m_tokens = m_store.load(); }
    void saveTokens() { m_store.save(m_tokens); }
    // Forgets the tokens and writes the empty ones to the file.
    void clearTokens();
    // Takes tokens from a completed sign-in and saves them at once.
    void setTokens(const OAuthTokens &tokens);

    // New tokens in use (already saved), or refused: the refresh token is no
    // good (or there is none), so only a new sign-in helps. A failure says what
    // went wrong otherwise.
    void refresh(Callback<TokenAnswer> done);

private:
    OAuthClient m_client;
    TokenStore m_store;
    OAuthTokens m_tokens;
    std::vector<Callback<TokenAnswer>> m_waiting;
};
