/*
 * Finds the optional CA file named in Tovalen.ini and builds a TLS configuration that always
 * verifies the peer. When a CA file is named, only that file's certificates are trusted.
 */
#include "mail/MailTls.h"

#include "mail/MailError.h"

#include <QDir>
#include <QSettings>
#include <QSslCertificate>

QString mailCaFile(const QString &rootPath)
{
    const QSettings ini(QDir(rootPath).filePath(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
    const QString file = ini.value(QStringLiteral("Mail/CAFile")).toString().trimmed();
    // A relative name is resolved against rootPath, so "certs/ca.pem" becomes
    // rootPath/certs/ca.pem.
    if (file.isEmpty() || QDir::isAbsolutePath(file))
        return file;
    return QDir(rootPath).filePath(file);
}

QSslConfiguration mailSslConfiguration(const QString &rootPath)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    const QString caFile = mailCaFile(rootPath);
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // A file that is named but holds no PEM certificate is an error; it does not fall back to
        // the system roots.
        if (cas.isEmpty())
            throw MailError(
                QStringLiteral("The mail CA file %1 named in Tovalen.ini holds no certificate.").arg(caFile));
        config.setCaCertificates(cas);
    }
    return config;
}
