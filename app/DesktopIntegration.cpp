/*
 * Shows each arrival as a desktop notification over D-Bus and keeps an optional tray icon with an
 * unread count. onArrival asks ArrivalNotices whether a notice is due and sends Notify
 * asynchronously. Once the server answers with an id, it records in m_tabOf which tab that notice
 * leads to. The server's ActionInvoked and NotificationClosed signals then look that id up or drop
 * it. The two switches are read on construction and again each time the window is activated, and
 * updateTray creates, redraws or removes the icon after each change.
 */
#include "app/DesktopIntegration.h"

#include "common/DesktopSettings.h"
#include "common/Shell.h"
#include "lan/MessageCatalogue.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Caps m_tabOf; beyond it the entry the hash yields first is dropped, which need not be the oldest
// one.
constexpr int kMaxPending = 64; // notifications whose click is still remembered
const QString kOpenFolderAction = QStringLiteral("open-folder");
} // namespace

DesktopIntegration::DesktopIntegration(
    QWidget &window, Shell &shell, QString rootPath, std::function<QString()> receivedFolder, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_shell(shell)
    , m_rootPath(std::move(rootPath))
    , m_receivedFolder(std::move(receivedFolder))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus neither signal is connected and onArrival sends nothing, while the
    // tray keeps working.
    if (bus.isConnected()) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
            SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
            SLOT(notificationClosed(uint, uint)));
    }
    // Window activation is watched so the notice state and the switches follow the user's return.
    m_window.installEventFilter(this);
    reload();
}

// The tray icon is a child: it goes with this object.
DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::reload()
{
    m_noticesOn = DesktopSettings::notifications(m_rootPath);
    m_trayOn = DesktopSettings::tray(m_rootPath);
    updateTray();
}

bool DesktopIntegration::closesToTray() const
{
    return m_tray && m_tray->isVisible();
}

void DesktopIntegration::onArrival(int kind, const QString &sender, const QString &what)
{
    // ArrivalNotices decides from the window's activity and the switch; the tray is updated even
    // when no notice comes back, as the call may change the unread count.
    const std::optional<ArrivalNotices::Notice> notice
        = m_notices.onArrival(kind, sender, what, m_window.isActiveWindow(), m_noticesOn);
    updateTray();
    if (!notice)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.tovalen.Tovalen"));
    QStringList actions { QStringLiteral("default"), QStringLiteral("Show") };
    // A received file is kept in the received-files folder: the notice leads there too.
    if (kind == int(Catalogue::Kind::File) && m_receivedFolder)
        actions << kOpenFolderAction << QStringLiteral("Open received files folder");
    // Notify's arguments in order: application name, replaces-id 0 for a new notice, icon,
    // summary, body, action key and label pairs, hints, and an expiry of -1 that leaves the
    // timeout to the server.
    call << QStringLiteral("Tovalen") << uint(0) << QStringLiteral("org.tovalen.Tovalen") << notice->summary
         << notice->body << actions << hints << int(-1);
    // Asynchronous: a slow or missing notification server never holds up the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const int tab = notice->tab;
    // The id exists only in the reply, so the tab is mapped here; a failed call leaves no entry,
    // and clicks on that notice are then ignored.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tab](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) {
            if (m_tabOf.size() >= kMaxPending)
                m_tabOf.erase(m_tabOf.begin());
            m_tabOf.insert(reply.value(), tab);
        }
        w->deleteLater();
    });
}

void DesktopIntegration::actionInvoked(uint id, const QString &actionKey)
{
    // Ids missing here belong to other programs' notices, or to ones already answered, closed or
    // dropped by the cap, and are ignored.
    if (!m_tabOf.contains(id))
        return;
    if (actionKey == kOpenFolderAction) {
        m_tabOf.remove(id);
        // Queued, like the default action below, so the folder opens outside the bus signal.
        QMetaObject::invokeMethod(this, &DesktopIntegration::openReceivedFolder, Qt::QueuedConnection);
        return;
    }
    // Any other key changes nothing and keeps the entry, so a later default click still works.
    if (actionKey != QLatin1String("default"))
        return;
    const int tab = m_tabOf.take(id);
    // Out of the bus's signal before the window is touched.
    QMetaObject::invokeMethod(
        this, [this, tab] { showWindowOn(tab); }, Qt::QueuedConnection);
}

void DesktopIntegration::notificationClosed(uint id, uint)
{
    m_tabOf.remove(id);
}

void DesktopIntegration::showWindowOn(int tab)
{
    m_shell.setActiveTab(tab);
    // showNormal comes first so a hidden or minimized window is restored before it is raised and
    // activated.
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void DesktopIntegration::openReceivedFolder()
{
    const QString folder = m_receivedFolder();
    // It may have been removed meanwhile; the file manager then opens an empty folder, not an error.
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        m_shell.setStatusText(
            QStringLiteral("No program opened the folder %1.").arg(QDir::toNativeSeparators(folder)));
}

bool DesktopIntegration::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::WindowActivate) {
        // ArrivalNotices is told first, so the count that reload() passes on to updateTray already
        // reflects the activation.
        m_notices.windowActivated();
        // The Options window may have changed the switches while it was open.
        reload();
    }
    return QObject::eventFilter(watched, event);
}

void DesktopIntegration::updateTray()
{
    // Both the switch and a tray on the desktop are needed; otherwise any icon is removed and
    // closesToTray returns false.
    const bool want = m_trayOn && QSystemTrayIcon::isSystemTrayAvailable();
    if (!want) {
        // Released from the event loop: this may run inside the icon's own signal.
        if (m_tray) {
            m_tray->hide();
            m_tray->deleteLater();
            m_tray = nullptr;
        }
        return;
    }
    // The icon and its menu are made once; later calls only refresh the image, the tooltip and
    // visibility.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        auto *menu = new QMenu(&m_window);
        menu->addAction(QStringLiteral("Show Tovalen"), this, [this] { showWindowOn(m_shell.activeTab()); });
        menu->addAction(QStringLiteral("Quit"), this, &DesktopIntegration::quitRequested);
        m_tray->setContextMenu(menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A single or double click shows the window on the tab already current.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                showWindowOn(m_shell.activeTab());
        });
    }
    QIcon base = QIcon::fromTheme(QStringLiteral("org.tovalen.Tovalen"), QApplication::windowIcon());
    const int n = m_notices.unread();
    if (n > 0) {
        // The count on the icon, as a badge in its lower right corner.
        QPixmap pm = base.pixmap(64, 64);
        // A theme or window icon that gives no image still gets a plain square under the badge.
        if (pm.isNull()) {
            pm = QPixmap(64, 64);
            pm.fill(QColor(0x1a, 0x5f, 0x8f));
        }
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xd3, 0x2f, 0x2f));
        p.setPen(Qt::NoPen);
        // A 36-pixel circle placed at 28,28 ends exactly at the 64-pixel edge, as 28 + 36 = 64.
        p.drawEllipse(QRect(28, 28, 36, 36));
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(22);
        p.setFont(f);
        p.drawText(
            QRect(28, 28, 36, 36), Qt::AlignCenter, n > 99 ? QStringLiteral("99") : QString::number(n));
        p.end();
        base = QIcon(pm);
    }
    m_tray->setIcon(base);
    m_tray->setToolTip(ArrivalNotices::trayToolTip(n));
    m_tray->show();
}
