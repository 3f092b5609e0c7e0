/*
 * Drives the EMail tab while the web-mail account is selected: sign-in through the shared OAuth
 * steps, listing pages of the inbox, showing a message, and fetching its attachments to save, open
 * or forward. m_signIn tracks the sign-in and gates listing. A list asked for while the sign-in is
 * checking or waiting on the browser is remembered in m_listAfterSignIn and run by signedIn.
 * m_listing lets only one page read or trash move run at a time. m_fetched holds the current page
 * and m_shown the row on view. Attachments are written under names made unique within their
 * message.
 */
#include "mail/GMailReader.h"

#include "common/Prompter.h"
#include "data/AppState.h"
#include "mail/AttachmentNames.h"
#include "mail/MailTabState.h"
#include "mail/MailView.h"
#include "mail/MimeMessage.h"
#include "oauth/OAuthSignIn.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

GMailReader::GMailReader(const AppState &settings, MailTabState &state, MailReader &reader, MailView &view,
    Prompter &prompter, GMailClient &client, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_state(state)
    , m_reader(reader)
    , m_view(view)
    , m_prompter(prompter)
    , m_client(client)
{
    // The client's signals are acted on only while a browser sign-in is pending, so a late signal
    // after a cancel or a finished check is ignored.
    connect(&m_client, &GMailClient::accessTokenReceived, this, [this] {
        if (m_signIn == SignIn::Browser)
            signedIn();
    });
    connect(&m_client, &GMailClient::signInFailed, this, [this](const QString &message) {
        if (m_signIn == SignIn::Browser)
            signInFailed(message);
    });
}

// The queued call opens the box after the current callback has returned.
void GMailReader::reportLater(const QString &message)
{
    // Never a modal box inside a network callback.
    QMetaObject::invokeMethod(
        this, [this, message] { m_prompter.showError(message); }, Qt::QueuedConnection);
}

void GMailReader::switchToGMail()
{
    if (m_client.config().clientId.isEmpty()) {
        m_prompter.notify(QStringLiteral("Please provide a valid application ID for the client component"));
        return;
    }
    // A new check starts only from None or Failed. While checking or Ready, the code below simply
    // continues to the listing.
    if (m_signIn == SignIn::None || m_signIn == SignIn::Failed) {
        m_signIn = SignIn::Checking;
        GMailClient &c = m_client;
        OAuthSignInSteps steps;
        // The steps use the client by reference and this reader as the context of each answer.
        steps.loadTokens = [&c] { c.loadTokens(); };
        steps.testTokens = [this, &c](OAuthSignInSteps::Answer done) { c.testTokens(this, std::move(done)); };
        steps.refreshAccess
            = [this, &c](OAuthSignInSteps::Answer done) { c.refreshAccess(this, std::move(done)); };
        steps.startSignIn = [&c] { return c.startSignIn(); };
        // A service out of reach is reported; only tokens it refuses lead to a new sign-in.
        signIn(this, steps, [this](const OAuthSignInOutcome &outcome) {
            if (outcome.kind == OAuthSignInOutcome::Ready) {
                signedIn();
                return;
            }
            // Any outcome other than Ready or Browser counts as a failed sign-in, with the
            // outcome's error text.
            if (outcome.kind != OAuthSignInOutcome::Browser) {
                signInFailed(outcome.error);
                return;
            }
            m_signIn = SignIn::Browser;
            m_signInAddress = outcome.address;
            m_view.setStatus(QStringLiteral("Signing in to GMail..."));
            Q_EMIT signInStarted(outcome.address);
            if (openUrl)
                openUrl(outcome.address);
        });
    } else if (m_signIn == SignIn::Browser) {
        // The browser window may have been closed: show the same sign-in again.
        Q_EMIT signInStarted(m_signInAddress);
        if (openUrl)
            openUrl(m_signInAddress);
    }
    // These steps run at once, whatever the sign-in state. listInbox itself defers or refuses
    // until the sign-in is Ready.
    m_state.useGmail = true;
    m_view.setGMailMode(true);
    m_view.setStatus(QStringLiteral("GMail Account Selected."));
    m_state.draftKind = DraftKind::New;
    listInbox();
    m_state.mode = MailMode::Reading;
}

void GMailReader::cancelSignIn()
{
    // Only a sign-in that is waiting on the browser can be cancelled. A list that was waiting on
    // it is dropped.
    if (m_signIn != SignIn::Browser)
        return;
    m_client.cancelSignIn();
    m_signIn = SignIn::None;
    m_listAfterSignIn = false;
    m_view.setBusy(false);
    m_view.setStatus(QStringLiteral("GMail sign-in cancelled. Press GMail to sign in."));
    Q_EMIT signInFinished(false);
}

void GMailReader::signedIn()
{
    // signInEnded goes only with sign-ins that showed an address, which are the ones whose
    // signInStarted was emitted.
    if (m_signIn == SignIn::Browser)
        Q_EMIT signInEnded();
    m_signIn = SignIn::Ready;
    Q_EMIT signInFinished(true);
    // std::exchange reads the pending flag and clears it in one step, so a deferred list runs only
    // once.
    if (std::exchange(m_listAfterSignIn, false))
        listInbox();
}

void GMailReader::signInFailed(const QString &message)
{
    if (m_signIn == SignIn::Browser)
        Q_EMIT signInEnded();
    // A later press of GMail starts a fresh check from Failed.
    m_signIn = SignIn::Failed;
    m_listAfterSignIn = false;
    m_view.setBusy(false);
    const QString text = QStringLiteral("GMail sign-in failed: %1").arg(message);
    m_view.setStatus(text);
    reportLater(text);
    Q_EMIT signInFinished(false);
}

void GMailReader::listInbox()
{
    // The checks run in order: a read already running, then a sign-in under way (the list is
    // deferred), then no sign-in at all.
    if (m_listing) {
        m_view.setStatus(QStringLiteral("Receive is already running."));
        return;
    }
    if (m_signIn == SignIn::Checking || m_signIn == SignIn::Browser) {
        // Listed once the token is there.
        m_listAfterSignIn = true;
        m_view.setStatus(QStringLiteral("Signing in to GMail..."));
        return;
    }
    if (m_signIn != SignIn::Ready) {
        m_view.setStatus(QStringLiteral("Not signed in to GMail: press GMail to sign in."));
        return;
    }
    // Each receive asks for the page after the last one read. Once the last page has been read the
    // token is empty, so the next receive starts again at the first page.
    requestPage(m_nextToken);
}

void GMailReader::requestPage(const QString &pageToken)
{
    m_listing = true;
    m_view.setBusy(true);
    m_view.setStatus(QStringLiteral("Receiving GMail messages..."));
    m_client.listMails(
        m_settings.gmailReadCount, pageToken, this, [this, pageToken](Result<GMailClient::Page> page) {
            m_listing = false;
            m_view.setBusy(false);
            if (!page) {
                const QString text = QStringLiteral("Receive failed: %1").arg(page.error());
                m_view.setStatus(text);
                reportLater(page.error());
                Q_EMIT listingFinished(false);
                return;
            }
            m_fetched = page->messages;
            m_pageToken = pageToken;
            m_nextToken = page->nextPageToken;
            // No row is on view until showMessage sets one.
            m_shown = -1;
            m_reader.messages.clearRows();
            for (const GMailMessage &m : m_fetched)
                m_reader.messages.addRow(m.date, m.from, m.subject);
            const auto tooLarge = std::count_if(
                m_fetched.cbegin(), m_fetched.cend(), [](const GMailMessage &m) { return m.tooLarge; });
            QString status = m_fetched.isEmpty()
                ? QStringLiteral("The GMail inbox has no messages here.")
                : QStringLiteral("Listed %1 GMail messages").arg(m_fetched.size());
            if (tooLarge > 0)
                status += QStringLiteral(" (%1 too large to show)").arg(tooLarge);
            m_view.setStatus(status);
            if (!m_fetched.isEmpty()) {
                m_view.selectMessageRow(0);
                showMessage(0);
            }
            Q_EMIT listingFinished(true);
        });
}

void GMailReader::showMessage(int row)
{
    if (row < 0 || row >= m_fetched.size())
        return;
    const GMailMessage &m = m_fetched.at(row);
    m_shown = row;
    m_view.setBoxText(MailView::Box::From, m.from);
    m_view.setBoxText(MailView::Box::To, m.to.join(QLatin1Char(';')));
    m_view.setBoxText(MailView::Box::Cc, m.cc.join(QLatin1Char(';')));
    m_view.setBoxText(MailView::Box::Subject, m.subject);
    m_view.setBoxText(MailView::Box::Text, m.body);
    QStringList names;
    // Files picked for sending take precedence over the message's own attachments. Save is enabled
    // only when the message's attachments are listed.
    if (!filesToSend.isEmpty()) {
        names = filesToSend;
    } else {
        names = attachmentFileNames(row);
    }
    m_reader.attachments.setStringList(names);
    m_view.setSaveEnabled(filesToSend.isEmpty() && !m.attachments.isEmpty());
    // The busy state follows any read still running rather than being cleared here.
    m_view.setBusy(m_listing);
}

void GMailReader::deleteMessage(int row)
{
    if (row < 0 || row >= m_fetched.size())
        return;
    // Deleting shares the listing flag with page reads, so it never overlaps one.
    if (m_listing) {
        m_view.setStatus(QStringLiteral("Receive is already running."));
        return;
    }
    const QString id = m_fetched.at(row).id;
    m_listing = true;
    m_view.setBusy(true);
    m_client.moveToTrash(id, this, [this](Status moved) {
        m_listing = false;
        if (!moved) {
            m_view.setBusy(false);
            m_view.setStatus(QStringLiteral("The message was not deleted: %1").arg(moved.error()));
            reportLater(moved.error());
            return;
        }
        // The same page again, now without the message.
        requestPage(m_pageToken);
    });
}

// Indexes are not checked here; each caller checks them first. Failures report an empty path
// through done.
void GMailReader::fetchAttachment(int messageIndex, int attachment, const QString &folder, Fetched done)
{
    const GMailMessage &m = m_fetched.at(messageIndex);
    const GMailMessage::Attachment a = m.attachments.at(attachment);
    // The declared size is checked before any request. MaxAttachmentBytes >> 20 turns bytes into
    // MB, so 25 × 1024 × 1024 shows as 25.
    if (a.size > MaxAttachmentBytes) {
        m_view.setStatus(QStringLiteral("%1 is larger than %2 MB and is not fetched.")
                             .arg(a.fileName)
                             .arg(MaxAttachmentBytes >> 20));
        done(QString());
        return;
    }
    // The numbered names keep two attachments both called a.pdf from overwriting each other.
    const QString path = QDir(folder).filePath(attachmentFileNames(messageIndex).at(attachment));
    auto write = [this, folder, path, done](const QByteArray &data) {
        QDir().mkpath(folder);
        // QSaveFile writes to a temporary file and replaces the target only on commit. Owner-only
        // permissions are set before any byte is written.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)
            || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || f.write(data) != data.size() || !f.commit()) {
            const QString text = QStringLiteral("Cannot write %1: %2").arg(path, f.errorString());
            m_view.setStatus(text);
            reportLater(text);
            done(QString());
            return;
        }
        done(path);
    };
    // Bytes sent inline are written without a request.
    if (a.attachmentId.isEmpty()) {
        write(a.data);
        return;
    }
    m_view.setStatus(QStringLiteral("Fetching %1 ...").arg(a.fileName));
    m_client.fetchAttachment(m.id, a.attachmentId, this, [this, write, a, done](Result<QByteArray> data) {
        if (!data) {
            m_view.setStatus(QStringLiteral("%1 was not fetched: %2").arg(a.fileName, data.error()));
            reportLater(data.error());
            done(QString());
            return;
        }
        // The size is checked again after decoding, since the declared size may differ from the
        // bytes received.
        if (data->size() > MaxAttachmentBytes) {
            m_view.setStatus(QStringLiteral("%1 is too large and was not saved.").arg(a.fileName));
            done(QString());
            return;
        }
        write(*data);
    });
}

