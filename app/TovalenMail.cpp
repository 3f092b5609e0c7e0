// The main window's EMail tab and the two mail windows.
#include "app/TovalenM.h"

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
#include "mail/ui/EMailAddr.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/EMailSetup.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void TTovalen1::setupMail()
{
    // MailReader is built first, because the composer and the GMail reader both take it.
    m_mailReader = std::make_unique<MailReader>(
        STATE, m_tables.MailAccounts, m_mailAccount, m_scrambler, *EMail, m_prompter);
    // An attachment is opened by giving its file URL to the desktop's default application.
    m_mailReader->openFile
        = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_mailComposer = std::make_unique<MailComposer>(STATE, m_mailAccount, *m_mailReader, *EMail, m_prompter);
    // The recipients are read from the Options columns ToEMail1 to ToEMail10 in order, and only
    // when that table is open and not empty; otherwise the list is empty.
    m_mailComposer->defaultRecipients = [this] {
        QStringList addresses;
        if (m_tables.Options.isOpen() && !m_tables.Options.isEmpty())
            for (int i = 1; i <= 10; ++i)
                addresses << m_tables.Options.text(QStringLiteral("ToEMail%1").arg(i));
        return addresses;
    };
    EMail->statusSink = [this](const QString &text) { setStatusText(text); };
    // The models are bound before the controls are connected and before GMail is set up.
    // LoadMailAccounts runs last, once every hook is in place.
    EMail->bindModels(*m_mailReader);
    connectMailControls();
    setupGMail();
    m_mailReader->LoadMailAccounts();
}

void TTovalen1::connectMailControls()
{
    // Each button runs its handler through guarded. The reader and composer captured by reference
    // live as long as their unique pointers do.
    auto on = [this](QPushButton *b, std::function<void()> handler) {
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded(m_prompter, handler); });
    };
    MailReader &reader = *m_mailReader;
    MailComposer &composer = *m_mailComposer;
    on(EMail->EMSetupBtn, [this] { EMSetupBtnClick(); });
    on(EMail->EMRecvBtn, [&reader] { reader.EMRecvBtnClick(); });
    on(EMail->EMSendBtn, [&composer] { composer.EMSendBtnClick(); });
    on(EMail->EMReplyBtn, [&composer] { composer.EMReplyBtnClick(); });
    on(EMail->EMFrwdBtn, [&composer] { composer.EMFrwdBtnClick(); });
    on(EMail->EMAddrBtn, [this] { EMAddrBtnClick(); });
    on(EMail->ViewBtn, [&reader] { reader.ViewBtnClick(); });
    // The current row is read when the button is clicked; with no selection it is -1, and the
    // handler receives -1 as it is.
    on(EMail->DellMsgBtn,
        [this, &reader] { reader.DellMsgBtnClick(EMail->StringGrid4->currentIndex().row()); });
    on(EMail->SaveAttBtn, [this, &reader] { reader.SaveAttBtnClick(EMail->ListBox9->currentIndex().row()); });
    on(EMail->AttachBtn, [&composer] { composer.AttachBtnClick(); });
    on(EMail->DellAttBtn,
        [this, &composer] { composer.DellAttBtnClick(EMail->ListBox9->currentIndex().row()); });
    // activated fires only when the user makes a choice, not when code fills or changes the list.
    connect(EMail->CMBEMADDR, &QComboBox::activated, this, [this](int index) {
        guarded(m_prompter, [&] { m_mailReader->CMBEMADDRChange(EMail->CMBEMADDR->itemText(index)); });
    });
    // Both a mouse click and keyboard activation show the message in that row.
    for (auto signal : { &QAbstractItemView::clicked, &QAbstractItemView::activated })
        connect(EMail->StringGrid4, signal, this, [this](const QModelIndex &index) {
            guarded(m_prompter, [&] { m_mailReader->ShowMessage(index.row()); });
        });
    connect(EMail->ListBox9, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { guarded(m_prompter, [&] { ListBox9DblClick(index.row()); }); });
    connect(EMail, &EMailPage::zipPathDoubleClicked, this,
        [this] { guarded(m_prompter, [&] { m_mailComposer->Edit20DblClick(); }); });
}

void TTovalen1::bindMailWindows()
{
    EMailSet1->bind(STATE, m_mailAccount, m_scrambler, m_clock, *this, m_prompter);
    // The setup window's form arrives as a map. Each field is copied by key into an Account, which
    // is then sent to a peer. A missing key gives an empty string, or 0 for a port.
    EMailSet1->sendAccount = [this](const QVariantMap &f) {
        Catalogue::Account a;
        a.AccountName = f.value(QStringLiteral("AccountName")).toString();
        a.POPServer = f.value(QStringLiteral("POPServer")).toString();
        a.POPPort = f.value(QStringLiteral("POPPort")).toInt();
        a.POPAccount = f.value(QStringLiteral("POPAccount")).toString();
        a.POPPassword = f.value(QStringLiteral("POPPassword")).toString();
        a.EMailAddress = f.value(QStringLiteral("EMailAddress")).toString();
        a.SMTPServer = f.value(QStringLiteral("SMTPServer")).toString();
        a.SMTPPort = f.value(QStringLiteral("SMTPPort")).toInt();
        a.SMTPType = f.value(QStringLiteral("SMTPType")).toString();
        a.SMTPAccount = f.value(QStringLiteral("SMTPAccount")).toString();
        a.SMTPPassword = f.value(QStringLiteral("SMTPPassword")).toString();
        SendAccountToPeer(a);
    };
    // finished fires on both accept and reject, so the account list is refreshed however the
    // window closes.
    connect(EMailSet1, &QDialog::finished, this,
        [this] { guarded(m_prompter, [&] { m_mailReader->afterSetup(); }); });
    EMailAddr1->bind(STATE, m_tables.Addresses, *this, m_prompter);
    // A picked address is appended to the recipients already in Edit18.
    EMailAddr1->selectAddress = [this](const QString &address) {
        EMail->Edit18->setText(appendRecipient(EMail->Edit18->text(), address));
    };
}

