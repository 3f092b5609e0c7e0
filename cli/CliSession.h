#pragma once

#include "cli/CliCommand.h"
#include "cli/CliOutput.h"
#include "cli/PeerChoice.h"
#include "lan/LanLayer.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class AddressDialer;
class BatchSender;

// One run of tovalen-cli on a LAN layer: finds the copies, pairs with them and lists, sends or receives.
// Lines for the user go to output; finished(status) ends the run.
class CliSession : public QObject
{
    Q_OBJECT
public:
    CliSession(const CliCommand &command, LanLayer &lan, const QString &localUser, int identityNumber,
        QStringList addresses, CliOutput output, QObject *parent = nullptr);
    ~CliSession() override;

    void start();
    // Receive runs until stopped: 0, or 1 when something that arrived could not be kept.
    int stopStatus() const { return m_failedArrivals ? CliCommand::Failed : CliCommand::Ok; }

    // What is refused before it is stored.
    QString admit(const QString &description, qint64 size) const;

Q_SIGNALS:
    void finished(int status);

private:
    void managersFound(const QList<tethering::RemoteManager> &managers);
    void profilesFound();
    void deadline();
    void listPeers();
    // Sends once --to names one copy it may trust; refuses when it names several or a new identity.
    // final: the time to look is over.
    void chooseRecipient(bool final);
    QList<PeerCandidate> candidates() const;
    // Every copy found so far has shown its profiles: nobody else is about to claim the name.
    bool allAnswered() const;
    void refuseRecipient(const PeerChoice &choice);
    void startSending(const tethering::RemoteProfile &peer);
    void textSent(quint64 id, bool ok, const QString &error);
    void fileProgress(const QString &path, qint64 sent, qint64 total);
    void fileSent(const QString &path, bool ok, const QString &error);
    void clearProgress();
    void peerLeft(const QString &managerIdentifier);
    void passwordRefused(const QString &managerIdentifier, const QString &address);
    QString refusedAddresses() const;
    void received(const tethering::RemoteResource &resource);
    QString keepFile(const tethering::RemoteResource &resource, const QString &name, QString *error);
    void finish(int status);

    CliCommand m_command;
    LanLayer &m_lan;
    QString m_localUser;
    QString m_profileText;
    QStringList m_addresses;
    CliOutput m_output;
    AddressDialer *m_dialer;
    BatchSender *m_files;
    QTimer m_deadline;
    QHash<QString, QString> m_addressOf; // manager id -> its link address
    QSet<QString> m_pairing;
    QHash<QString, QString> m_passwordRefused; // manager id -> its address: pairing failed on the password
    bool m_sending = false;
    QString m_recipient; // the name sent to
    QString m_recipientManager;
    bool m_done = false;
    quint64 m_textSend = 0;
    int m_filesFinished = 0;
    int m_failedSends = 0;
    int m_leftUnsent = 0; // queued files dropped because the recipient left
    QString m_recipientGone; // why they were dropped
    int m_failedArrivals = 0;
    int m_lastPercent = -1;
};
