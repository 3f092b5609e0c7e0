/*
 * Adapts the tethering layer's manager and application profile to the LanLayer interface. The
 * constructor sets both up from Settings and passes their signals on as LanLayer's own. Most
 * methods then forward to one of the two. A send refused at once still gets an id and a failed
 * sendFinished, delivered a moment later, so callers see every send end the same way.
 * lanSettingsFromIni builds the Settings from the program's ini file.
 */
#include "lan/TetheringLan.h"

#include "data/Startup.h"
#include "lan/MessageCatalogue.h"

#include <QSettings>
#include <QTimer>

namespace {
// Every copy must know the same manager password; it can be changed in Tovalen.ini.
const QString kDefaultManagerPassword = QStringLiteral("2736");
} // namespace

// The manager is configured before the profile is attached to it. All signal wiring happens here,
// so nothing is relayed until the object is constructed.
TetheringLan::TetheringLan(const Settings &settings, QObject *parent)
    : LanLayer(parent)
    , m_password(settings.password)
{
    tetheringManager.setObjectName(QStringLiteral("tetheringManager"));
    tetheringManager.setText(QStringLiteral("MediaReceiverManager1"));
    tetheringManager.setAllowedAdapters(QStringLiteral("Network"));
    tetheringManager.setPassword(settings.password);
    tetheringManager.setIdentityFolder(settings.identityFolder);
    tetheringManager.setIncomingFolder(settings.incomingFolder);
    // A port of 0 leaves the manager on the layer's default discovery port.
    if (settings.discoveryPort != 0)
        tetheringManager.setDiscoveryPort(settings.discoveryPort);
    appProfile.setObjectName(QStringLiteral("appProfile"));
    appProfile.setManager(&tetheringManager);
    appProfile.setGroup(QStringLiteral("a"));
    // Messages and mail accounts end up in tables, not beside the received files: a disk that the files
    // filled to its reserve must not silence the conversation.
    appProfile.setReserveExemption([](const QString &description, qint64) {
        // The kind comes only from the description. The size argument is ignored, so a text or
        // mail account of any size is exempt.
        const Catalogue::Kind kind = Catalogue::kindOf(description);
        return kind == Catalogue::Kind::Text || kind == Catalogue::Kind::EMail;
    });

    connect(&tetheringManager, &tethering::TetheringManager::managersDiscovered, this,
        &LanLayer::endManagersDiscovery);
    // Only profiles whose text carries the program's prefix get a user name in the known-managers
    // list. endProfilesDiscovery is emitted after that naming, so listeners already see the names.
    connect(&tetheringManager, &tethering::TetheringManager::profilesDiscovered, this,
        [this](const QList<tethering::RemoteProfile> &profiles) {
            // The list of known computers shows them by the user names the program shows.
            for (const tethering::RemoteProfile &p : profiles)
                if (p.profileText.startsWith(kProfilePrefix))
                    tetheringManager.nameKnownManager(
                        p.managerIdentifier, userFromProfileText(p.profileText));
            Q_EMIT endProfilesDiscovery();
        });
    connect(&tetheringManager, &tethering::TetheringManager::knownManagersFull, this,
        &LanLayer::knownManagersFull);
    connect(
        &tetheringManager, &tethering::TetheringManager::pairingSuspended, this, &LanLayer::pairingSuspended);
    connect(
        &tetheringManager, &tethering::TetheringManager::passwordMismatch, this, &LanLayer::passwordMismatch);
    connect(&tetheringManager, &tethering::TetheringManager::remoteManagerShutdown, this,
        &LanLayer::remoteManagerShutdown);
    // The slot writes the answer through the pointer it is handed. A direct connection fills it
    // before the emitting call returns; a queued one would run after the manager had already gone
    // on without it.
    connect(
        &tetheringManager, &tethering::TetheringManager::passwordRequested, this,
        [this](const QString &, QString *password) { *password = m_password; }, Qt::DirectConnection);
    connect(&appProfile, &tethering::TetheringAppProfile::sendProgress, this, &LanLayer::sendProgress);
    connect(&appProfile, &tethering::TetheringAppProfile::sendFinished, this, &LanLayer::sendFinished);
    connect(&appProfile, &tethering::TetheringAppProfile::receiveProgress, this, &LanLayer::receiveProgress);
    connect(
        &appProfile, &tethering::TetheringAppProfile::receiveAbandoned, this, &LanLayer::receiveAbandoned);
    // Queued: a received resource is handled on a later turn of this object's event loop, not
    // inside the profile's own call.
    connect(&appProfile, &tethering::TetheringAppProfile::resourceReceived, this, &LanLayer::resourceReceived,
        Qt::QueuedConnection);
}

void TetheringLan::setStreamFilter(tethering::StreamFilter filter)
{
    appProfile.setStreamFilter(std::move(filter));
}

void TetheringLan::setIncomingFolder(const QString &folder)
{
    tetheringManager.setIncomingFolder(folder);
}

void TetheringLan::setPassword(const QString &password)
{
    // The copy is kept because the passwordRequested handler answers from m_password, not from the
    // manager.
    m_password = password;
    tetheringManager.setPassword(password);
}

