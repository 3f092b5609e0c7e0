#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

namespace tethering {

// The adapter every manager is reached through, and the adapters a manager announces unless told otherwise.
inline constexpr QLatin1String kDefaultAdapter("Network");

// The refusal a receiver sends while it holds too many streams its application has not answered yet. It
// travels as text, so the sender tells it apart by this text (possibly after a prefix of its own).
inline constexpr QLatin1String kPeerBusyText("The peer is busy; try again later.");
inline bool isPeerBusyRefusal(const QString &error)
{
    return error.endsWith(kPeerBusyText);
}

// A manager found on the LAN (or paired with us).
struct RemoteManager
{
    QString managerIdentifier;
    QString managerName;
    QString managerText;
    QString connectionString; // "address:port" of its link listener
    QString managerAdapters;
    int version = 1;
    QString adapter;

    bool operator==(const RemoteManager &) const = default;
};

// A profile offered by a paired manager.
struct RemoteProfile
{
    QString managerIdentifier;
    QString profileIdentifier;
    QString profileText;
    QString profileGroup;
    QString profileType;
    int profileVersion = 1;
    QString allowedConnections;

    bool operator==(const RemoteProfile &) const = default;
};

// The receiver's answer to one received stream. The sender's sendFinished reports it: ok only after
// accept(), that is once the receiving application has the content under its final name; refuse(reason)
// makes the sender's sendFinished fail with that reason. The first call counts. When the last copy of the
// receipt goes away unanswered, the stream is refused ("The peer did not take the content."); either way
// the staging file, if still there, is deleted then. A receipt may outlive its link: the answer is then lost.
class ResourceReceipt
{
public:
    virtual ~ResourceReceipt() = default;
    virtual void accept() = 0;
    virtual void refuse(const QString &reason) = 0;
};

// Handed to the application on receipt, queued (never from inside the link's own frame loop). filePath
// stays until the receipt is answered or released: a handler that keeps the content moves the file away
// (same file system as the incoming folder) and then calls receipt->accept().
struct RemoteResource
{
    QString description;
    QString filePath;
    qint64 size = 0;
    RemoteProfile from; // from.managerIdentifier is pinned to the sender's certificate: who really sent it
    std::shared_ptr<ResourceReceipt> receipt;
};

// Asked when an incoming stream begins, before any content is stored. An empty answer takes the stream;
// any other text refuses it at once and is what the sender's sendFinished reports.
using StreamFilter
    = std::function<QString(const RemoteProfile &from, const QString &description, qint64 size)>;

// Asked, after the filter took a stream, whether it may arrive while the disk is below its reserve: small
// content the application keeps in memory rather than on that disk (a text message). At most
// kMaxReserveExemptBytes; it must still fit on the disk.
using ReserveExemption = std::function<bool(const QString &description, qint64 size)>;
inline constexpr qint64 kMaxReserveExemptBytes = 1024 * 1024;

} // namespace tethering

Q_DECLARE_METATYPE(tethering::RemoteManager)
Q_DECLARE_METATYPE(tethering::RemoteProfile)
Q_DECLARE_METATYPE(tethering::RemoteResource)
