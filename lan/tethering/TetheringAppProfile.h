#pragma once

#include "lan/tethering/TetheringManager.h"
#include "lan/tethering/Types.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace tethering {

// An application's presence on a manager: what paired managers see, and the end that sends and receives.
// Sends are queued per link and run in order; sendFinished(ok) means the receiver has the complete content.
class TetheringAppProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tethering::TetheringManager *manager READ manager WRITE setManager)
    Q_PROPERTY(QString group READ group WRITE setGroup)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QString identifier READ identifier)

public:
    explicit TetheringAppProfile(QObject *parent = nullptr);
    ~TetheringAppProfile() override;

    TetheringManager *manager() const;
    void setManager(TetheringManager *manager);
    QString group() const;
    void setGroup(const QString &group);
    QString text() const;
    void setText(const QString &text);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    QString identifier() const;

    // Reports, without touching the network, whether a paired link to that profile's manager exists;
    // sends to the profile are accepted only after a connectProfile() that returned true.
    bool connectProfile(const RemoteProfile &profile);
    void disconnectProfile(const RemoteProfile &profile);
    bool isConnected(const RemoteProfile &profile) const;

    // Returns the send's id, or 0 when refused at once (not connected, unreadable file, description
    // too long; see lastError()). Content is streamed from disk; any size.
    quint64 sendStream(const RemoteProfile &profile, const QString &description, const QString &filePath);
    quint64 sendStream(const RemoteProfile &profile, const QString &description, const QByteArray &content);
    QString lastError() const;

    // Asked at the start of every incoming stream to this profile, before anything is stored; a non-empty
    // answer refuses the stream with that text, which the sender's sendFinished reports.
    void setStreamFilter(StreamFilter filter);
    // Streams this says yes to (at most kMaxReserveExemptBytes each) are taken while the incoming folder's
    // disk is below its reserve, as long as they still fit.
    void setReserveExemption(ReserveExemption exemption);

Q_SIGNALS:
    void sendProgress(quint64 id, qint64 sent, qint64 total);
    void sendFinished(quint64 id, bool ok, const QString &error);
    // More of an incoming stream the filter took has arrived (at most ten times a second, never its last
    // bytes). Emitted from the link's frame loop: show it, and leave links alone.
    void receiveProgress(
        const tethering::RemoteProfile &from, const QString &description, qint64 received, qint64 total);
    // An incoming stream the filter took ended before it was delivered (the link closed, the sender stopped,
    // this disk could not hold it); reason says why, for the user. Emitted from the link's frame loop or
    // its closing: show it, and leave links alone.
    void receiveAbandoned(
        const tethering::RemoteProfile &from, const QString &description, const QString &reason);
    // Queued, never from inside the link's own frame loop. resource.filePath stays until resource.receipt is
    // answered or released: move the file away to keep it (same file system as the incoming folder), then
    // call receipt->accept(). The sender's sendFinished reports the answer (see ResourceReceipt).
    void resourceReceived(const tethering::RemoteResource &resource);

private:
    friend class TetheringManager;
    quint64 send(const RemoteProfile &profile, const QString &description, const QString &filePath,
        const QByteArray &content);

    QPointer<TetheringManager> m_manager;
    QString m_id;
    QString m_group;
    QString m_text;
    bool m_enabled = false;
    QHash<QString, QString> m_connected; // remote profile id -> its manager
    QString m_lastError;
    StreamFilter m_filter;
    ReserveExemption m_reserveExemption;
};

} // namespace tethering
