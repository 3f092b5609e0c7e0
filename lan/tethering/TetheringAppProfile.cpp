/*
 * An application's local profile as its manager offers it: it holds its id, group, text and
 * enabled flag, and it calls the manager's private profilesChanged when any of them changes while
 * a manager is set. It keeps a map from remote profile id to manager id for the profiles it has
 * connected. It turns sendStream calls into OutgoingItems queued on the paired link to the target
 * manager. Connecting and sending both check again that the link is paired and still lists the
 * profile.
 */
#include "lan/tethering/TetheringAppProfile.h"

#include "lan/tethering/Link.h"
#include "lan/tethering/TetheringManager.h"
#include "lan/tethering/TetheringManager_p.h"

#include <QFileInfo>
#include <QUuid>

namespace tethering {

TetheringAppProfile::TetheringAppProfile(QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

TetheringAppProfile::~TetheringAppProfile() = default;

TetheringManager *TetheringAppProfile::manager() const
{
    return m_manager;
}
QString TetheringAppProfile::group() const
{
    return m_group;
}
QString TetheringAppProfile::text() const
{
    return m_text;
}
bool TetheringAppProfile::isEnabled() const
{
    return m_enabled;
}
QString TetheringAppProfile::identifier() const
{
    return m_id;
}
QString TetheringAppProfile::lastError() const
{
    return m_lastError;
}

void TetheringAppProfile::setManager(TetheringManager *manager)
{
    // This early return keeps a profile from being appended twice to the same manager's list.
    if (m_manager == manager)
        return;
    TetheringManager *old = m_manager;
    m_manager = manager;
    // Connections named profiles reached through the old manager, so none carry over.
    m_connected.clear();
    if (old)
        old->d->profilesChanged();
    if (manager) {
        manager->d->m_profiles.removeAll(nullptr);
        manager->d->m_profiles.append(this);
        manager->d->profilesChanged();
    }
}

void TetheringAppProfile::setGroup(const QString &group)
{
    m_group = group;
    if (m_manager)
        m_manager->d->profilesChanged();
}

void TetheringAppProfile::setText(const QString &text)
{
    m_text = text;
    if (m_manager)
        m_manager->d->profilesChanged();
}

void TetheringAppProfile::setEnabled(bool enabled)
{
    // Unlike setGroup and setText, an unchanged value does not notify the manager.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_manager)
        m_manager->d->profilesChanged();
}

void TetheringAppProfile::setStreamFilter(StreamFilter filter)
{
    m_filter = std::move(filter);
}

void TetheringAppProfile::setReserveExemption(ReserveExemption exemption)
{
    m_reserveExemption = std::move(exemption);
}

bool TetheringAppProfile::connectProfile(const RemoteProfile &profile)
{
    Link *link = m_manager ? m_manager->d->pairedLink(profile.managerIdentifier) : nullptr;
    // A refused connect also forgets any earlier connection to that profile id. The map is keyed
    // by profile id alone, so connecting the same id on another manager replaces the entry.
    if (!m_enabled || !link || !link->hasProfile(profile.profileIdentifier)) {
        m_connected.remove(profile.profileIdentifier);
        return false;
    }
    m_connected.insert(profile.profileIdentifier, profile.managerIdentifier);
    return true;
}

void TetheringAppProfile::disconnectProfile(const RemoteProfile &profile)
{
    m_connected.remove(profile.profileIdentifier);
}

bool TetheringAppProfile::isConnected(const RemoteProfile &profile) const
{
    // value() gives an empty string for a missing key, so without the empty check a profile with
    // an empty manager id would count as connected.
    return m_connected.value(profile.profileIdentifier) == profile.managerIdentifier
        && !profile.managerIdentifier.isEmpty();
}

quint64 TetheringAppProfile::sendStream(
    const RemoteProfile &profile, const QString &description, const QString &filePath)
{
    // Checks that the file is a regular, readable file now, and stores its absolute path so later
    // reads do not depend on the working directory. 0 reports failure, with lastError set.
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable()) {
        m_lastError = QStringLiteral("cannot read %1").arg(filePath);
        return 0;
    }
    return send(profile, description, info.absoluteFilePath(), {});
}

quint64 TetheringAppProfile::sendStream(
    const RemoteProfile &profile, const QString &description, const QByteArray &content)
{
    return send(profile, description, {}, content);
}

quint64 TetheringAppProfile::send(const RemoteProfile &profile, const QString &description,
    const QString &filePath, const QByteArray &content)
{
    Link *link = m_manager ? m_manager->d->pairedLink(profile.managerIdentifier) : nullptr;
    // The connection may be stale: the link can have closed or the peer can have withdrawn the
    // profile since connectProfile.
    if (!isConnected(profile) || !link || !link->hasProfile(profile.profileIdentifier)) {
        m_lastError = QStringLiteral("profile %1 is not connected").arg(profile.profileText);
        return 0;
    }
    // The limit counts UTF-8 bytes, not characters: a description of 100 two-byte characters
    // counts as 200.
    if (description.toUtf8().size() > wire::kMaxDescription) {
        m_lastError = QStringLiteral("description longer than %1 bytes").arg(wire::kMaxDescription);
        return 0;
    }
    OutgoingItem item;
    // Ids come from the manager's counter and are shared by all of its profiles; m_sendOwners maps
    // each id back to this profile.
    item.id = m_manager->d->m_nextSendId++;
    item.fromProfile = m_id;
    item.toProfile = profile.profileIdentifier;
    item.description = description;
    item.filePath = filePath;
    item.content = content;
    m_manager->d->m_sendOwners.insert(item.id, this);
    link->enqueue(item);
    m_lastError.clear();
    return item.id;
}

} // namespace tethering
