#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace tethering {

// This installation's key, self-signed certificate and manager identifier, and the certificate
// fingerprints of managers we have paired with. Everything lives in one owner-only folder.
class Identity
{
public:
    bool load(const QString &folder, QString *error);
    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }

    QString folder() const { return m_folder; }
    QString managerId() const { return m_managerId; }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey privateKey() const { return m_key; }
    QByteArray fingerprint() const { return m_fingerprint; }

    // Fingerprint pinned for a manager, empty when we never paired with it.
    QByteArray knownFingerprint(const QString &managerId) const { return m_known.value(managerId); }
    void remember(const QString &managerId, const QByteArray &fingerprint);
    void forget(const QString &managerId);

    static QByteArray fingerprintOf(const QSslCertificate &certificate);

private:
    bool generate(QString *error);
    void saveKnown() const;

    QString m_folder;
    QString m_managerId;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_fingerprint;
    QHash<QString, QByteArray> m_known;
};

// Proof of the shared password, bound to both nonces and both certificate fingerprints so that a proof
// made for one link is worthless on any other. role is 'I' for the side that opened the link, 'R' for the
// other.
QByteArray pairingProof(const QString &password, char role, const QByteArray &nonceInitiator,
    const QByteArray &nonceResponder, const QByteArray &fpInitiator, const QByteArray &fpResponder);
bool equalConstantTime(const QByteArray &a, const QByteArray &b);

} // namespace tethering
