#pragma once

#include "common/Result.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The program's secrets in the desktop's keyring (a Secret Service such as GNOME Keyring, or KWallet).
//
// The keyring answers asynchronously: what a step needs is read before it with load(), then taken from
// the cache with value(). Each secret is kept under the service "Tovalen <program folder>" and a plain
// key ("mail/3/pop", "lan/password"), so copies in different folders never share one.
//
// Where no keyring answers (no session bus, a server, a minimal session) the store says so once per run
// through fallbackNotice() and callers keep the secret in their owner-only file instead.
class SecretStore : public QObject
{
    Q_OBJECT
public:
    explicit SecretStore(const QString &programFolder, QObject *parent = nullptr);

    QString service() const { return m_service; }

    // False once the keyring failed to answer a read: callers use their files from then on.
    bool keyringInUse() const { return m_state != State::Missing; }
    // True once a read has been answered (found or not found) by the keyring.
    bool keyringConfirmed() const { return m_state == State::Present; }

    // Reads the keys into the cache; done runs once every answer is in (dropped when context is gone).
    void load(const QStringList &keys, QObject *context, std::function<void()> done);
    // The cached secret; nullopt when it is not in the keyring or was not loaded.
    std::optional<QString> value(const QString &key) const;

    // Stores the secret; the cache holds it once the keyring took it. A refusal is a Failure.
    void write(const QString &key, const QString &secret, QObject *context, std::function<void(Status)> done);
    // Removes the secret; one that is not there counts as removed.
    void remove(const QString &key, QObject *context, std::function<void(Status)> done = {});

Q_SIGNALS:
    // Once per run: where the secrets are kept when the keyring is missing or refuses one.
    void fallbackNotice(const QString &text);

private:
    enum class State { Unknown, Present, Missing };

    void markMissing(const QString &why);
    void noticeOnce(const QString &text);

    QString m_service;
    State m_state = State::Unknown;
    QHash<QString, QString> m_cache;
    bool m_noticeGiven = false;
};

// The text of the once-per-run notice when no keyring answers.
inline const QString kNoKeyringNotice
    = QStringLiteral("No desktop keyring answered: passwords and tokens stay in files in the program folder "
                     "that only you can read.");
