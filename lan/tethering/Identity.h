#pragma once

#include "lan/tethering/KnownManager.h"

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <memory>

namespace tethering {

class TlsContext;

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
    // TLS settings with this certificate and key, shared by every connection.
    std::shared_ptr<const TlsContext> tlsContext() const { return m_tls; }

    // Fingerprint pinned for a manager, empty when we never paired with it.
    QByteArray knownFingerprint(const QString &managerId) const
    {
        return m_known.value(managerId).fingerprint;
    }
    // Whether a manager that is not pinned yet may pair (and be pinned); false with the reason when the pin
    // file could not be read or every pin is of a manager seen lately.
    bool canPinNew(QString *why) const;
    // Pins the manager, or notes that it was seen again (and where); false when it cannot be pinned (see
    // canPinNew) or another certificate is pinned for it.
    bool remember(const QString &managerId, const QByteArray &fingerprint, const QString &address = {});
    // Where pinned managers were last seen (those that have been seen anywhere).
    QStringList lastAddresses() const;
    // False when the pin file could not be read or written.
    bool forget(const QString &managerId);
    // Forgets every pin; an unreadable pin file is set aside first (see resetPins).
    bool forgetAll(QString *error);
    QList<KnownManager> knownManagers() const;
    // Notes the names a pinned manager goes by (an empty one stays as it was); written only on a change.
    // False when the manager is not pinned.
    bool nameKnown(const QString &managerId, const QString &managerName, const QString &userName);
    bool pinsUnreadable() const { return m_pinsUnreadable; }
    // After an unreadable pin file: keeps it aside under another name and starts an empty list.
    bool resetPins(QString *error);
    void setMaxPins(int count) { m_maxPins = count; }
    int pinCount() const { return int(m_known.size()); }

    // Pins of managers seen within this time are never dropped to make room for a new one.
    static constexpr qint64 kProtectedSeconds = 30LL * 24 * 3600;
    static constexpr int kDefaultMaxPins = 512;

    static QByteArray fingerprintOf(const QSslCertificate &certificate);
    // SHA-256 of the certificate as encoded: nothing to parse.
    static QByteArray fingerprintOfDer(const QByteArray &der);

private:
    bool generate(QString *error);
    bool saveKnown() const;
    bool loadKnown();

    QString m_folder;
    QString m_managerId;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_fingerprint;
    std::shared_ptr<const TlsContext> m_tls;
    struct Pin
    {
        QByteArray fingerprint;
        qint64 lastSeen = 0; // seconds since the epoch
        QString address; // where it was last seen; empty in files written before addresses were kept
        QString name; // the computer's, as it announced itself
        QString user; // the application's name for it
    };
    QHash<QString, Pin> m_known;
    bool m_pinsUnreadable = false;
    int m_maxPins = kDefaultMaxPins;
};

bool equalConstantTime(const QByteArray &a, const QByteArray &b);

} // namespace tethering
