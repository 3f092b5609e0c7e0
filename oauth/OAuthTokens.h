#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// What a token endpoint hands out. Empty fields mean "none".
struct OAuthTokens
{
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    QString scope;
    QDateTime expiresAt; // UTC; invalid when the service did not say

    bool isEmpty() const { return accessToken.isEmpty() && refreshToken.isEmpty(); }
};
Q_DECLARE_METATYPE(OAuthTokens)
