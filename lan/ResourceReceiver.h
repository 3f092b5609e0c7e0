#pragma once

#include "lan/tethering/Types.h"

#include <QObject>
#include <QStringList>

struct AppState;
class Clock;
class MessageBox;
class Notifier;
class Records;
class SharePanel;
class Shell;
class Table;

// Handles what peers send, by the description's kind: a text message goes to
// the message box, a picture to the share panel, a file into the received-files
// folder, a mail account into the account table.
class ResourceReceiver : public QObject
{
    Q_OBJECT
public:
    ResourceReceiver(AppState &state, Table &users, Table &mailAccounts, SharePanel &share, Records &records,
                     MessageBox &messages, Notifier &notifier, Clock &clock, Shell &shell, QObject *parent = nullptr);

    // Throws with the message for the user when part of the handling failed.
    void TetheringAppProfile1ResourceReceived(const tethering::RemoteResource &resource);

    bool IsUserBlocked(const QString &userName);
    int CountSameReceived(const QString &name) const;
    void PlayNotification();
    void AddReceivedAccount();

    QStringList Memo3; // the lines of the last text message
    QStringList Memo5; // the lines of the last mail account

private:
    void receivePhoto(const tethering::RemoteResource &resource);
    void receiveText(const tethering::RemoteResource &resource);
    void receiveFile(const tethering::RemoteResource &resource);
    void receiveAccount(const tethering::RemoteResource &resource);
    // The block list, checked against the name the sender wrote and the user of the link.
    bool dropped(const QString &claimedSender, const tethering::RemoteResource &resource);
    QString freeName(const QString &name) const;

    AppState &m_state;
    Table &m_users;
    Table &m_mailAccounts;
    SharePanel &m_share;
    Records &m_records;
    MessageBox &m_messages;
    Notifier &m_notifier;
    Clock &m_clock;
    Shell &m_shell;
};
