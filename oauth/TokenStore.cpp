/*
 * Keeps one service's tokens in a small text file of sections and percent-encoded key=value lines,
 * in one of two layouts, and moves them into the keyring when the process-wide secret store uses
 * one. save() writes the whole file through QSaveFile and then gives its contents to the keyring.
 * Once the keyring has them and the file has not changed, the file is rewritten with an empty
 * section. load() reads the file first and asks the keyring only when the file holds no tokens.
 */
#include "oauth/TokenStore.h"

#include "common/Errors.h"
#include "secrets/SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QByteArray kSection = QByteArrayLiteral("[TOKENS]");
const QByteArray kMailSection = QByteArrayLiteral("[tokens]");
// Neither load() nor moveToKeyring() reads a file above this size.
constexpr qint64 kMaxFileSize = 64 * 1024; // a token file is a few lines

QByteArray line(const char *key, const QString &value)
{
    // Percent-encoded, so no token character can break the line format.
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value) + '\n';
}

// One secret store shared by every TokenStore in the process, set through setSecrets(); null means
// the file alone is used.
SecretStore *sharedSecrets = nullptr;

} // namespace

void TokenStore::setSecrets(SecretStore *secrets)
{
    sharedSecrets = secrets;
}

SecretStore *TokenStore::secrets()
{
    return sharedSecrets;
}

QString TokenStore::secretKey() const
{
    // The key follows the file name without its last suffix, so a path ending in drive.tokens
    // gives "oauth/drive".
    return QStringLiteral("oauth/") + QFileInfo(m_path).completeBaseName();
}

TokenStore::TokenStore(QString path, Layout layout)
    : m_path(std::move(path))
    , m_layout(layout)
{ }

OAuthTokens TokenStore::load() const
{
    QFile f(m_path);
    OAuthTokens t;
    if (!m_path.isEmpty() && f.size() <= kMaxFileSize && f.open(QIODevice::ReadOnly))
        t = parse(f.readAll());
    // The keyring is asked only when the file gave neither token, as after moveToKeyring() has
    // emptied it.
    if (t.isEmpty() && sharedSecrets && !m_path.isEmpty())
        if (const std::optional<QString> kept = sharedSecrets->value(secretKey()))
            t = parse(kept->toUtf8());
    return t;
}

OAuthTokens TokenStore::parse(const QByteArray &text) const
{
    OAuthTokens t;
    const bool mail = m_layout == Layout::Mail;
    const QByteArray section = mail ? kMailSection : kSection;
    bool inSection = false;
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray l : lines) {
        l = l.trimmed();
        // Each header line switches reading on or off, so only key lines under this layout's own
        // header count, wherever that header stands.
        if (l.startsWith('[')) {
            inSection = l == section;
            continue;
        }
        const qsizetype eq = l.indexOf('=');
        if (!inSection || eq <= 0)
            continue;
        const QByteArray key = l.left(eq).trimmed();
        // The value is decoded once here. The mail layout's EXTRA_DATA is itself a query and is
        // decoded again below.
        const QString value = QUrl::fromPercentEncoding(l.mid(eq + 1).trimmed());
        if (mail) {
            if (key == "ACCESS_TOKEN") {
                t.accessToken = value;
            } else if (key == "REFRESH_TOKEN") {
                t.refreshToken = value;
            } else if (key == "EXTRA_DATA") {
                const QUrlQuery extra(value);
                t.tokenType = extra.queryItemValue(QStringLiteral("token_type"), QUrl::FullyDecoded);
                t.scope = extra.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded);
                t.expiresAt = QDateTime::fromString(
                    extra.queryItemValue(QStringLiteral("expires_at"), QUrl::FullyDecoded), Qt::ISODate);
            }
            continue;
        }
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
    writeFile(text(tokens));
    // writeFile() throws on failure before any keyring step, so a failed save leaves the keyring
    // as it was.
    if (!sharedSecrets || !sharedSecrets->keyringInUse())
        return;
    if (tokens.isEmpty()) {
        // Empty tokens remove the keyring copy; the file written above already holds the empty
        // section.
        sharedSecrets->remove(secretKey(), sharedSecrets);
        return;
    }
    moveToKeyring();
}

void TokenStore::moveToKeyring() const
{
    if (!sharedSecrets || !sharedSecrets->keyringInUse())
        return;
    QFile f(m_path);
    if (f.size() > kMaxFileSize || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray held = f.readAll();
    if (parse(held).isEmpty())
        return;
    // A copy of the store goes into the callback, so the answer can arrive after this object is
    // gone.
    const TokenStore file = *this;
    sharedSecrets->write(
        secretKey(), QString::fromUtf8(held), sharedSecrets, [file, held](const Status &taken) {
            // The file keeps an empty section once the keyring has its tokens, unless newer ones came
            // meanwhile.
            QFile now(file.m_path);
            // A failed keyring write, or a file that changed since it was read, leaves the file as
            // it is, so newer tokens are not blanked.
            if (!taken || !now.open(QIODevice::ReadOnly) || now.readAll() != held)
                return;
            now.close();
            try {
                file.writeFile(file.text({}));
            } catch (const FileError &e) {
                qWarning("%s", qPrintable(e.message()));
            }
        });
}

void TokenStore::writeFile(const QByteArray &text) const
{
    // QSaveFile writes a temporary file and renames it over the old one on commit, so a failed
    // write leaves the previous file whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot write the token file %1: %2").arg(m_path, f.errorString()));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(text);
    if (!f.commit())
        throw FileError(QStringLiteral("Cannot write the token file %1: %2").arg(m_path, f.errorString()));
    // The rename keeps the temporary file's mode; say it again in case it was made wider.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray TokenStore::text(const OAuthTokens &tokens) const
{
    // The expiry is written as UTC ISO text, empty when unknown, and parse() reads it back with
    // Qt::ISODate.
    const QString expires
        = tokens.expiresAt.isValid() ? tokens.expiresAt.toUTC().toString(Qt::ISODate) : QString();
    QByteArray text;
    if (m_layout == Layout::Mail) {
        QUrlQuery extra;
        extra.addQueryItem(
            QStringLiteral("token_type"), QString::fromLatin1(QUrl::toPercentEncoding(tokens.tokenType)));
        extra.addQueryItem(
            QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(tokens.scope)));
        extra.addQueryItem(
            QStringLiteral("expires_at"), QString::fromLatin1(QUrl::toPercentEncoding(expires)));
        text = kMailSection + '\n';
        text += line("ACCESS_TOKEN", tokens.accessToken);
        // These keys are written with empty values; parse() reads only ACCESS_TOKEN, REFRESH_TOKEN
        // and EXTRA_DATA.
        text += line("AUTH_TOKEN", QString());
        text += line("ACCESS_TOKEN_SECRET", QString());
        text += line("AUTH_TOKEN_SECRET", QString());
        text += line("REFRESH_TOKEN", tokens.refreshToken);
        text += line("EXTRA_DATA", extra.toString(QUrl::FullyEncoded));
    } else {
        text = kSection + '\n';
        text += line("access_token", tokens.accessToken);
        text += line("refresh_token", tokens.refreshToken);
        text += line("token_type", tokens.tokenType);
        text += line("scope", tokens.scope);
        text += line("expires_at", expires);
    }
    return text;
}
