#pragma once

#include "lan/LanLayer.h"

#include <QTimer>

// A LAN layer that finds nobody and links to nothing: what a window gets when
// it was not given the real one (tests that must not touch the network).
class OfflineLan : public LanLayer
{
    Q_OBJECT
public:
    using LanLayer::LanLayer;

    void enable(const QString &) override { }
    void discoverManagers() override { }
    QList<RemoteManager> pairedManagers() const override { return {}; }
    void pairManager(const RemoteManager &) override { }
    void unpairManager(const RemoteManager &) override { }
    QList<RemoteProfile> remoteProfiles() const override { return {}; }
    bool connectProfile(const RemoteProfile &) override { return false; }
    void disconnectProfile(const RemoteProfile &) override { }
    quint64 sendStream(const RemoteProfile &, const QString &, const QString &) override { return fail(); }
    quint64 sendBytes(const RemoteProfile &, const QString &, const QByteArray &) override { return fail(); }

private:
    quint64 fail()
    {
        const quint64 id = ++m_next;
        QTimer::singleShot(0, this, [this, id] { Q_EMIT sendFinished(id, false, QStringLiteral("The LAN is off.")); });
        return id;
    }
    quint64 m_next = 0;
};
