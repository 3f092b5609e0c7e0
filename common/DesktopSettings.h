#pragma once

#include <QSettings>
#include <QString>

// The desktop switches of the Options window, kept in Tovalen.ini in the program folder.
namespace DesktopSettings {

inline QString iniPath(const QString &rootPath)
{
    return rootPath + QStringLiteral("/Tovalen.ini");
}
// A desktop notification when something arrives while the window is not active (on by default).
inline bool notifications(const QString &rootPath)
{
    return QSettings(iniPath(rootPath), QSettings::IniFormat)
        .value(QStringLiteral("Desktop/Notifications"), true)
        .toBool();
}
// A tray icon with the unread arrivals; closing the window keeps the program there (off by default).
inline bool tray(const QString &rootPath)
{
    return QSettings(iniPath(rootPath), QSettings::IniFormat)
        .value(QStringLiteral("Desktop/Tray"), false)
        .toBool();
}
inline bool store(const QString &rootPath, const QString &key, bool on)
{
    QSettings s(iniPath(rootPath), QSettings::IniFormat);
    s.setValue(QStringLiteral("Desktop/") + key, on);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace DesktopSettings
