// The main window's EMail tab and the two mail windows.
#include "app/MainWindow.h"

#include "cloud/CloudServices.h"
#include "common/Guard.h"
#include "files/FilesCore.h"
#include "files/PictureFiles.h"
#include "lan/MessageCatalogue.h"
#include "mail/AddressBook.h"
#include "mail/GMailClient.h"
#include "mail/GMailReader.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailSetupWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

// Builds the reader before the composer, because the composer takes the reader by reference. GMail
// wiring and loading the accounts come last, after every callback is set.
void MainWindow::setupMail()
{
    m_mailReader = std::make_unique<MailReader>(
        m_state, m_tables.mailAccounts, m_mailAccount, m_scrambler, *mailPage, m_prompter);
    // Attachments are opened by the desktop's default handler as local files.
    m_mailReader->openFile
        = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_mailComposer
        = std::make_unique<MailComposer>(m_state, m_mailAccount, *m_mailReader, *mailPage, m_prompter);
    // Reads the options ToEMail1 through ToEMail10 in that order, but only when the options table
    // is open and has data; otherwise the list is empty. Each text is added as returned, so an
    // open, non-empty table always yields ten entries.
    m_mailComposer->defaultRecipients = [this] {
        QStringList addresses;
        if (m_tables.options.isOpen() && !m_tables.options.isEmpty())
            for (int i = 1; i <= 10; ++i)
                addresses << m_tables.options.text(QStringLiteral("ToEMail%1").arg(i));
        return addresses;
    };
    // Status texts from the page go to the main window's status line.
    mailPage->statusSink = [this](const QString &text) { setStatusText(text); };
    mailPage->bindModels(*m_mailReader);
    connectMailControls();
    setupGMail();
    m_mailReader->loadAccounts();
}

void MainWindow::connectMailControls()
{
    // Every button handler runs inside guarded with the prompter.
    auto on = [this](QPushButton *b, std::function<void()> handler) {
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded(m_prompter, handler); });
    };
    MailReader &reader = *m_mailReader;
    MailComposer &composer = *m_mailComposer;
    on(mailPage->setupButton, [this] { onMailSetupClicked(); });
    on(mailPage->receiveButton, [&reader] { reader.receive(); });
    on(mailPage->sendButton, [&composer] { composer.composeOrSend(); });
    on(mailPage->replyButton, [&composer] { composer.reply(); });
    on(mailPage->forwardButton, [&composer] { composer.forward(); });
    on(mailPage->addressBookButton, [this] { onAddressBookClicked(); });
    on(mailPage->viewButton, [&reader] { reader.viewInBrowser(); });
    // currentIndex().row() is -1 when no row is current, and that value is passed on as it is.
    on(mailPage->deleteMessageButton,
        [this, &reader] { reader.deleteMessage(mailPage->messageList->currentIndex().row()); });
    on(mailPage->saveAttachmentButton,
        [this, &reader] { reader.saveAttachment(mailPage->attachmentList->currentIndex().row()); });
    on(mailPage->addAttachmentButton, [&composer] { composer.addAttachment(); });
    on(mailPage->deleteAttachmentButton,
        [this, &composer] { composer.removeAttachment(mailPage->attachmentList->currentIndex().row()); });
    connect(mailPage->accountCombo, &QComboBox::activated, this, [this](int index) {
        guarded(m_prompter, [&] { m_mailReader->chooseAccount(mailPage->accountCombo->itemText(index)); });
    });
    // Both a click and an activation show the row's message.
    for (auto signal : { &QAbstractItemView::clicked, &QAbstractItemView::activated })
        connect(mailPage->messageList, signal, this, [this](const QModelIndex &index) {
            guarded(m_prompter, [&] { m_mailReader->showMessage(index.row()); });
        });
    connect(
        mailPage->attachmentList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
            guarded(m_prompter, [&] { onAttachmentDoubleClicked(index.row()); });
        });
    connect(mailPage, &EMailPage::zipPathDoubleClicked, this,
        [this] { guarded(m_prompter, [&] { m_mailComposer->chooseZipPath(); }); });
}

