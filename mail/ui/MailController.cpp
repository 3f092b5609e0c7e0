/*
 * Builds and wires the EMail tab: the constructor makes the reader, then the composer, then the
 * GMail reader, each given references to the tab state, account and passwords held here, binds the
 * page's models to the reader and routes the page's requests to handlers through connectGuarded
 * with the prompter. The reader and composer reach GMail only through the function hooks set in
 * connectGMail. start needs the accounts table open, secretsLoaded follows the keyring's answers,
 * and bindWindows must run before openSetup or openContacts do anything.
 */
#include "mail/ui/MailController.h"

#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "mail/AddressBook.h"
#include "mail/GMailClient.h"
#include "mail/GMailReader.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailSetupWindow.h"
#include "oauth/ui/AuthorizeWindow.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QUrl>

MailController::MailController(const AppState &settings, ProgramTables &tables, Clock &clock,
    Prompter &prompter, Shell &shell, EMailPage &page, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tables(tables)
    , m_clock(clock)
    , m_prompter(prompter)
    , m_shell(shell)
    , m_page(page)
    , m_network(new QNetworkAccessManager(this))
    , m_gmailClient(new GMailClient(m_network, m_network))
{
    // The tables are built before the reader is made and handed m_passwords, which holds a
    // reference to this scrambler.
    m_scrambler.buildTables();
    // The reader keeps references to this object's members and to the page, so it must not outlive
    // them; the destructor resets it after the composer and GMail reader that refer to it.
    m_reader = std::make_unique<MailReader>(
        m_settings, m_state, m_tables.mailAccounts, m_account, m_passwords, m_page, m_prompter);
    // A saved attachment opens in the desktop's handler for a local file URL; the result tells
    // whether it opened.
    m_reader->openFile
        = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_composer
        = std::make_unique<MailComposer>(m_settings, m_state, m_account, *m_reader, m_page, m_prompter);
    // All ten option fields ToEMail1 to ToEMail10 are appended in that order, without filtering; a
    // closed or empty options table gives an empty list.
    m_composer->defaultRecipients = [this] {
        QStringList addresses;
        if (m_tables.options.isOpen() && !m_tables.options.isEmpty())
            for (int i = 1; i <= 10; ++i)
                addresses << m_tables.options.text(QStringLiteral("ToEMail%1").arg(i));
        return addresses;
    };
    m_gmail
        = std::make_unique<GMailReader>(m_settings, m_state, *m_reader, m_page, m_prompter, *m_gmailClient);
    // Any address the GMail reader asks to open goes to the desktop handler; the result is
    // dropped.
    m_gmail->openUrl = [](const QUrl &address) { QDesktopServices::openUrl(address); };
    // The page owns the sign-in window and deletes it; m_authorize is a QPointer, so it reads as
    // null after that.
    m_authorize = new AuthorizeWindow(&m_page);
    connect(&m_page, &EMailPage::statusChanged, this,
        [this](const QString &text) { m_shell.setStatusText(text); });
    // Runs only now, because bindModels needs the reader made above.
    m_page.bindModels(*m_reader);
    connectPage();
    connectGMail();
}

MailController::~MailController()
{
    // Each refers to the ones made before it; the network access and its GMail client go last, with this
    // object.
    m_gmail.reset();
    m_composer.reset();
    m_reader.reset();
}

void MailController::start()
{
    // The GMail client is configured from the program folder's settings before the stored accounts
    // are loaded into the reader.
    m_gmailClient->configure(GMailClient::fromIni(m_settings.rootPath, m_settings.pathDelimiter));
    m_reader->loadAccounts();
}

void MailController::secretsLoaded()
{
    // Only with at least one stored account does the reader take up the current one; the move to
    // the keyring runs either way.
    if (m_tables.mailAccounts.isOpen() && !m_tables.mailAccounts.isEmpty())
        m_reader->useCurrentAccount();
    // This object is the callback's context; a failed move is only shown on the status bar, not
    // raised.
    m_passwords.moveToKeyring(m_tables.mailAccounts.filePath(), this, [this](const Status &moved) {
        if (!moved)
            m_shell.setStatusText(moved.error());
    });
}

void MailController::fillDefaultRecipients(const QStringList &addresses)
{
    // The leading :: picks the free function over this member; it merges the To box's current text
    // with the addresses, and the result replaces the box.
    m_page.setBoxText(
        MailView::Box::To, ::fillDefaultRecipients(m_page.boxText(MailView::Box::To), addresses));
}

void MailController::layoutPanel()
{
    m_page.layoutPanel();
}

void MailController::connectPage()
{
    // Each handler below lives on this object, the reader or the composer, and is given as the
    // receiver's member so connectGuarded gets that receiver as context; signals with a row pass
    // it to handlers taking an int.
    EMailPage *p = &m_page;
    MailReader *reader = m_reader.get();
    MailComposer *composer = m_composer.get();
    connectGuarded(p, &EMailPage::setupRequested, this, m_prompter, &MailController::openSetup);
    connectGuarded(p, &EMailPage::addressBookRequested, this, m_prompter, &MailController::openContacts);
    connectGuarded(p, &EMailPage::receiveRequested, reader, m_prompter, &MailReader::receive);
    connectGuarded(p, &EMailPage::viewRequested, reader, m_prompter, &MailReader::viewInBrowser);
    connectGuarded(p, &EMailPage::deleteMessageRequested, reader, m_prompter, &MailReader::deleteMessage);
    connectGuarded(p, &EMailPage::saveAttachmentRequested, reader, m_prompter, &MailReader::saveAttachment);
    connectGuarded(p, &EMailPage::accountChosen, reader, m_prompter, &MailReader::chooseAccount);
    // A click shows the message through the reader; in GMail mode a change of the current row also
    // shows it, as set up in connectGMail.
    connectGuarded(p, &EMailPage::messageClicked, reader, m_prompter, &MailReader::showMessage);
    connectGuarded(p, &EMailPage::sendRequested, composer, m_prompter, &MailComposer::composeOrSend);
    connectGuarded(p, &EMailPage::replyRequested, composer, m_prompter, &MailComposer::reply);
    connectGuarded(p, &EMailPage::forwardRequested, composer, m_prompter, &MailComposer::forward);
    connectGuarded(p, &EMailPage::addAttachmentRequested, composer, m_prompter, &MailComposer::addAttachment);
    connectGuarded(
        p, &EMailPage::deleteAttachmentRequested, composer, m_prompter, &MailComposer::removeAttachment);
    connectGuarded(p, &EMailPage::zipPathDoubleClicked, composer, m_prompter, &MailComposer::chooseZipPath);
    // Attachment double-clicks come here because openAttachment chooses between the GMail and the
    // plain reader.
    connectGuarded(p, &EMailPage::attachmentDoubleClicked, this, m_prompter, &MailController::openAttachment);
}

void MailController::connectGMail()
{
    // Every hook below captures the GMail reader by reference, so each is valid only while m_gmail
    // holds it.
    GMailReader &gmail = *m_gmail;
    m_reader->listGMailInbox = [&gmail] { gmail.listInbox(); };
    m_reader->showGMailMessage = [&gmail](int row) { gmail.showMessage(row); };
    m_reader->deleteGMailMessage = [&gmail](int row) { gmail.deleteMessage(row); };
    m_reader->saveGMailAttachment = [&gmail](int row) { gmail.saveAttachment(row); };
    // In GMail mode an added file is only collected in filesToSend; nothing is sent here.
    m_composer->addGMailFile = [&gmail](const QString &path) { gmail.filesToSend << path; };
    // The page's current row selects the message; from and to are filled through the references
    // and the result is passed back as is.
    m_composer->gmailReplyAddresses = [this, &gmail](QString &from, QString &to) {
        return gmail.replyAddresses(m_page.currentMessageRow(), from, to);
    };
    // Forward is refused with false when no row is current or the row is past the fetched
    // messages, e.g. row 5 with 5 fetched; otherwise the forward is prepared and true returned.
    m_composer->gmailForward = [this, &gmail] {
        const int row = m_page.currentMessageRow();
        if (row < 0 || row >= gmail.fetched().size())
            return false;
        gmail.prepareForward(row);
        return true;
    };
    m_composer->gmailForwardPending = [&gmail] { return gmail.fetchingForward(); };
    // A GMail attachment opened as a picture leaves as pictureOpened, as a plain one does in
    // openAttachment; other kinds stop here.
    connectGuarded(
        &gmail, &GMailReader::attachmentOpened, this, m_prompter, [this](const MailReader::Opened &opened) {
            if (opened.kind == MailReader::Opened::Picture)
                Q_EMIT pictureOpened(opened.path);
        });
    connectGuarded(&m_page, &EMailPage::gmailRequested, &gmail, m_prompter, &GMailReader::switchToGMail);
    // The sign-in window opens and closes from the event loop, never inside a network signal.
    connect(
        &gmail, &GMailReader::signInStarted, m_authorize,
        [w = m_authorize.data()](const QUrl &address) { w->start(address, false); }, Qt::QueuedConnection);
    // Both sign-in signals are queued, so start and finish run in a later pass of the event loop;
    // m_authorize as context drops the connections once the window is deleted.
    connect(&gmail, &GMailReader::signInEnded, m_authorize, &AuthorizeWindow::finish, Qt::QueuedConnection);
    // Closing the sign-in window cancels the sign-in under way.
    connectGuarded(
        m_authorize.data(), &AuthorizeWindow::windowClosed, &gmail, m_prompter, &GMailReader::cancelSignIn);
    // In GMail mode any change of the current row shows that message.
    connectGuarded(&m_page, &EMailPage::currentMessageChanged, &gmail, m_prompter, [this](int row) {
        // Outside GMail mode a row change does nothing here; plain messages are shown through
        // messageClicked.
        if (m_state.useGmail)
            m_gmail->showMessage(row);
    });
}

AuthorizeWindow *MailController::authorizeWindow() const
{
    return m_authorize;
}

void MailController::bindWindows(MailSetupWindow &setup, ContactsWindow &contacts)
{
    // Guarded pointers: if either window is deleted, openSetup or openContacts finds null and does
    // nothing.
    m_setupWindow = &setup;
    m_contactsWindow = &contacts;
    // The setup window gets this controller's tab state, account and passwords, so its OK writes
    // straight into m_account and m_state.
    setup.bind(m_settings, m_state, m_account, m_passwords, m_clock, m_shell, m_prompter);
    connect(&setup, &MailSetupWindow::accountSendRequested, this, &MailController::accountSendRequested);
    // finished comes with accept and with reject alike, so the reader refreshes after every close
    // of the setup window.
    connectGuarded(&setup, &QDialog::finished, m_reader.get(), m_prompter, &MailReader::afterSetup);
    contacts.bind(m_tables.addresses, m_shell, m_prompter);
    connectGuarded(
        &contacts, &ContactsWindow::addressChosen, this, m_prompter, [this](const QString &address) {
            // The chosen address is merged into the To box's existing text by appendRecipient
            // rather than replacing it.
            m_page.setBoxText(MailView::Box::To, appendRecipient(m_page.boxText(MailView::Box::To), address));
        });
}

void MailController::openSetup()
{
    // Window-modal without a nested loop; the account list is refilled when it closes.
    if (m_setupWindow)
        m_setupWindow->open();
}

void MailController::openContacts()
{
    // Does nothing until bindWindows has run, or once the window is deleted.
    if (!m_contactsWindow)
        return;
    // Together these bring the address book to the front even when it is already open.
    m_contactsWindow->show();
    m_contactsWindow->raise();
    m_contactsWindow->activateWindow();
}

void MailController::openAttachment(int row)
{
    // In GMail mode the GMail reader opens the attachment and reports pictures through
    // attachmentOpened instead of a return value.
    if (m_state.useGmail) {
        m_gmail->openAttachment(row);
        return;
    }
    // The plain reader returns what it opened; only a picture is signalled onwards.
    const MailReader::Opened opened = m_reader->openAttachment(row);
    if (opened.kind == MailReader::Opened::Picture)
        Q_EMIT pictureOpened(opened.path);
}
