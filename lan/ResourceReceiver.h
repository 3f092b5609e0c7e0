#pragma once

#include "lan/tethering/Types.h"
#include "pictures/Picture.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <deque>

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
// folder, a mail account into the account table. A picture is decoded off the
// window's thread; what arrives after it waits for it, so that everything is
// shown in the order it came.
class ResourceReceiver : public QObject
{
    Q_OBJECT
public:
    ResourceReceiver(AppState &state, Table &users, Table &mailAccounts, SharePanel &share, Records &records,
        MessageBox &messages, Notifier &notifier, Clock &clock, Shell &shell, QObject *parent = nullptr);

    // Handles one received item and answers its receipt: taken once it is kept, refused otherwise. Throws
    // with the message for the user when part of the handling failed; an item handled later (a picture,
    // or anything behind one) reports that through failed() instead.
    void receive(const tethering::RemoteResource &resource);
    // Asked when a stream begins, before anything is stored: the reason to refuse it, or empty. Refuses
    // blocked senders, unknown kinds and content above the cap of its kind.
    QString admit(const tethering::RemoteProfile &from, const QString &description, qint64 size);
    // More of a file or picture has arrived: the status bar says how far it is, a few times a second.
    void showProgress(
        const tethering::RemoteProfile &from, const QString &description, qint64 received, qint64 total);
    // The peers now listed: a peer listed under a blocked name is remembered by its identity, so that it
    // stays blocked under another name.
    void notePeers(const QList<tethering::RemoteProfile> &profiles);

    static constexpr qint64 kTextCap = 1 << 20; // text messages and mail accounts
    static constexpr qint64 kPictureCap = kMaxPictureBytes; // bytes of a picture

    bool isUserBlocked(const QString &userName);
    int countSameReceived(const QString &name) const;
    void playNotification();
    void addReceivedAccount();

    QStringList lastMessageLines; // the lines of the last text message

Q_SIGNALS:
    // A message, picture or file was kept: for desktop notifications.
    void arrived(int kind, const QString &sender, const QString &what);
    // Handling an item after receive() returned failed: the message for the user.
    void failed(const QString &message);

public:
    QStringList lastAccountLines; // the lines of the last mail account

private:
    struct Decoded
    {
        QImage picture;
        QImage small; // the gallery's copy
        QString error;
    };
    struct Waiting
    {
        tethering::RemoteResource resource;
        QFuture<Decoded> decoding; // a picture's; none for the rest
        QString file; // a picture's name and sender, as they were when it came
        QString peer;
    };

    void handle(const tethering::RemoteResource &resource);
    // A file or picture whose arrival the status bar showed is kept or lost: line replaces the figure.
    void arrivalEnded(const QString &line);
    void receivePhoto(const tethering::RemoteResource &resource);
    void showPhoto(const Waiting &photo);
    // Handles the waiting items in order, up to the first picture still being decoded.
    void handleWaiting();
    void receiveText(const tethering::RemoteResource &resource);
    void receiveFile(const tethering::RemoteResource &resource);
    void receiveAccount(const tethering::RemoteResource &resource);
    // The block list, checked against the name the sender wrote, the user of the link and the peer's
    // identity.
    bool blocked(const QString &claimedSender, const tethering::RemoteProfile &from);
    QString claimedSender(const QString &description) const;
    void rememberBlocked(const QString &managerIdentifier, const QString &userName);
    QString blockedName(const QString &managerIdentifier) const;
    QString freeName(const QString &name) const;
    QString iniPath() const;

    AppState &m_state;
    Table &m_users;
    Table &m_mailAccounts;
    SharePanel &m_share;
    Records &m_records;
    MessageBox &m_messages;
    Notifier &m_notifier;
    Clock &m_clock;
    Shell &m_shell;
    QString m_accountSender; // the user of the link the last account came over
    std::deque<Waiting> m_waiting;
    QElapsedTimer m_progressShown; // since the status bar last showed how far an arrival is
    bool m_progressOnStatus = false; // the status bar holds such a line
    static constexpr int kProgressEveryMs = 250;
};