void TTovalen1::EMSetupBtnClick()
{
    // Window-modal without a nested loop; the account list is refilled when it closes.
    EMailSet1->open();
}

void TTovalen1::EMAddrBtnClick()
{
    EMailAddr1->show();
    EMailAddr1->raise();
    EMailAddr1->activateWindow();
}

void TTovalen1::setupGMail()
{
    // Uses the network access of m_cloudServices, so the cloud services must exist before
    // setupMail runs.
    m_gmailClient = std::make_unique<GMailClient>(m_cloudServices->network());
    // The settings come from the ini file under ROOTPATH and are read with FILE_DELIM.
    m_gmailClient->configure(GMailClient::fromIni(STATE.ROOTPATH, STATE.FILE_DELIM));
    m_gmailReader = std::make_unique<GMailReader>(STATE, *m_mailReader, *EMail, m_prompter, *m_gmailClient);
    m_gmailReader->openUrl = [](const QUrl &address) { QDesktopServices::openUrl(address); };
    GMailReader &gmail = *m_gmailReader;
    // MailReader reaches GMail only through these hooks, and each hook forwards to the GMail
    // reader.
    m_mailReader->listGMailInbox = [&gmail] { gmail.ListGMailInbox(); };
    m_mailReader->showGMailMessage = [&gmail](int row) { gmail.ShowGMailMessage(row); };
    m_mailReader->deleteGMailMessage = [&gmail](int row) { gmail.DeleteGMailMessage(row); };
    m_mailReader->saveGMailAttachment = [&gmail](int row) { gmail.SaveGMailAttachment(row); };
    m_mailComposer->addGMailFile = [&gmail](const QString &path) { gmail.filesToSend << path; };
    m_mailComposer->gmailReplyAddresses = [this, &gmail](QString &from, QString &to) {
        return gmail.replyAddresses(EMail->StringGrid4->currentIndex().row(), from, to);
    };
    // Forwarding returns false when no row is selected or the row lies beyond the fetched
    // messages. For example, with 5 messages fetched, rows -1 and 5 are both refused.
    m_mailComposer->gmailForward = [this, &gmail] {
        const int row = EMail->StringGrid4->currentIndex().row();
        if (row < 0 || row >= gmail.fetched().size())
            return false;
        gmail.prepareForward(row);
        return true;
    };
    m_mailComposer->gmailForwardPending = [&gmail] { return gmail.fetchingForward(); };
    connect(&gmail, &GMailReader::attachmentOpened, this, [this](const MailReader::Opened &opened) {
        // Only picture attachments are shown here; other kinds are ignored.
        if (opened.kind == MailReader::Opened::Picture)
            guarded(m_prompter, [&] { showAttachmentPicture(opened.path); });
    });
    connect(EMail->GMailBtn, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [this] { m_gmailReader->GMailBtnClick(); }); });
    // In GMail mode any change of the selected row shows that message.
    connect(EMail->StringGrid4->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            // This fires for selection changes made by code as well as by the user, but acts only
            // in GMail mode and on a valid row.
            if (STATE.USEGMAIL_FLG && current.isValid())
                guarded(m_prompter, [&] { m_gmailReader->ShowGMailMessage(current.row()); });
        });
}

void TTovalen1::ListBox9DblClick(int row)
{
    // In GMail mode the GMail reader takes the row, and nothing is shown from here.
    if (STATE.USEGMAIL_FLG) {
        m_gmailReader->OpenGMailAttachment(row);
        return;
    }
    const MailReader::Opened opened = m_mailReader->ListBox9DblClick(row);
    if (opened.kind == MailReader::Opened::Picture)
        showAttachmentPicture(opened.path);
}

void TTovalen1::showAttachmentPicture(const QString &path)
{
    // The picture goes to the Chat / Share tab with a caption of the file name and the local user,
    // for example "cat.png - user". That tab is then made current.
    const QImage picture = loadPicture(path);
    m_files->share.setPicture(picture, QFileInfo(path).fileName() + QStringLiteral(" - ") + STATE.LOCAL_USER);
    // WKFILENAME2 keeps the path of the picture now shown.
    STATE.WKFILENAME2 = path;
    setActiveTab(ChatShareTab);
}
