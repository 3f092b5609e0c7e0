/*
 * Keeps secrets in the desktop keyring through QtKeychain jobs, one job per key and operation,
 * under a service name built from the program folder's absolute path. The state moves from Unknown
 * to Present on the first answered job, or to Missing when no session bus is found or the backend
 * cannot be reached; Present is never set back to Missing. load() fills a cache that value() reads
 * at once, and write() and remove() keep that cache in step. Every callback is queued onto context
 * with a zero timer, so it runs after the caller's call returns and is dropped if context is gone.
 */
#include "secrets/SecretStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// The keyring could not be reached at all, as opposed to refusing one secret or not holding it.
bool isMissingKeyring(QKeychain::Error error)
{
    // OtherError also counts as an unreachable keyring, so it too sends callers to their files.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}

template <typename JobType> JobType *makeJob(const QString &service, const QString &key)
{
    // No parent: with the Secret Service backend a job freed while its request is out is called back after
    // it is gone. A job always finishes, and deletes itself then.
    auto *job = new JobType(service, nullptr);
    job->setAutoDelete(true);
    // Never QtKeychain's own plain-text file: the callers keep their owner-only files instead.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

namespace {

// Without a session bus no keyring can answer; asking would only wait for the error.
bool sessionBusReachable()
{
    // An explicit bus address is taken as reachable without connecting; otherwise the per-user
    // socket under XDG_RUNTIME_DIR is looked for.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

SecretStore::SecretStore(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_service(QStringLiteral("Tovalen ") + QDir(programFolder).absolutePath())
{
    // Deciding Missing here lets load(), write() and remove() answer at once without starting any
    // job.
    if (!sessionBusReachable())
        m_state = State::Missing;
}

void SecretStore::markMissing(const QString &why)
{
    // A keyring that has already answered stays Present; a later unreachable error only logs and
    // gives the notice.
    if (m_state != State::Present)
        m_state = State::Missing;
    qInfo("Keyring: %s", qPrintable(why));
    noticeOnce(kNoKeyringNotice);
}

void SecretStore::noticeOnce(const QString &text)
{
    if (m_noticeGiven)
        return;
    m_noticeGiven = true;
    Q_EMIT fallbackNotice(text);
}

void SecretStore::load(const QStringList &keys, QObject *context, std::function<void()> done)
{
    // This counter of outstanding jobs is shared by every handler. For example, three keys start
    // it at 3, and done is queued when the third answer brings it to 0.
    auto pending = std::make_shared<qsizetype>(keys.size());
    auto finishOne = [pending, context, done] {
        if (--*pending == 0 && done)
            QTimer::singleShot(0, context, done);
    };
    // The notice is queued on this rather than on context, so it is still given if the caller's
    // context is gone.
    if (m_state == State::Missing)
        QTimer::singleShot(0, this, [this] { noticeOnce(kNoKeyringNotice); });
    // With no keys or no keyring, done still runs, queued, so callers follow one path either way.
    if (keys.isEmpty() || m_state == State::Missing) {
        if (done)
            QTimer::singleShot(0, context, done);
        return;
    }
    for (const QString &key : keys) {
        auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
        connect(job, &QKeychain::Job::finished, this, [this, key, finishOne](QKeychain::Job *j) {
            const QKeychain::Error error = j->error();
            // Any answer, found or not found, confirms the keyring.
            if (error == QKeychain::NoError) {
                m_state = State::Present;
                m_cache.insert(key, static_cast<QKeychain::ReadPasswordJob *>(j)->textData());
            } else if (error == QKeychain::EntryNotFound) {
                m_state = State::Present;
                // Not found clears any stale cached value, so value() reports nullopt.
                m_cache.remove(key);
            } else if (isMissingKeyring(error)) {
                markMissing(j->errorString());
            } else {
                qInfo("Keyring: %s cannot be read: %s", qPrintable(key), qPrintable(j->errorString()));
            }
            // Each outcome is counted, so done runs even when some reads fail.
            finishOne();
        });
        job->start();
    }
}

std::optional<QString> SecretStore::value(const QString &key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

void SecretStore::write(
    const QString &key, const QString &secret, QObject *context, std::function<void(Status)> done)
{
    if (m_state == State::Missing) {
        // The write is refused at once, with the notice text as the reason.
        QTimer::singleShot(0, context, [done] { done(Failure { kNoKeyringNotice }); });
        return;
    }
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this, [this, key, secret, context, done](QKeychain::Job *j) {
        Status result;
        if (j->error() == QKeychain::NoError) {
            m_state = State::Present;
            // The cache changes only after the keyring accepted the secret.
            m_cache.insert(key, secret);
        } else {
            if (isMissingKeyring(j->error()))
                markMissing(j->errorString());
            result
                = Failure { QStringLiteral("The keyring did not take the secret (%1): it stays in its file.")
                                .arg(j->errorString()) };
        }
        QTimer::singleShot(0, context, [done, result] { done(result); });
    });
    job->start();
}

void SecretStore::remove(const QString &key, QObject *context, std::function<void(Status)> done)
{
    // The cache entry is dropped before the keyring answers, so value() reports nullopt even if
    // the delete later fails.
    m_cache.remove(key);
    if (m_state == State::Missing) {
        // Without a keyring, removal counts as success.
        if (done)
            QTimer::singleShot(0, context, [done] { done({}); });
        return;
    }
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    connect(job, &QKeychain::Job::finished, this, [context, done](QKeychain::Job *j) {
        Status result;
        // EntryNotFound counts as removed.
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
            result = Failure {
                QStringLiteral("The keyring did not remove the secret: %1").arg(j->errorString())
            };
        if (done)
            QTimer::singleShot(0, context, [done, result] { done(result); });
    });
    job->start();
}
