#pragma once

#include "oauth/OAuthTokens.h"

#include <QByteArray>
#include <QString>

class SecretStore;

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

    // Nothing when the file or its section is missing or unreadable. A file whose tokens moved to the
    // keyring gives the keyring's (as read at start).
    OAuthTokens load() const;
    // Throws FileError when the file cannot be written. With a keyring the tokens then move there and the
    // file keeps an empty section; a keyring that refuses leaves them in the file.
    void save(const OAuthTokens &tokens) const;

    // The keyring every token file of this run gives its tokens to, under "oauth/<file name without
    // .ini>". Set by the main window for the run; none (the files only) by default.
    static void setSecrets(SecretStore *secrets);
    static SecretStore *secrets();
    QString secretKey() const;
    // Tokens an older copy left in the file move to the keyring.
    void moveToKeyring() const;

private:
    OAuthTokens parse(const QByteArray &text) const;
    QByteArray text(const OAuthTokens &tokens) const;
    void writeFile(const QByteArray &text) const;

    QString m_path;
    Layout m_layout = Layout::Cloud;
};
