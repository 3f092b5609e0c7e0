// The main window's Cloud tab: each handler hands its event to the cloud controllers.
#include "app/MainWindow.h"

#include "cloud/CloudBrowser.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudTabState.h"
#include "cloud/ui/AuthorizeWindow.h"
#include "cloud/ui/CloudPage.h"
#include "common/Guard.h"
#include "files/FilesCore.h"
#include "files/ui/ShareViews.h"
#include "files/ui/ViewBinding.h"
#include "pictures/ui/PictureBox.h"

#include <QDesktopServices>

// Builds the Cloud tab's objects in dependency order. Services and tab state come first, because
// the log takes the state by reference and the browser takes services, log and state. The browser
// also takes the chat share's catalogue, so m_chatShare must exist before this runs.
void MainWindow::setupCloud()
{
    m_cloudServices = std::make_unique<CloudServices>();
    m_cloudState = std::make_unique<CloudTabState>();
    m_cloudLog = std::make_unique<CloudLog>(m_state, m_tables.cloudLog, m_clock, m_prompter, *m_cloudState);
    // The caption the log produces becomes the main window's title.
    m_cloudLog->setCaption = [this](const QString &caption) { setWindowTitle(caption); };
    m_cloudBrowser = std::make_unique<CloudBrowser>(m_state, *m_cloudServices, *m_cloudLog, *m_cloudState,
        m_clock, m_prompter, m_chatShare->files().catalogue);
    // Addresses the browser asks to open go to the desktop's default handler; setUrlOpener below
    // can replace this opener.
    m_cloudBrowser->setUrlOpener([](const QUrl &address) { QDesktopServices::openUrl(address); });
    // The page gets raw pointers to the tree and lists owned by the browser and the log, so those
    // two objects must outlive the page's use of them.
    cloudPage->bind(
        m_cloudState.get(), &m_cloudBrowser->tree, &m_cloudLog->receivedList, &m_cloudLog->sentList);
    // Parented to the main window, so Qt deletes it together with the window.
    m_authorize = new AuthorizeWindow(this);
    // A pasted address goes to the browser, and the browser's answer is returned to the sign-in
    // window unchanged.
    m_authorize->acceptAddress
        = [this](const QString &address) { return m_cloudBrowser->acceptPastedAddress(address); };
}

// Reads the services' settings from the ini file under the program folder; m_cloudServices must
// already exist.
void MainWindow::configureCloud()
{
    m_cloudServices->configureFromIni(m_state.rootPath, m_state.pathDelimiter);
}

// Replaces the opener installed in setupCloud, so it only takes effect when called after
// setupCloud.
void MainWindow::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_cloudBrowser->setUrlOpener(std::move(opener));
}

CloudStorage *MainWindow::cloudStorage() const
{
    return m_cloudBrowser->storage();
}

void MainWindow::fillCloudLogLists()
{
    m_cloudLog->fillLists();
}

void MainWindow::connectCloudControls()
{
    CloudBrowser &b = *m_cloudBrowser;
    CloudLog &log = *m_cloudLog;
    // Casts the sender to the class that declares the signal, so one helper serves buttons and
    // picture boxes alike. Every handler it connects runs inside guarded with the prompter.
    auto on = [this](QObject *sender, auto signal, std::function<void()> handler) {
        connect(static_cast<typename QtPrivate::FunctionPointer<decltype(signal)>::Object *>(sender), signal,
            this, [this, handler] { guarded(m_prompter, handler); });
    };
    on(cloudPage->connectButton, &QPushButton::clicked, [&b] { b.connectService(); });
    on(cloudPage->disconnectButton, &QPushButton::clicked, [&b] { b.disconnectService(); });
    on(cloudPage->addFolderButton, &QPushButton::clicked, [&b] { b.addFolder(); });
    on(cloudPage->uploadButton, &QPushButton::clicked, [&b] { b.uploadFiles(); });
    on(cloudPage->downloadButton, &QPushButton::clicked, [&b] { b.downloadSelected(); });
    on(cloudPage->deleteButton, &QPushButton::clicked, [&b] { b.deleteSelected(); });
    on(cloudPage->cloudPreview, &PictureBox::doubleClicked, [&b] { b.openCloudPreview(); });
    on(cloudPage->picturePreview, &PictureBox::doubleClicked, [&b] { b.openPicturePreview(); });
    // Only stores a flag on the browser, so it is connected without the guard.
    connect(cloudPage->clearTokensCheck, &QCheckBox::toggled, this,
        [&b](bool checked) { b.clearTokensOnDisconnect = checked; });
    // Each service button's "tag" property gives the service number. toggled fires for the button
    // losing its check as well as for the one gaining it, and chooseService receives both, each
    // with its checked value.
    for (QRadioButton *r : cloudPage->serviceButtons())
        connect(r, &QRadioButton::toggled, this,
            [&b, r](bool checked) { b.chooseService(r->property("tag").toInt(), checked); });
    connect(cloudPage, &CloudPage::treeSelectionChanged, this,
        [this, &b](const QString &id) { guarded(m_prompter, [&] { b.selectItem(id); }); });
    connect(&b, &CloudBrowser::selectRequested, cloudPage, &CloudPage::selectNode);
    connect(&b, &CloudBrowser::expandAllRequested, cloudPage->folderTree, &QTreeView::expandAll);
    // The sign-in window opens and closes from the event loop, never inside a network signal.
    connect(&b, &CloudBrowser::signInStarted, m_authorize, &AuthorizeWindow::start, Qt::QueuedConnection);
    connect(&b, &CloudBrowser::signInEnded, m_authorize, &AuthorizeWindow::finish, Qt::QueuedConnection);
    // Closing the sign-in window by hand ends the sign-in in the browser.
    connect(m_authorize, &AuthorizeWindow::windowClosed, this,
        [this, &b] { guarded(m_prompter, [&] { b.endSignIn(); }); });
    connect(&b, &CloudBrowser::photoRequested, this,
        [this](const QImage &picture, const QString &caption) { m_chatShare->showPhoto(picture, caption); });
    connect(cloudPage->receivedList, &QListView::clicked, this, [this, &log] {
        guarded(m_prompter, [&] { log.showReceivedEntry(selectedRow(cloudPage->receivedList)); });
    });
    connect(cloudPage->sentList, &QListView::clicked, this,
        [this, &log] { guarded(m_prompter, [&] { log.showSentEntry(selectedRow(cloudPage->sentList)); }); });
    // The received flag picks the list. The pressed key and that list's selected row go to the
    // matching deletion.
    connect(cloudPage, &CloudPage::logKeyPressed, this, [this, &log](bool received, int key) {
        guarded(m_prompter, [&] {
            if (received)
                log.deleteTickedReceived(key, selectedRow(cloudPage->receivedList));
            else
                log.deleteTickedSent(key, selectedRow(cloudPage->sentList));
        });
    });
}
