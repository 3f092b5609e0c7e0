/*
 * Prepares the program folder's working folders and its settings file. It also derives, from a
 * drawn number, the identity texts that peers see.
 */
#include "data/Startup.h"

#include "common/Errors.h"
#include "data/AppState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void createWorkingFolders(const AppState &state)
{
    // filesPath ends in the separator, which is cut off before the folder is checked and made.
    const QString received = state.filesPath.endsWith(state.pathDelimiter)
        ? state.filesPath.chopped(state.pathDelimiter.size())
        : state.filesPath;
    for (const QString &path : { state.rootPath + state.pathDelimiter + QStringLiteral("Bmps"), received,
             state.rootPath + state.pathDelimiter + QStringLiteral("EMailAttm") }) {
        if (QFileInfo(path).isDir())
            continue;
        // mkpath also makes any missing parent folders; a folder that already exists is passed
        // over.
        if (!QDir().mkpath(path))
            throw FileError(QStringLiteral("Cannot create the folder \"%1\".").arg(path));
    }
}

void makeSettingsFilePrivate(const AppState &state)
{
    // Tovalen.ini holds the LAN password and more: whichever part writes it first, it is its owner's alone.
    const QString path = state.rootPath + QStringLiteral("/Tovalen.ini");
    QFile file(path);
    // NewOnly fails if the file appeared after the exists() check, and that failure throws rather
    // than opening a file made elsewhere.
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileError(
            QStringLiteral("Cannot create the settings file \"%1\": %2").arg(path, file.errorString()));
    file.close();
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileError(QStringLiteral("Cannot make the settings file \"%1\" private.").arg(path));
}

QString userFromProfileText(const QString &profileText)
{
    const QString identity
        = profileText.startsWith(kProfilePrefix) ? profileText.mid(kProfilePrefix.size()) : profileText;
    // The number follows the last space, so "Tovalen 1:Ann Lee 42" drops only "42"; text with no
    // space is returned whole.
    const qsizetype blank = identity.lastIndexOf(QLatin1Char(' '));
    return blank < 0 ? identity : identity.left(blank);
}

QString fixIdentity(AppState &state, int n)
{
    const QString number = QString::number(n);
    state.identityNumber = n;
    // With localUser "Ann" and n 42, the identity is "Ann 42"; with an empty or all-blank name it
    // is just "42".
    state.identityText
        = state.localUser.trimmed().isEmpty() ? number : state.localUser + QLatin1Char(' ') + number;
    state.profileText = kProfilePrefix + state.identityText;
    // Only an empty name is replaced, by the identity text; a name made only of spaces stays as it
    // is.
    if (state.localUser.isEmpty())
        state.localUser = state.profileText.mid(kProfilePrefix.size());
    return QStringLiteral("Tovalen Intranet - User: ") + state.identityText;
}
