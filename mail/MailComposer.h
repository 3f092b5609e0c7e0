#pragma once

#include "mail/MailAccount.h"
#include "mail/SmtpClient.h"

#include <QObject>
#include <QStringList>
#include <functional>

struct AppState;
struct MailTabState;
class MailReader;
struct OutgoingMessage;
class MailView;
class Prompter;

// The writing side of the EMail tab: the New/Send states, Reply, Forward,
// the attachments list and the zip file, and sending through SMTP.
class MailComposer : public QObject
{
    Q_OBJECT
public:
    MailComposer(const AppState &settings, MailTabState &state, MailAccount &account, MailReader &reader,
        MailView &view, Prompter &prompter, QObject *parent = nullptr);

    // The New/Send button: starts a new draft when reading, sends the draft
    // when composing, and goes back to reading after a new message went out.
    void composeOrSend();
    void reply();
    void forward();
    void sendCurrentMessage();
    // The zip path box's file, or empty when the box is empty or its folder is missing.
    QString zipPath() const;
    void addAttachment();
    void removeAttachment(int row);
    // Asks for the zip file to send; the path gets ".zip" when it lacks it.
    void chooseZipPath();

    // Also while the zip to send is being packed.
    bool sending() const { return m_zipping || m_smtp.isBusy(); }
    SmtpClient &smtp() { return m_smtp; }

    // The default recipients (ToEMail1..10 as stored) for a new draft.
    std::function<QStringList()> defaultRecipients;
    // GMail mode also keeps added files in the GMail client's list.
    std::function<void(const QString &)> addGMailFile;
    // GMail mode: From and To of a reply to the message shown; false with none.
    std::function<bool(QString &from, QString &to)> gmailReplyAddresses;
    // GMail mode: starts fetching the forward's attachments; false with no message shown.
    std::function<bool()> gmailForward;
    // GMail mode: true while a forward's attachments are being fetched.
    std::function<bool()> gmailForwardPending;

Q_SIGNALS:
    void sendFinished(bool ok);

private:
    void sendDone();
    void sendFailed(const QString &message);
    // Throws MailError when the account has no SMTP server or the message no recipient.
    void checkCanSend(const OutgoingMessage &out) const;
    // The part of sending after the attachments (and the zip) are ready; leftOut names the attachments
    // that do not go along, notice is shown while sending. The busy bar stops when it throws.
    void sendMessage(const OutgoingMessage &out, const QStringList &leftOut, const QString &notice);
    void startSending(const OutgoingMessage &out, const QStringList &leftOut, const QString &notice);
    QStringList attachmentFiles(QStringList &dropped) const;
    static QStringList fileNames(const QStringList &paths);

    const AppState &m_settings;
    MailTabState &m_state;
    MailAccount &m_account;
    MailReader &m_reader;
    MailView &m_view;
    Prompter &m_prompter;
    SmtpClient m_smtp;
    bool m_authenticate = false; // kept when the account's type is neither 0 nor 1
    QString m_messageFile;
    QStringList m_leftOut; // of the message being sent: named by the final status
    bool m_zipping = false;
};