void GMailReader::saveAttachment(int row)
{
    const QStringList names = m_reader.attachments.stringList();
    if (row < 0 || row >= names.size() || m_shown < 0 || !filesToSend.isEmpty())
        return;
    // The list shows the message's attachments in order, under the names they are saved as.
    if (row >= m_fetched.at(m_shown).attachments.size())
        return;
    fetchAttachment(m_shown, row, m_reader.attachmentsFolder(), [this](const QString &path) {
        if (path.isEmpty())
            return;
        m_view.setStatus(QStringLiteral("Saved %1").arg(path));
        Q_EMIT attachmentSaved(path);
    });
}

void GMailReader::openAttachment(int row)
{
    const QStringList names = m_reader.attachments.stringList();
    if (row < 0 || row >= names.size())
        return;
    const QString name = names.at(row);
    // A file of the user's, listed by its path: nothing to fetch.
    if (QDir::isAbsolutePath(name) || m_shown < 0 || !filesToSend.isEmpty()) {
        Q_EMIT attachmentOpened(m_reader.openSavedAttachment(name));
        return;
    }
    if (row >= m_fetched.at(m_shown).attachments.size())
        return;
    fetchAttachment(m_shown, row, m_reader.attachmentsFolder(), [this, name](const QString &path) {
        if (!path.isEmpty())
            Q_EMIT attachmentOpened(m_reader.openSavedAttachment(name));
    });
}

