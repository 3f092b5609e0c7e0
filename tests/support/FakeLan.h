#pragma once

#include "lan/LanLayer.h"

#include <QFile>
#include <QTemporaryDir>

// A LAN layer the test scripts: managers and profiles it "found", links that
// succeed or not, and every send recorded. Sends finish when the test says so.
class FakeLan : public LanLayer
{
    Q_OBJECT
public:
    struct Sent
    {
        quint64 id;
        RemoteProfile to;
        QString description;
        QByteArray content;  // for byte sends
        QString filePath;    // for file sends
    };

    QString profileText;
    bool enabled = false;
    int discoveries = 0;
    QList<RemoteManager> paired;
    QList<RemoteManager> unpaired;
    QList<RemoteProfile> profiles;
    bool connectResult = true;
    QList<QString> connects;    // profile texts, in order
    QList<QString> disconnects;
    QList<Sent> sent;

    void enable(const QString &text) override
    {
        profileText = text;
        enabled = true;
    }
    void discoverManagers() override { ++discoveries; }
    QList<RemoteManager> pairedManagers() const override { return paired; }
    void pairManager(const RemoteManager &m) override { paired.append(m); }
    void unpairManager(const RemoteManager &m) override
    {
        unpaired.append(m);
        paired.removeAll(m);
    }
    QList<RemoteProfile> remoteProfiles() const override { return profiles; }
    bool connectProfile(const RemoteProfile &p) override
    {
        connects.append(p.ProfileText);
        return connectResult;
    }
    void disconnectProfile(const RemoteProfile &p) override { disconnects.append(p.ProfileText); }
    quint64 sendStream(const RemoteProfile &p, const QString &d, const QString &path) override
    {
        sent.append({ ++m_next, p, d, {}, path });
        return m_next;
    }
    quint64 sendBytes(const RemoteProfile &p, const QString &d, const QByteArray &c) override
    {
        sent.append({ ++m_next, p, d, c, {} });
        return m_next;
    }

    void finish(quint64 id, bool ok = true, const QString &error = QString()) { Q_EMIT sendFinished(id, ok, error); }
    void finishAll()
    {
        for (quint64 id = m_finished + 1; id <= m_next; ++id)
            finish(id);
        m_finished = m_next;
    }

    static RemoteProfile profile(const QString &text, const QString &manager = QStringLiteral("m1"))
    {
        RemoteProfile p;
        p.ManagerIdentifier = manager;
        p.ProfileIdentifier = text;
        p.ProfileText = text;
        p.ProfileGroup = QStringLiteral("a");
        return p;
    }

    // Delivers content as the layer would: complete, on disk under a temporary name.
    void deliver(const QString &description, const QByteArray &content, const QString &fromProfileText)
    {
        const QString path = m_incoming.filePath(QStringLiteral("incoming-%1.part").arg(++m_delivered));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        RemoteResource r { description, path, content.size(), profile(fromProfileText) };
        Q_EMIT resourceReceived(r);
        QFile::remove(path);
    }

private:
    quint64 m_next = 0;
    quint64 m_finished = 0;
    int m_delivered = 0;
    QTemporaryDir m_incoming;
};
