#pragma once

#include "lan/LanLayer.h"

#include <QFile>
#include <QHash>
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
        QByteArray content; // for byte sends
        QString filePath; // for file sends
    };

    QString profileText;
    bool enabled = false;
    int discoveries = 0;
    QList<RemoteManager> paired;
    QList<RemoteManager> unpaired;
    QList<RemoteProfile> profiles;
    bool connectResult = true;
    QList<QString> connects; // profile texts, in order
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
        connects.append(p.profileText);
        return connectResult;
    }
    void disconnectProfile(const RemoteProfile &p) override { disconnects.append(p.profileText); }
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

    void finish(quint64 id, bool ok = true, const QString &error = QString())
    {
        Q_EMIT sendFinished(id, ok, error);
    }
    void finishAll()
    {
        for (quint64 id = m_finished + 1; id <= m_next; ++id)
            finish(id);
        m_finished = m_next;
    }

    static RemoteProfile profile(const QString &text, const QString &manager = QStringLiteral("m1"))
    {
        RemoteProfile p;
        p.managerIdentifier = manager;
        p.profileIdentifier = text;
        p.profileText = text;
        p.profileGroup = QStringLiteral("a");
        return p;
    }

    void setStreamFilter(tethering::StreamFilter f) override { filter = std::move(f); }
    void setIncomingFolder(const QString &folder) override { incomingFolders.append(folder); }
    void setPassword(const QString &p) override { passwords.append(p); }

    // Known computers as the layer would keep them; pinManager adds the paired copy's identity.
    QList<tethering::KnownManager> known;
    QHash<QString, QByteArray> identities; // manager id -> fingerprint of a paired copy
    QStringList pins; // pinManager calls, in order
    bool pinOnPairing = true;
    QList<tethering::KnownManager> knownManagers() const override { return known; }
    Status forgetKnownManager(const QString &id) override
    {
        known.removeIf([&](const tethering::KnownManager &k) { return k.managerIdentifier == id; });
        return {};
    }
    Status forgetAllKnownManagers() override
    {
        known.clear();
        return {};
    }
    void setPinOnPairing(bool on) override { pinOnPairing = on; }
    Status pinManager(const QString &id) override
    {
        pins.append(id);
        return {};
    }
    QByteArray identityOf(const QString &id) const override { return identities.value(id); }

    // What the receiving side answered, one entry per delivery: empty when taken, else the refusal.
    QStringList answers;
    tethering::StreamFilter filter;
    QStringList incomingFolders;
    QStringList passwords;

    // Delivers content as the layer would: asks the filter, then hands it over complete, on disk under a
    // temporary name, with a receipt; whatever is left once the receipt is answered is deleted.
    void deliver(const QString &description, const QByteArray &content, const QString &fromProfileText,
        const QString &managerIdentifier = QStringLiteral("m1"))
    {
        const RemoteProfile from = profile(fromProfileText, managerIdentifier);
        if (filter) {
            const QString refusal = filter(from, description, content.size());
            if (!refusal.isEmpty()) {
                answers.append(refusal);
                return;
            }
        }
        const QString path = m_incoming.filePath(QStringLiteral("incoming-%1.part").arg(++m_delivered));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        f.close();
        RemoteResource r { description, path, content.size(), from, std::make_shared<Receipt>(this, path) };
        Q_EMIT resourceReceived(r);
    }

private:
    struct Receipt : tethering::ResourceReceipt
    {
        Receipt(FakeLan *lan, QString path)
            : lan(lan)
            , path(std::move(path))
        { }
        ~Receipt() override
        {
            if (!answered)
                lan->answers.append(QStringLiteral("The peer did not take the content."));
            QFile::remove(path);
        }
        void accept() override { answer(QString()); }
        void refuse(const QString &reason) override { answer(reason); }
        void answer(const QString &text)
        {
            if (!answered)
                lan->answers.append(text);
            answered = true;
        }
        FakeLan *lan;
        QString path;
        bool answered = false;
    };

public:
private:
    quint64 m_next = 0;
    quint64 m_finished = 0;
    int m_delivered = 0;
    QTemporaryDir m_incoming;
};