// One taken set is shared across the message, so repeated names are numbered in order. The same
// message always gives the same names, which keeps an index mapped to the file it was saved as.
QStringList GMailReader::attachmentFileNames(int messageIndex) const
{
    QSet<QString> taken;
    QStringList names;
    for (const GMailMessage::Attachment &a : m_fetched.at(messageIndex).attachments)
        names << numberedName(bareAttachmentName(a.fileName), taken);
    return names;
}

bool GMailReader::replyAddresses(int row, QString &from, QString &to) const
{
    if (row < 0 || row >= m_fetched.size())
        return false;
    // A reply goes from the addresses the message was sent to, back to its sender.
    from = m_fetched.at(row).to.join(QLatin1Char(';'));
    to = m_fetched.at(row).from;
    return true;
}

void GMailReader::prepareForward(int row)
{
    if (row < 0 || row >= m_fetched.size())
        return;
    const GMailMessage &m = m_fetched.at(row);
    const QString folder
        = QDir(m_reader.workFolder()).filePath(QStringLiteral("forward-") + bareAttachmentName(m.id));
    auto paths = std::make_shared<QStringList>();
    // Each forward raises the round, so answers still arriving for an earlier forward are ignored.
    const int round = ++m_forwardRound;
    const int total = int(m.attachments.size());
    // The count falls once per answer, success or not, and forwardReady is emitted when it reaches
    // zero. With no attachments, forwardReady is emitted at once.
    m_forwardLeft = total;
    m_reader.attachments.setStringList({});
    if (total == 0) {
        Q_EMIT forwardReady();
        return;
    }
    m_view.setStatus(QStringLiteral("Fetching the attachments to forward..."));
    for (int i = 0; i < total; ++i)
        fetchAttachment(row, i, folder, [this, paths, round, total](const QString &path) {
            if (round != m_forwardRound)
                return;
            if (!path.isEmpty()) {
                *paths << path;
                // The list grows as attachments arrive, in arrival order.
                m_reader.attachments.setStringList(*paths);
            }
            if (--m_forwardLeft > 0)
                return;
            // A failure has said what failed; the count says what goes along.
            m_view.setStatus(paths->size() == total
                    ? QStringLiteral("The forward carries %1 attachments.").arg(total)
                    : QStringLiteral("The forward carries %1 of %2 attachments.")
                          .arg(paths->size())
                          .arg(total));
            Q_EMIT forwardReady();
        });
}
