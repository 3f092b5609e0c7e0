#pragma once

#include "oauth/OAuthTokens.h"

#include <QString>

// One service's tokens in its own file, section "TOKENS" (or the mail
// reader's "tokens" with its upper-case keys). The file is readable
// by its owner only and is replaced whole (temporary name, then rename), so a
// crash never leaves half a token behind.
class TokenStore
{
public:
    // Cloud: section "TOKENS", lower-case keys. Mail: section "tokens", the
    // keys ACCESS_TOKEN ... EXTRA_DATA, the type, scope and expiry in EXTRA_DATA.
    enum class Layout { Cloud, Mail };

    explicit TokenStore(QString path = QString(), Layout layout = Layout::Cloud);

    void setLayout(Layout layout) { m_layout = layout; }

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Nothing when the file or its section is missing or unreadable.
    OAuthTokens load() const;
    // Throws FileError when the file cannot be written.
    void save(const OAuthTokens &tokens) const;

private:
    QString m_path;
    Layout m_layout = Layout::Cloud;
};