void MainWindow::bindMailWindows()
{
    m_mailSetupWindow->bind(m_state, m_mailAccount, m_scrambler, m_clock, *this, m_prompter);
    // Copies the setup window's fields, by key, into an account and sends it to a peer. A missing
    // key gives an empty text, or 0 for a port.
    m_mailSetupWindow->sendAccount = [this](const QVariantMap &f) {
        Catalogue::Account a;
        a.accountName = f.value(QStringLiteral("AccountName")).toString();
        a.popServer = f.value(QStringLiteral("POPServer")).toString();
        a.popPort = f.value(QStringLiteral("POPPort")).toInt();
        a.popAccount = f.value(QStringLiteral("POPAccount")).toString();
        a.popPassword = f.value(QStringLiteral("POPPassword")).toString();
        a.emailAddress = f.value(QStringLiteral("EMailAddress")).toString();
        a.smtpServer = f.value(QStringLiteral("SMTPServer")).toString();
        a.smtpPort = f.value(QStringLiteral("SMTPPort")).toInt();
        a.smtpType = f.value(QStringLiteral("SMTPType")).toString();
        a.smtpAccount = f.value(QStringLiteral("SMTPAccount")).toString();
        a.smtpPassword = f.value(QStringLiteral("SMTPPassword")).toString();
        sendAccountToPeer(a);
    };
    // However the setup window closes, the reader's afterSetup runs.
    connect(m_mailSetupWindow, &QDialog::finished, this,
        [this] { guarded(m_prompter, [&] { m_mailReader->afterSetup(); }); });
    m_contactsWindow->bind(m_state, m_tables.addresses, *this, m_prompter);
    // A chosen contact is combined by appendRecipient with what the To field already holds.
    m_contactsWindow->selectAddress = [this](const QString &address) {
        mailPage->toEdit->setText(appendRecipient(mailPage->toEdit->text(), address));
    };
}

void MainWindow::onMailSetupClicked()
{
    // Window-modal without a nested loop; the account list is refilled when it closes.
    m_mailSetupWindow->open();
}

// Showing, raising and activating brings the window to the front even when it is already open.
void MainWindow::onAddressBookClicked()
{
    m_contactsWindow->show();
    m_contactsWindow->raise();
    m_contactsWindow->activateWindow();
}

void MainWindow::setupGMail()
{
    // The GMail client uses the cloud services' network object, so setupCloud must have run first.
    m_gmailClient = std::make_unique<GMailClient>(m_cloudServices->network());
    m_gmailClient->configure(GMailClient::fromIni(m_state.rootPath, m_state.pathDelimiter));
    m_gmailReader
        = std::make_unique<GMailReader>(m_state, *m_mailReader, *mailPage, m_prompter, *m_gmailClient);
    m_gmailReader->openUrl = [](const QUrl &address) { QDesktopServices::openUrl(address); };
    GMailReader &gmail = *m_gmailReader;
    // The mail reader's GMail hooks all call into this reader by reference, which stays valid
    // while m_gmailReader lives.
    m_mailReader->listGMailInbox = [&gmail] { gmail.listInbox(); };
    m_mailReader->showGMailMessage = [&gmail](int row) { gmail.showMessage(row); };
    m_mailReader->deleteGMailMessage = [&gmail](int row) { gmail.deleteMessage(row); };
    m_mailReader->saveGMailAttachment = [&gmail](int row) { gmail.saveAttachment(row); };
    // In GMail mode an added file is only collected in filesToSend.
    m_mailComposer->addGMailFile = [&gmail](const QString &path) { gmail.filesToSend << path; };
    m_mailComposer->gmailReplyAddresses = [this, &gmail](QString &from, QString &to) {
        // Reply addresses come from the message list's current row and are returned through from
        // and to.
        return gmail.replyAddresses(mailPage->messageList->currentIndex().row(), from, to);
    };
    m_mailComposer->gmailForward = [this, &gmail] {
        const int row = mailPage->messageList->currentIndex().row();
        // Example: with three fetched messages, rows -1 and 3 return false and nothing is
        // prepared; row 2 prepares the forward.
        if (row < 0 || row >= gmail.fetched().size())
            return false;
        gmail.prepareForward(row);
        return true;
    };
    m_mailComposer->gmailForwardPending = [&gmail] { return gmail.fetchingForward(); };
    // Only picture attachments are shown here; other kinds are left alone.
    connect(&gmail, &GMailReader::attachmentOpened, this, [this](const MailReader::Opened &opened) {
        if (opened.kind == MailReader::Opened::Picture)
            guarded(m_prompter, [&] { showAttachmentPicture(opened.path); });
    });
    connect(mailPage->gmailButton, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [this] { m_gmailReader->switchToGMail(); }); });
    // In GMail mode any change of the selected row shows that message.
    connect(mailPage->messageList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            // Outside GMail mode, or when the new current index is invalid, the row change is
            // ignored here.
            if (m_state.useGmail && current.isValid())
                guarded(m_prompter, [&] { m_gmailReader->showMessage(current.row()); });
        });
}

void MainWindow::onAttachmentDoubleClicked(int row)
{
    // In GMail mode the GMail reader opens the attachment itself, and pictures come back through
    // attachmentOpened. Otherwise the result is available at once.
    if (m_state.useGmail) {
        m_gmailReader->openAttachment(row);
        return;
    }
    const MailReader::Opened opened = m_mailReader->openAttachment(row);
    if (opened.kind == MailReader::Opened::Picture)
        showAttachmentPicture(opened.path);
}

void MainWindow::showAttachmentPicture(const QString &path)
{
    // Hands the path to the chat share's picture display.
    m_chatShare->showPicture(path);
}
