#pragma once

#include "cloud/oauth/OAuthTokens.h"

#include <QString>

// One service's tokens in its own file, section "TOKENS". The file is readable
// by its owner only and is replaced whole (temporary name, then rename), so a
// crash never leaves half a token behind.
class TokenStore
{
public:
    explicit TokenStore(QString path = QString());

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Nothing when the file or its section is missing or unreadable.
    OAuthTokens load() const;
    // Throws FileError when the file cannot be written.
    void save(const OAuthTokens &tokens) const;

private:
    QString m_path;
};