void TetheringLan::enable(const QString &profileText)
{
    // The profile gets its text and is enabled before the manager itself is switched on.
    appProfile.setText(profileText);
    appProfile.setEnabled(true);
    tetheringManager.setEnabled(true);
}

void TetheringLan::discoverManagers()
{
    tetheringManager.discoverManagers();
}

void TetheringLan::discoverManagersAt(const QString &address)
{
    tetheringManager.discoverManagers(address);
}

QList<LanLayer::RemoteManager> TetheringLan::pairedManagers() const
{
    return tetheringManager.pairedManagers();
}

void TetheringLan::pairManager(const RemoteManager &manager)
{
    tetheringManager.pairManager(manager);
}

void TetheringLan::unpairManager(const RemoteManager &manager)
{
    tetheringManager.unpairManager(manager);
}

QList<LanLayer::RemoteProfile> TetheringLan::remoteProfiles() const
{
    return tetheringManager.remoteProfiles();
}

bool TetheringLan::connectProfile(const RemoteProfile &profile)
{
    return appProfile.connectProfile(profile);
}

void TetheringLan::disconnectProfile(const RemoteProfile &profile)
{
    appProfile.disconnectProfile(profile);
}

quint64 TetheringLan::sendStream(
    const RemoteProfile &profile, const QString &description, const QString &filePath)
{
    // Both send paths go through the profile's sendStream overloads, where an id of 0 means the
    // send was refused.
    return reportRefusal(appProfile.sendStream(profile, description, filePath));
}

quint64 TetheringLan::sendBytes(
    const RemoteProfile &profile, const QString &description, const QByteArray &content)
{
    return reportRefusal(appProfile.sendStream(profile, description, content));
}

// A nonzero id is passed through unchanged. For a refusal, the top bit is set and the counter is
// added below it. The first refusal is therefore (1 << 63) | 1, the second (1 << 63) | 2, and each
// gets its own id.
quint64 TetheringLan::reportRefusal(quint64 id)
{
    if (id != 0)
        return id;
    // Refused at once (no link, unreadable file): report it like any other
    // failed send, after the caller has its id.
    const quint64 refused = kRefusedIds | ++m_refused;
    // The error is read now and captured by value, so the deferred signal reports this refusal's
    // reason.
    const QString error = appProfile.lastError();
    // A zero-delay timer emits sendFinished from the event loop, after reportRefusal has returned
    // the id to the caller.
    QTimer::singleShot(0, this, [this, refused, error] {
        Q_EMIT sendFinished(
            refused, false, error.isEmpty() ? QStringLiteral("The peer is not linked.") : error);
    });
    return refused;
}

QList<tethering::KnownManager> TetheringLan::knownManagers() const
{
    return tetheringManager.knownManagers();
}

bool TetheringLan::knownManagersUnreadable() const
{
    return tetheringManager.knownManagersUnreadable();
}

Status TetheringLan::forgetKnownManager(const QString &managerIdentifier)
{
    // The manager's lastError is folded into the user-facing message; an empty Status means
    // success.
    if (!tetheringManager.forgetManager(managerIdentifier))
        return Failure { QStringLiteral("The list of known computers could not be changed: %1.")
                             .arg(tetheringManager.lastError()) };
    return {};
}

Status TetheringLan::forgetAllKnownManagers()
{
    if (!tetheringManager.forgetAllManagers())
        return Failure { QStringLiteral("The list of known computers could not be emptied: %1.")
                             .arg(tetheringManager.lastError()) };
    return {};
}

void TetheringLan::setPinOnPairing(bool on)
{
    tetheringManager.setPinOnPairing(on);
}

Status TetheringLan::pinManager(const QString &managerIdentifier)
{
    if (!tetheringManager.pinManager(managerIdentifier))
        return Failure { tetheringManager.lastError() };
    // After pinning, the manager is named from any currently listed profile with the program's
    // prefix, as profile discovery does.
    for (const tethering::RemoteProfile &p : tetheringManager.remoteProfiles())
        if (p.managerIdentifier == managerIdentifier && p.profileText.startsWith(kProfilePrefix))
            tetheringManager.nameKnownManager(managerIdentifier, userFromProfileText(p.profileText));
    return {};
}

// A manager's identity is its fingerprint as the tethering manager reports it.
QByteArray TetheringLan::identityOf(const QString &managerIdentifier) const
{
    return tetheringManager.managerFingerprint(managerIdentifier);
}

TetheringLan::Settings lanSettingsFromIni(const QString &rootPath, const QString &incomingFolder)
{
    // The ini file sits directly under rootPath; a missing file or key falls back to the defaults
    // given below.
    QSettings ini(rootPath + QStringLiteral("/Tovalen.ini"), QSettings::IniFormat);
    TetheringLan::Settings s;
    s.identityFolder = rootPath + QStringLiteral("/LanIdentity");
    s.incomingFolder = incomingFolder;
    s.password = ini.value(QStringLiteral("LAN/ManagerPassword"), kDefaultManagerPassword).toString();
    // A missing key yields 0, which the constructor treats as the layer's default port.
    s.discoveryPort = quint16(ini.value(QStringLiteral("LAN/DiscoveryPort"), 0).toUInt());
    return s;
}
