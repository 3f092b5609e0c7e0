/*
 * Builds the Cloud tab's parts and wires them together. The services, the tab state, the transfer
 * log and the browser logic are created in that order, each later one taking the earlier ones. The
 * page is then bound to the state and the models. The page's and the sign-in window's signals are
 * connected to the browser logic and the log. Requests from the page reach the browser through
 * connectGuarded with the prompter, while signals the browser raises from the services' answers
 * use connectGuardedNetwork.
 */
#include "cloud/ui/CloudController.h"

#include "cloud/CloudBrowser.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudTabState.h"
#include "oauth/ui/AuthorizeWindow.h"
#include "cloud/ui/CloudPage.h"
#include "common/ui/ConnectGuarded.h"
#include "data/AppState.h"

#include <QDesktopServices>
#include <QImage>

CloudController::CloudController(const AppState &state, Table &logTable, Clock &clock, Prompter &prompter,
    FileTypeCatalogue &catalogue, CloudPage &page, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_page(page)
    , m_prompter(prompter)
    , m_services(std::make_unique<CloudServices>())
    , m_tab(std::make_unique<CloudTabState>())
{
    m_log = std::make_unique<CloudLog>(state, logTable, clock, prompter, *m_tab);
    // The log's caption requests leave the controller as captionRequested.
    m_log->setCaption = [this](const QString &caption) { Q_EMIT captionRequested(caption); };
    m_browser
        = std::make_unique<CloudBrowser>(state, *m_services, *m_log, *m_tab, clock, prompter, catalogue);
    // By default the sign-in address opens in the system browser; setUrlOpener replaces this.
    m_browser->setUrlOpener([](const QUrl &address) { QDesktopServices::openUrl(address); });
    m_page.bind(m_tab.get(), &m_browser->tree, &m_log->receivedList, &m_log->sentList);
    // Parented to the page, so it is destroyed with the page; m_authorize is a QPointer and
    // becomes null then.
    m_authorize = new AuthorizeWindow(&m_page);
    connectPage();
    connectSignIn();
}

CloudController::~CloudController()
{
    // The browser logic refers to the log, the state and the services: it goes first, the services
    // with their network access last.
    m_browser.reset();
    m_log.reset();
    m_tab.reset();
    m_services.reset();
}

void CloudController::connectPage()
{
    CloudBrowser *b = m_browser.get();
    CloudPage *p = &m_page;
    connectGuarded(p, &CloudPage::connectRequested, b, m_prompter, &CloudBrowser::connectService);
    connectGuarded(p, &CloudPage::disconnectRequested, b, m_prompter, &CloudBrowser::disconnectService);
    connectGuarded(p, &CloudPage::addFolderRequested, b, m_prompter, &CloudBrowser::addFolder);
    connectGuarded(p, &CloudPage::uploadRequested, b, m_prompter, &CloudBrowser::uploadFiles);
    connectGuarded(p, &CloudPage::downloadRequested, b, m_prompter, &CloudBrowser::downloadSelected);
    connectGuarded(p, &CloudPage::deleteRequested, b, m_prompter, &CloudBrowser::deleteSelected);
    connectGuarded(p, &CloudPage::cancelRequested, b, m_prompter, &CloudBrowser::cancelOperation);
    connectGuarded(p, &CloudPage::cloudPreviewOpened, b, m_prompter, &CloudBrowser::openCloudPreview);
    connectGuarded(p, &CloudPage::picturePreviewOpened, b, m_prompter, &CloudBrowser::openPicturePreview);
    // The checkbox only stores its state on the browser logic.
    connectGuarded(p, &CloudPage::clearTokensToggled, b, m_prompter,
        [b](bool checked) { b->clearTokensOnDisconnect = checked; });
    connectGuarded(p, &CloudPage::serviceToggled, b, m_prompter, &CloudBrowser::chooseService);
    connectGuarded(p, &CloudPage::treeSelectionChanged, b, m_prompter, &CloudBrowser::selectItem);
    // These two come from the services' answers: an error box there does not wait.
    connectGuardedNetwork(b, &CloudBrowser::selectRequested, p, m_prompter, &CloudPage::selectNode);
    connectGuardedNetwork(b, &CloudBrowser::expandAllRequested, p, m_prompter, &CloudPage::expandTree);
    // The picture and caption pass out of the controller unchanged as photoRequested.
    connectGuarded(b, &CloudBrowser::photoRequested, this, m_prompter,
        [this](const QImage &picture, const QString &caption) { Q_EMIT photoRequested(picture, caption); });
    CloudLog &log = *m_log;
    // A click or key in a log list goes to the received or the sent half of the log, according to
    // the list that sent it, together with that list's selected row.
    connectGuarded(
        p, &CloudPage::logEntryClicked, this, m_prompter, [&log](CloudPage::LogList list, int selected) {
            if (list == CloudPage::LogList::Received)
                log.showReceivedEntry(selected);
            else
                log.showSentEntry(selected);
        });
    connectGuarded(p, &CloudPage::logKeyPressed, this, m_prompter,
        [&log](CloudPage::LogList list, int key, int selected) {
            if (list == CloudPage::LogList::Received)
                log.deleteTickedReceived(key, selected);
            else
                log.deleteTickedSent(key, selected);
        });
}

void CloudController::connectSignIn()
{
    CloudBrowser *b = m_browser.get();
    // The sign-in window opens and closes from the event loop, never inside a network signal.
    connect(b, &CloudBrowser::signInStarted, m_authorize, &AuthorizeWindow::start, Qt::QueuedConnection);
    connect(b, &CloudBrowser::signInEnded, m_authorize, &AuthorizeWindow::finish, Qt::QueuedConnection);
    // Closing the sign-in window, in any way, ends the sign-in in the browser logic.
    connectGuarded(
        m_authorize.data(), &AuthorizeWindow::windowClosed, b, m_prompter, &CloudBrowser::endSignIn);
    connectGuarded(
        m_authorize.data(), &AuthorizeWindow::addressPasted, b, m_prompter, [this](const QString &address) {
            m_authorize->showPasteResult(m_browser->acceptPastedAddress(address));
        });
}

void CloudController::configure()
{
    // Uses the program's root path and path delimiter from the application state.
    m_services->configureFromIni(m_state.rootPath, m_state.pathDelimiter);
}

void CloudController::fillLogLists()
{
    m_log->fillLists();
}

void CloudController::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_browser->setUrlOpener(std::move(opener));
}

AuthorizeWindow *CloudController::authorizeWindow() const
{
    return m_authorize;
}

CloudStorage *CloudController::storage() const
{
    // The service the browser logic holds at this moment.
    return m_browser->storage();
}
