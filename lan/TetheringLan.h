/*
 * Declares the LanLayer built on one tethering manager and one application profile. It also
 * declares the Settings it starts from and the counter that numbers ids for refused sends.
 */
#pragma once

#include "lan/LanLayer.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"

// The program's LAN manager and application profile on the tethering layer.
class TetheringLan : public LanLayer
{
    Q_OBJECT
public:
    // Read once by the constructor. Of these fields, only the incoming folder and the password can
    // be changed afterwards, through the setters.
    struct Settings
    {
        QString identityFolder; // key, certificate and known peers
        QString incomingFolder; // received content under temporary names
        QString password; // the manager password every copy shares
        quint16 discoveryPort = 0; // 0: the layer's default
    };

    explicit TetheringLan(const Settings &settings, QObject *parent = nullptr);

    void enable(const QString &profileText) override;
    void discoverManagers() override;
    void discoverManagersAt(const QString &address) override;
    QList<RemoteManager> pairedManagers() const override;
    void pairManager(const RemoteManager &manager) override;
    void unpairManager(const RemoteManager &manager) override;
    QList<RemoteProfile> remoteProfiles() const override;
    bool connectProfile(const RemoteProfile &profile) override;
    void disconnectProfile(const RemoteProfile &profile) override;
    quint64 sendStream(
        const RemoteProfile &profile, const QString &description, const QString &filePath) override;
    quint64 sendBytes(
        const RemoteProfile &profile, const QString &description, const QByteArray &content) override;
    void setStreamFilter(tethering::StreamFilter filter) override;
    void setIncomingFolder(const QString &folder) override;
    void setPassword(const QString &password) override;
    QList<tethering::KnownManager> knownManagers() const override;
    bool knownManagersUnreadable() const override;
    Status forgetKnownManager(const QString &managerIdentifier) override;
    Status forgetAllKnownManagers() override;
    void setPinOnPairing(bool on) override;
    Status pinManager(const QString &managerIdentifier) override;
    QByteArray identityOf(const QString &managerIdentifier) const override;

    // Public and constructed in this order, so the manager exists before appProfile is attached to
    // it in the constructor.
    tethering::TetheringManager tetheringManager;
    tethering::TetheringAppProfile appProfile;

private:
    quint64 reportRefusal(quint64 id);
    // The top bit marks ids made up for sends refused at once; the running count sits below it.
    static constexpr quint64 kRefusedIds = quint64(1) << 63;

    QString m_password;
    // Counts refusals; it is incremented before use, so the first made-up id carries 1.
    quint64 m_refused = 0;
};

// The LAN settings kept in Tovalen.ini in the program folder, with their defaults.
TetheringLan::Settings lanSettingsFromIni(const QString &rootPath, const QString &incomingFolder);
