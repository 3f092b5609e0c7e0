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
    QString current() const;
    bool isDefault() const;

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

    QString m_rootPath;
    QString m_incomingFolder;
    SecretStore &m_secrets;
    QString m_pending; // stored while the keyring's answer is awaited
};
