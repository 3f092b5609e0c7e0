#include "files/PictureStore.h"

#include <QDir>
#include <QStorageInfo>

namespace {

constexpr auto kLockName = ".owner.lock";

QString parentOr(const QString &folder)
{
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

} // namespace

PictureStore::PictureStore(const QString &parentFolder)
    : m_folder(QDir(parentOr(parentFolder)).filePath(namePrefix() + QStringLiteral("XXXXXX")))
{
    sweepAbandoned(parentOr(parentFolder));
    if (!m_folder.isValid())
        return;
    m_lock = std::make_unique<QLockFile>(m_folder.filePath(QLatin1String(kLockName)));
    // The lock lives as long as the run: it must never be taken over as stale while we hold it.
    m_lock->setStaleLockTime(0);
    m_locked = m_lock->tryLock(0);
}

PictureStore::~PictureStore()
{
    if (m_lock)
        m_lock->unlock();
}

qint64 PictureStore::roomOnDisk() const
{
    const QStorageInfo storage(m_folder.path());
    if (!storage.isValid())
        return 0;
    constexpr qint64 kMinimumReserve = 16LL * 1024 * 1024;
    constexpr qint64 kMaximumReserve = 10LL * 1024 * 1024 * 1024;
    const qint64 reserve = qBound(kMinimumReserve, storage.bytesTotal() / 20, kMaximumReserve);
    return qMax<qint64>(0, storage.bytesAvailable() - reserve);
}

int PictureStore::sweepAbandoned(const QString &parentFolder)
{
    int removed = 0;
    const QDir parent(parentFolder);
    const QStringList stores = parent.entryList(
        { namePrefix() + QLatin1Char('*') }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : stores) {
        QDir store(parent.filePath(name));
        // A store without its lock was never ours to judge; one whose lock we can take has no owner left.
        const QString lockPath = store.filePath(QLatin1String(kLockName));
        if (!QFileInfo::exists(lockPath))
            continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        // QLockFile takes over a lock whose process is gone (by its pid) and refuses one a live run holds.
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        if (store.removeRecursively())
            ++removed;
    }
    return removed;
}
