/*
 * Keeps one service's OAuth tokens in a small text file. save writes a [TOKENS] section of
 * key=value lines with percent-encoded values through QSaveFile. load reads those keys back and
 * skips anything else.
 */
#include "cloud/oauth/TokenStore.h"

#include "common/Errors.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace {

const QByteArray kSection = QByteArrayLiteral("[TOKENS]");
constexpr qint64 kMaxFileSize = 64 * 1024; // a token file is a few lines

QByteArray line(const char *key, const QString &value)
{
    // Percent-encoded, so no token character can break the line format.
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value) + '\n';
}

} // namespace

TokenStore::TokenStore(QString path)
    : m_path(std::move(path))
{ }

OAuthTokens TokenStore::load() const
{
    OAuthTokens t;
    QFile f(m_path);
    // An empty path, a file over 64 KiB or a file that cannot be opened gives empty tokens rather
    // than an error.
    if (m_path.isEmpty() || f.size() > kMaxFileSize || !f.open(QIODevice::ReadOnly))
        return t;
    bool inSection = false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray l : lines) {
        // Spaces and a trailing carriage return are dropped, so files with CRLF line ends read the
        // same.
        l = l.trimmed();
        if (l.startsWith('[')) {
            // Any other section header stops reading until [TOKENS] appears again. A key given
            // twice keeps its last value.
            inSection = l == kSection;
            continue;
        }
        const qsizetype eq = l.indexOf('=');
        // Lines with no '=' or with an empty key are skipped.
        if (!inSection || eq <= 0)
            continue;
        const QByteArray key = l.left(eq).trimmed();
        const QString value = QUrl::fromPercentEncoding(l.mid(eq + 1).trimmed());
        // Unknown keys are ignored. An expires_at that does not parse as an ISO date gives an
        // invalid QDateTime.
        if (key == "access_token")
            t.accessToken = value;
        else if (key == "refresh_token")
            t.refreshToken = value;
        else if (key == "token_type")
            t.tokenType = value;
        else if (key == "scope")
            t.scope = value;
        else if (key == "expires_at")
            t.expiresAt = QDateTime::fromString(value, Qt::ISODate);
    }
    return t;
}

void TokenStore::save(const OAuthTokens &tokens) const
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot write the token file %1: %2").arg(m_path, f.errorString()));
    // Made owner-only before any token is written into the temporary file.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = kSection + '\n';
    text += line("access_token", tokens.accessToken);
    text += line("refresh_token", tokens.refreshToken);
    text += line("token_type", tokens.tokenType);
    text += line("scope", tokens.scope);
    // Stored in UTC. An invalid time is written empty and reads back invalid.
    text += line("expires_at",
        tokens.expiresAt.isValid() ? tokens.expiresAt.toUTC().toString(Qt::ISODate) : QString());
    f.write(text);
    // commit replaces the file only when every write succeeded; on failure the old file stays as
    // it was.
    if (!f.commit())
        throw FileError(QStringLiteral("Cannot write the token file %1: %2").arg(m_path, f.errorString()));
    // The rename keeps the temporary file's mode; say it again in case it was made wider.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
