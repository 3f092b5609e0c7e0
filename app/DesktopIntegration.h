#pragma once

#include "lan/ArrivalNotices.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QSystemTrayIcon;
class QWidget;
class Shell;

// The program on the desktop: a notification over D-Bus (org.freedesktop.Notifications) for each arrival
// while the window is not active, whose click brings the window back on the tab that shows it (a received
// file's notice also offers to open the received-files folder), and a tray
// icon, when the desktop has a tray and the Options switch is on, that counts unread arrivals and keeps the
// program running when the window is closed.
class DesktopIntegration : public QObject
{
    Q_OBJECT
public:
    // receivedFolder gives the received-files folder in use when the user asks for it.
    DesktopIntegration(QWidget &window, Shell &shell, QString rootPath,
        std::function<QString()> receivedFolder, QObject *parent = nullptr);
    ~DesktopIntegration() override;

    // Connected to ResourceReceiver::arrived.
    void onArrival(int kind, const QString &sender, const QString &what);
    // True when closing the window should only hide it.
    bool closesToTray() const;
    // Reads the Options switches again (the tray appears or goes).
    void reload();
    int unread() const { return m_notices.unread(); }

Q_SIGNALS:
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    void showWindowOn(int tab);
    void openReceivedFolder();
    void updateTray();

    QWidget &m_window;
    Shell &m_shell;
    QString m_rootPath;
    std::function<QString()> m_receivedFolder;
    ArrivalNotices m_notices;
    bool m_noticesOn = true;
    bool m_trayOn = false;
    QPointer<QSystemTrayIcon> m_tray;
    QHash<uint, int> m_tabOf; // notification id -> tab
};
