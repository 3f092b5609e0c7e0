#pragma once

#include "lan/tethering/Types.h"
#include "pictures/Picture.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <deque>
#include <vector>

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
    // More of a file or picture has arrived: the status bar says how far it is, a few times a second, and a
    // file has a row in the share panel's lists that says so too while it arrives.
    void showProgress(
        const tethering::RemoteProfile &from, const QString &description, qint64 received, qint64 total);
    // A file or picture on its way will not arrive: its row and the status bar say so and why.
    void showAbandoned(
        const tethering::RemoteProfile &from, const QString &description, const QString &reason);
    // The peers now listed: a peer listed under a blocked name is remembered by its identity, so that it
    // stays blocked under another name.
    void notePeers(const QList<tethering::RemoteProfile> &profiles);

    // A row of the share panel that stands for a file arriving, or one that did not arrive: nothing on
    // this disk is behind it.
    static bool isArrivalRow(const SharePanel &share, int row);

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

    // A file on its way: its row in the share panel's lists, found again by its text.
    struct Arrival
    {
        QString key; // the sending manager and the description
        QString name; // the file's name, cut to a line's length: its row's text
        int row = -1;
        QElapsedTimer shown; // since its row last showed how far it is
    };
    struct ShownNames
    {
        QString name;
        QString sender;
    };

    void handle(const tethering::RemoteResource &resource);
    // The name and sender of a file or picture as a line shows them; an empty name for the other kinds.
    static ShownNames shownNames(const tethering::RemoteProfile &from, const QString &description);
    static QString arrivalKey(const tethering::RemoteProfile &from, const QString &description);
    // The row of the file arriving at m_arrivals[index], or -1 when the user has taken it off the list.
    int arrivalRow(size_t index);
    // A file or picture whose arrival the status bar showed is kept or lost: line replaces the figure.
    void arrivalEnded(const QString &line);
    // The arriving file's row, if it has one, goes: the kept file takes a row of its own.
    void dropArrivalRow(const tethering::RemoteResource &resource);
    // The arriving file's row, if it has one, stays to say that it was not received and why.
    void endArrivalRow(const QString &key, const QString &status);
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
    std::vector<Arrival> m_arrivals;
    std::deque<QString> m_notReceivedRows; // the names of rows that say so, oldest first
    // Files on their way with a row, and rows left saying a file was not received: a peer that starts and
    // drops streams over and over does not fill the list.
    static constexpr size_t kMostArrivalRows = 32;
    static constexpr size_t kMostNotReceivedRows = 16;
};
