#include "lan/TetheringLan.h"

#include <QSettings>
#include <QTimer>

namespace {
// Every copy must know the same manager password; it can be changed in Tovalen.ini.
const QString kDefaultManagerPassword = QStringLiteral("2736");
} // namespace

TetheringLan::TetheringLan(const Settings &settings, QObject *parent)
    : LanLayer(parent)
    , m_password(settings.password)
{
    LrkpOpyol4.setObjectName(QStringLiteral("LrkpOpyol4"));
    LrkpOpyol4.setText(QStringLiteral("MediaReceiverManager1"));
    LrkpOpyol4.setAllowedAdapters(QStringLiteral("Network"));
    LrkpOpyol4.setPassword(settings.password);
    LrkpOpyol4.setIdentityFolder(settings.identityFolder);
    LrkpOpyol4.setIncomingFolder(settings.incomingFolder);
    if (settings.discoveryPort != 0)
        LrkpOpyol4.setDiscoveryPort(settings.discoveryPort);
    TetheringAppProfile1.setObjectName(QStringLiteral("TetheringAppProfile1"));
    TetheringAppProfile1.setManager(&LrkpOpyol4);
    TetheringAppProfile1.setGroup(QStringLiteral("a"));

    connect(
        &LrkpOpyol4, &tethering::TetheringManager::managersDiscovered, this, &LanLayer::endManagersDiscovery);
    connect(&LrkpOpyol4, &tethering::TetheringManager::profilesDiscovered, this,
        [this](const QList<tethering::RemoteProfile> &) { Q_EMIT endProfilesDiscovery(); });
    connect(&LrkpOpyol4, &tethering::TetheringManager::pairingSuspended, this, &LanLayer::pairingSuspended);
    connect(&LrkpOpyol4, &tethering::TetheringManager::remoteManagerShutdown, this,
        &LanLayer::remoteManagerShutdown);
    connect(
        &LrkpOpyol4, &tethering::TetheringManager::passwordRequested, this,
        [this](const QString &, QString *password) { *password = m_password; }, Qt::DirectConnection);
    connect(
        &TetheringAppProfile1, &tethering::TetheringAppProfile::sendProgress, this, &LanLayer::sendProgress);
    connect(
        &TetheringAppProfile1, &tethering::TetheringAppProfile::sendFinished, this, &LanLayer::sendFinished);
    connect(&TetheringAppProfile1, &tethering::TetheringAppProfile::resourceReceived, this,
        &LanLayer::resourceReceived, Qt::QueuedConnection);
}

void TetheringLan::setStreamFilter(tethering::StreamFilter filter)
{
    TetheringAppProfile1.setStreamFilter(std::move(filter));
}

void TetheringLan::setIncomingFolder(const QString &folder)
{
    LrkpOpyol4.setIncomingFolder(folder);
}

void TetheringLan::setPassword(const QString &password)
{
    m_password = password;
    LrkpOpyol4.setPassword(password);
}

void TetheringLan::enable(const QString &profileText)
{
    TetheringAppProfile1.setText(profileText);
    TetheringAppProfile1.setEnabled(true);
    LrkpOpyol4.setEnabled(true);
}

void TetheringLan::discoverManagers()
{
    LrkpOpyol4.discoverManagers();
}

void TetheringLan::discoverManagersAt(const QString &address)
{
    LrkpOpyol4.discoverManagers(address);
}

QList<LanLayer::RemoteManager> TetheringLan::pairedManagers() const
{
    return LrkpOpyol4.pairedManagers();
}

void TetheringLan::pairManager(const RemoteManager &manager)
{
    LrkpOpyol4.pairManager(manager);
}

void TetheringLan::unpairManager(const RemoteManager &manager)
{
    LrkpOpyol4.unpairManager(manager);
}

QList<LanLayer::RemoteProfile> TetheringLan::remoteProfiles() const
{
    return LrkpOpyol4.remoteProfiles();
}

bool TetheringLan::connectProfile(const RemoteProfile &profile)
{
    return TetheringAppProfile1.connectProfile(profile);
}

void TetheringLan::disconnectProfile(const RemoteProfile &profile)
{
    TetheringAppProfile1.disconnectProfile(profile);
}

quint64 TetheringLan::sendStream(
    const RemoteProfile &profile, const QString &description, const QString &filePath)
{
    return reportRefusal(TetheringAppProfile1.sendStream(profile, description, filePath));
}

quint64 TetheringLan::sendBytes(
    const RemoteProfile &profile, const QString &description, const QByteArray &content)
{
    return reportRefusal(TetheringAppProfile1.sendStream(profile, description, content));
}

quint64 TetheringLan::reportRefusal(quint64 id)
{
    if (id != 0)
        return id;
    // Refused at once (no link, unreadable file): report it like any other
    // failed send, after the caller has its id.
    const quint64 refused = kRefusedIds | ++m_refused;
    const QString error = TetheringAppProfile1.lastError();
    QTimer::singleShot(0, this, [this, refused, error] {
        Q_EMIT sendFinished(
            refused, false, error.isEmpty() ? QStringLiteral("The peer is not linked.") : error);
    });
    return refused;
}

TetheringLan::Settings lanSettingsFromIni(const QString &rootPath, const QString &incomingFolder)
{
    QSettings ini(rootPath + QStringLiteral("/Tovalen.ini"), QSettings::IniFormat);
    TetheringLan::Settings s;
    s.identityFolder = rootPath + QStringLiteral("/LanIdentity");
    s.incomingFolder = incomingFolder;
    s.password = ini.value(QStringLiteral("LAN/ManagerPassword"), kDefaultManagerPassword).toString();
    s.discoveryPort = quint16(ini.value(QStringLiteral("LAN/DiscoveryPort"), 0).toUInt());
    return s;
}
