/*
 * Converts an account's security choice to and from the names kept in Tovalen.ini, reads and
 * writes that choice per account, and turns a choice plus a port into what one connection does.
 * storedMailSecurity and storeMailSecurity both build their key with settingKey, so a value read
 * back is found under the key it was written to. mailSecurityFromName matches against
 * mailSecurityName's output, so the two stay in step. connectionSecurity touches no storage: it
 * uses only the two port lists and the choice.
 */
#include "mail/MailSecurity.h"

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QSettings>

namespace {

// Ports on which TLS starts with the first byte.
constexpr int kImplicitPorts[] = { 995, 465 };
// Ports on which the connection starts plain and is upgraded with STARTTLS/STLS.
constexpr int kStartTlsPorts[] = { 110, 25, 587 };

// For example, the account name "a/b" gives the key "MailSecurity/a%2Fb".
QString settingKey(const QString &accountName)
{
    // Account names may hold '/' or '\\', which QSettings reads as groups.
    return QStringLiteral("MailSecurity/")
        + QString::fromLatin1(accountName.toUtf8().toPercentEncoding(QByteArray(), QByteArray(" ")));
}

} // namespace

QString mailSecurityName(MailSecurity security)
{
    switch (security) {
    case MailSecurity::SslTls:
        return QStringLiteral("SSL/TLS");
    case MailSecurity::StartTls:
        return QStringLiteral("STARTTLS");
    case MailSecurity::None:
        break;
    }
    return QStringLiteral("None");
}

MailSecurity mailSecurityFromName(const QString &name, MailSecurity fallback)
{
    // The comparison is exact and case-sensitive, so "starttls" or an empty value gives fallback.
    for (const MailSecurity s : { MailSecurity::SslTls, MailSecurity::StartTls, MailSecurity::None })
        if (name == mailSecurityName(s))
            return s;
    return fallback;
}

ConnectionSecurity connectionSecurity(MailSecurity security, int port)
{
    const bool implicitPort
        = std::find(std::begin(kImplicitPorts), std::end(kImplicitPorts), port) != std::end(kImplicitPorts);
    const bool startTlsPort
        = std::find(std::begin(kStartTlsPorts), std::end(kStartTlsPorts), port) != std::end(kStartTlsPorts);
    switch (security) {
    case MailSecurity::SslTls:
        // Implicit TLS everywhere except on a STARTTLS port: 587 gives {false, true}, and 2525
        // gives {true, true}.
        return { !startTlsPort, true };
    case MailSecurity::StartTls:
        // Implicit TLS only on 995 or 465; every other port upgrades with STARTTLS.
        return { implicitPort, true };
    case MailSecurity::None:
        break;
    }
    // None still connects with TLS on 995 or 465 ({true, false}), but the password never waits for
    // it.
    return { implicitPort, false };
}

MailSecurity storedMailSecurity(const QString &rootPath, const QString &accountName, int popPort)
{
    // An account with no stored value, or with an unknown one, gets this default.
    const MailSecurity fallback = popPort == 995 ? MailSecurity::SslTls : MailSecurity::StartTls;
    if (accountName.isEmpty())
        return fallback;
    const QSettings ini(QDir(rootPath).filePath(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
    return mailSecurityFromName(ini.value(settingKey(accountName)).toString(), fallback);
}

bool storeMailSecurity(const QString &rootPath, const QString &accountName, MailSecurity security)
{
    // An unnamed account has no key, so nothing is written and success is reported.
    if (accountName.isEmpty())
        return true;
    QSettings ini(QDir(rootPath).filePath(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
    ini.setValue(settingKey(accountName), mailSecurityName(security));
    // sync() is needed before status() can show whether the write failed.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
