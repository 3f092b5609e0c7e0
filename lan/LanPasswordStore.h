#pragma once

#include "common/Result.h"

#include <QObject>
#include <QString>
#include <functional>

class SecretStore;

// Where the LAN password is kept: the desktop's keyring (key "lan/password") when there is one, else
// LAN/ManagerPassword in Tovalen.ini, which only its owner can read. A password found in Tovalen.ini
// (an older copy, a hand edit, a keyring that refused) is the one in use and moves to the keyring.
class LanPasswordStore
{
public:
    inline static const QString kKey = QStringLiteral("lan/password");

    LanPasswordStore(const QString &rootPath, const QString &incomingFolder, SecretStore &secrets);

    // The password in use: Tovalen.ini's, else the keyring's (once loaded), else the program's default.
    // When the keyring holds it but did not give it (locked, refused, absent this session), the default
    // would let any copy in: a random password of this run stands in, which no other copy knows.
    QString current() const;
    bool isDefault() const;
    // The password is kept in the keyring and the keyring did not give it.
    bool isUnreadable() const;

    // To the keyring when it is in use, Tovalen.ini otherwise or when the keyring refuses; done gets
    // the failure when neither took it. Throws FileError when only the file can take it and it cannot.
    void store(const QString &password, QObject *context, std::function<void(Status)> done);
    // A password in Tovalen.ini goes to the keyring and leaves the file once the keyring has it.
    void moveToKeyring(QObject *context, std::function<void(Status)> done);

private:
    QString iniPath() const;
    QString fromFile() const;
    void writeFile(const QString &password) const;
    void removeFromFile(const QString &password) const;
    // Tovalen.ini remembers that the keyring holds the password, so a keyring that does not answer later
    // is not taken for "no password was ever set".
    void markKeptInKeyring() const;
    bool keptInKeyring() const;

    QString m_rootPath;
    QString m_incomingFolder;
    SecretStore &m_secrets;
    QString m_pending; // stored while the keyring's answer is awaited
    QString m_standIn; // this run's unguessable password while the keyring's cannot be read
};

// What the user is told when the keyring holds the LAN password and did not give it.
inline const QString kLanPasswordUnreadable
    = QStringLiteral("The LAN password is kept in the desktop keyring, which did not give it: no other copy "
                     "can connect until it does. Unlock the keyring and start Tovalen again, or set the "
                     "password again in Options.");
