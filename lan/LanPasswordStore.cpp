#include "lan/LanPasswordStore.h"

#include "common/Errors.h"
#include "lan/TetheringLan.h"
#include "secrets/SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString kIniKey = QStringLiteral("LAN/ManagerPassword");
const QString kInKeyringKey = QStringLiteral("LAN/PasswordInKeyring");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString defaultPassword()
{
    // The built-in default is what the LAN settings reader gives where no Tovalen.ini exists.
    QTemporaryDir none;
    return lanSettingsFromIni(none.path(), none.path()).password;
}

} // namespace

LanPasswordStore::LanPasswordStore(
    const QString &rootPath, const QString &incomingFolder, SecretStore &secrets)
    : m_rootPath(rootPath)
    , m_incomingFolder(incomingFolder)
    , m_secrets(secrets)
    , m_standIn(QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16)
          + QByteArray::number(QRandomGenerator::system()->generate64(), 16)))
{ }

QString LanPasswordStore::iniPath() const
{
    return m_rootPath + QStringLiteral("/Tovalen.ini");
}

QString LanPasswordStore::fromFile() const
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    // Only a key actually present counts; otherwise the settings reader would return the default,
    // which would then be taken for a stored password.
    return ini.contains(kIniKey) ? lanSettingsFromIni(m_rootPath, m_incomingFolder).password : QString();
}

QString LanPasswordStore::current() const
{
    if (!m_pending.isEmpty())
        return m_pending;
    if (const QString file = fromFile(); !file.isEmpty())
        return file;
    if (const std::optional<QString> kept = m_secrets.value(kKey))
        return *kept;
    return keptInKeyring() ? m_standIn : defaultPassword();
}

bool LanPasswordStore::isDefault() const
{
    // Compared by value, so a password the user set equal to the default also counts as the
    // default.
    return current() == defaultPassword();
}

bool LanPasswordStore::isUnreadable() const
{
    return current() == m_standIn;
}

void LanPasswordStore::markKeptInKeyring() const
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(kInKeyringKey, true);
    ini.sync();
    // The permissions are set again after the write so that the file stays readable by its owner
    // only.
    QFile::setPermissions(iniPath(), kOwnerOnly);
}

bool LanPasswordStore::keptInKeyring() const
{
    return QSettings(iniPath(), QSettings::IniFormat).value(kInKeyringKey).toBool();
}

void LanPasswordStore::writeFile(const QString &password) const
{
    const QString path = iniPath();
    const QString failed = QStringLiteral("Cannot store the LAN password in \"%1\".").arg(path);
    // The file holds a secret: it is made for its owner's eyes before anything goes in.
    if (!QFileInfo::exists(path)) {
        QFile made(path);
        // NewOnly fails when the file appeared after the exists check, and that failure throws.
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileError(failed + QLatin1Char(' ') + made.errorString());
    }
    if (!QFile::setPermissions(path, kOwnerOnly))
        throw FileError(failed);
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(kIniKey, password);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw FileError(failed);
    }
    QFile::setPermissions(path, kOwnerOnly);
    // Read back the way the LAN side reads it: only a password that took counts.
    if (lanSettingsFromIni(m_rootPath, m_incomingFolder).password != password)
        throw FileError(failed);
}

void LanPasswordStore::removeFromFile(const QString &password) const
{
    // A password written to the file meanwhile stays there.
    if (fromFile() != password)
        return;
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.remove(kIniKey);
    ini.sync();
    QFile::setPermissions(iniPath(), kOwnerOnly);
}

void LanPasswordStore::store(const QString &password, QObject *context, std::function<void(Status)> done)
{
    // Without a keyring the file is written at once and a FileError reaches the caller; done runs
    // only after a successful write.
    if (!m_secrets.keyringInUse()) {
        writeFile(password);
        done({});
        return;
    }
    // Until the keyring answers, current() returns this password.
    m_pending = password;
    m_secrets.write(kKey, password, context, [this, password, done](Status taken) {
        // A later store of another password keeps its own pending value.
        if (m_pending == password)
            m_pending.clear();
        if (taken) {
            markKeptInKeyring();
            // Passing what the file holds now removes whatever password is in it.
            removeFromFile(fromFile());
            done({});
            return;
        }
        // The keyring refused, so the file takes the password and done still reports a failure
        // that says where the password went; a file that cannot take it reports the file error to
        // done instead of throwing.
        try {
            writeFile(password);
            done(Failure {
                QStringLiteral("The keyring did not take the LAN password; it is kept in Tovalen.ini.") });
        } catch (const FileError &e) {
            done(Failure { e.message() });
        }
    });
}

void LanPasswordStore::moveToKeyring(QObject *context, std::function<void(Status)> done)
{
    const QString password = fromFile();
    // With nothing in the file or no keyring, done reports success and nothing is touched.
    if (password.isEmpty() || !m_secrets.keyringInUse()) {
        done({});
        return;
    }
    m_secrets.write(kKey, password, context, [this, password, done](Status taken) {
        if (taken) {
            markKeptInKeyring();
            // removeFromFile leaves the file alone unless it still holds the password that was
            // moved.
            removeFromFile(password);
        }
        done(taken);
    });
}
