#include "app/MainWindow.h"

#include "app/ChatSharePage.h"
#include "app/DesktopIntegration.h"
#include "cloud/CloudServices.h"
#include "cloud/ui/CloudController.h"
#include "cloud/ui/CloudPage.h"
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/ui/AccessibleText.h"
#include "common/ui/ConnectGuarded.h"
#include "common/ui/KeyboardReach.h"
#include "data/Startup.h"
#include "files/FilesCore.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/RecordsController.h"
#include "help/ui/HelpWindow.h"
#include "lan/LanPasswordStore.h"
#include "lan/MessageCatalogue.h"
#include "lan/TetheringLan.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "oauth/TokenStore.h"
#include "options/ui/OptionsWindow.h"
#include "secrets/SecretStore.h"
#include "styles/Styles.h"
#include "styles/ui/StyleApply.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSessionManager>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QWindow>

MainWindow::MainWindow(
    Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber, LanFactory makeLan)
    : m_prompter(prompter)
    , m_clock(clock)
    , m_drawIdentityNumber(std::move(drawIdentityNumber))
    , m_makeLan(std::move(makeLan))
{
    if (!m_drawIdentityNumber) {
        // Seeded from the clock at start, one number per run.
        m_drawIdentityNumber = [seed = quint32(m_clock.now().toMSecsSinceEpoch())] {
            QRandomGenerator gen(seed);
            return int(gen.bounded(150));
        };
    }
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tovalen"));
    resize(896, 561);
    buildTabs();
    buildStatusBar();
    KeyboardReach::manage(this);

    m_chatShare = std::make_unique<ChatShareController>(
        m_state, m_tables, m_clock, m_prompter, *this, *m_chatSharePage);
    m_records = std::make_unique<RecordsController>(
        m_chatShare->files().records, *this, m_prompter, *m_thumbnailsPage, *m_favoritesPage, *m_historyPage);
    // The cloud tab reads the chat tab's file-type catalogue: the destructor lets it go first.
    m_cloud = std::make_unique<CloudController>(
        m_state, m_tables.cloudLog, m_clock, m_prompter, m_chatShare->files().catalogue, *m_cloudPage);
    m_mail = std::make_unique<MailController>(m_state, m_tables, m_clock, m_prompter, *this, *m_mailPage);

    connectControls();
    setupMailAndCloud();
    // The desktop session is ending: the window closes then, whatever the tray switch says, and the session
    // does not start the program again (the login entry, when there is one, does that).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &session) {
        session.setRestartHint(QSessionManager::RestartNever);
        m_quitting = true;
        // The session's quit that follows ends the run as a signal does, whatever box is open then.
        qApp->installEventFilter(this);
    });
    startUp();
    onClockTick();
    clockTimer->start();
}

void MainWindow::buildTabs()
{
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setTabPosition(QTabWidget::South);
    tabs->setDocumentMode(true);
    tabs->tabBar()->setObjectName(QStringLiteral("tabBar"));
    tabs->tabBar()->setFixedHeight(28);
    tabs->tabBar()->setExpanding(false);
    m_chatSharePage = new ChatSharePage(tabs);
    m_thumbnailsPage = new ThumbnailsPage(tabs);
    m_favoritesPage = new FavoritesPage(tabs);
    m_historyPage = new HistoryPage(tabs);
    m_cloudPage = new CloudPage(tabs);
    m_mailPage = new EMailPage(tabs);
    tabs->addTab(m_chatSharePage, QStringLiteral("Chat / Share"));
    tabs->addTab(m_thumbnailsPage, QStringLiteral("ThumbNails"));
    tabs->addTab(m_favoritesPage, QStringLiteral("Favorites"));
    tabs->addTab(m_historyPage, QStringLiteral("History"));
    tabs->addTab(m_cloudPage, QStringLiteral("Cloud"));
    tabs->addTab(m_mailPage, QStringLiteral("EMail"));
    setCentralWidget(tabs);
    // No fixed minimum size: the window's layout keeps it at least as large as
    // its controls need, so every one of them stays reachable.
}

void MainWindow::buildStatusBar()
{
    statusLabel = new QLabel(QStringLiteral("."), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // Peers' names and file names reach this line: never read as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setAccessibleName(QStringLiteral("Status"));
    clockLabel = new QLabel(this);
    clockLabel->setObjectName(QStringLiteral("clockLabel"));
    clockLabel->setAccessibleName(QStringLiteral("Clock"));
    clockLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(true);
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(clockLabel);

    clockTimer = new QTimer(this);
    clockTimer->setObjectName(QStringLiteral("clockTimer"));
    clockTimer->setInterval(1000);
}

MainWindow::~MainWindow()
{
    // The tabs' controllers use the state, the tables and the files: they go first, the cloud tab
    // before the chat tab whose file-type catalogue it reads.
    m_mail.reset();
    m_cloud.reset();
    m_lanPasswords.reset();
    if (TokenStore::secrets() == m_secrets.get())
        TokenStore::setSecrets(nullptr);
    m_secrets.reset();
    m_records.reset();
    m_tables.closeAll();
}

void MainWindow::setWindows(HelpWindow *help, OptionsWindow *options)
{
    m_helpWindow = help;
    m_optionsWindow = options;
}

void MainWindow::setupMailAndCloud()
{
    connectGuarded(m_mailPage, &EMailPage::helpRequested, this, m_prompter, &MainWindow::onHelpClicked);
    connectGuarded(m_mailPage, &EMailPage::optionsRequested, this, m_prompter, &MainWindow::onOptionsClicked);
    connectGuarded(m_cloudPage, &CloudPage::helpRequested, this, m_prompter, &MainWindow::onHelpClicked);
    connectGuarded(
        m_cloudPage, &CloudPage::optionsRequested, this, m_prompter, &MainWindow::onOptionsClicked);
    connectGuarded(m_mail.get(), &MailController::pictureOpened, m_chatShare.get(), m_prompter,
        &ChatShareController::showPicture);
    connectGuarded(
        m_mail.get(), &MailController::accountSendRequested, this, m_prompter, [this](const QVariantMap &f) {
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
        });
    connectGuarded(m_cloud.get(), &CloudController::photoRequested, this, m_prompter,
        [this](const QImage &picture, const QString &caption) { m_chatShare->showPhoto(picture, caption); });
    connect(m_cloud.get(), &CloudController::captionRequested, this, &QWidget::setWindowTitle);
}

void MainWindow::connectControls()
{
    connectGuarded(tabs, &QTabWidget::currentChanged, this, m_prompter, &MainWindow::onTabChanged);
    connect(clockTimer, &QTimer::timeout, this, &MainWindow::onClockTick);
    connect(m_chatSharePage, &ChatSharePage::quitRequested, this, &MainWindow::quitProgram);
    connectGuarded(
        m_chatSharePage, &ChatSharePage::helpRequested, this, m_prompter, &MainWindow::onHelpClicked);
    connectGuarded(
        m_chatSharePage, &ChatSharePage::optionsRequested, this, m_prompter, &MainWindow::onOptionsClicked);
    // The chat tab's "Delete All" and "Save" work on the records, as the record tabs' own do.
    connectGuarded(m_chatSharePage, &ChatSharePage::deleteAllRequested, m_records.get(), m_prompter,
        &RecordsController::deleteAll);
    connectGuarded(m_chatSharePage, &ChatSharePage::saveRequested, m_records.get(), m_prompter,
        &RecordsController::saveThumbnail);
    for (ListTabPage *page :
        std::initializer_list<ListTabPage *> { m_thumbnailsPage, m_favoritesPage, m_historyPage }) {
        connectGuarded(page, &ListTabPage::helpRequested, this, m_prompter, &MainWindow::onHelpClicked);
        connectGuarded(page, &ListTabPage::optionsRequested, this, m_prompter, &MainWindow::onOptionsClicked);
    }
}

void MainWindow::startUp()
{
    m_state.setDefaults(QDir::currentPath());
    applyMessageColor();
    createWorkingFolders(m_state);
    makeSettingsFilePrivate(m_state);
    m_secrets = std::make_unique<SecretStore>(m_state.rootPath);
    connect(m_secrets.get(), &SecretStore::fallbackNotice, this, &MainWindow::setStatusText);
    m_lanPasswords = std::make_unique<LanPasswordStore>(m_state.rootPath, m_state.sendFilePath, *m_secrets);
    m_mail->setSecrets(*m_secrets);
    TokenStore::setSecrets(m_secrets.get());
    m_chatShare->buildFileTypeTables();

    m_tables.openUsersTable(m_state);
    const LoadedOptions loaded = m_tables.loadOptions(m_state);
    if (loaded.hadRow) {
        applyMessageFont();
        if (m_state.useDefaultRecipients)
            m_mail->fillDefaultRecipients(loaded.defaultRecipients);
    }
    if (m_tables.openFavoritesTable(m_state))
        m_records->fillFavorites();
    m_tables.openHistoryTable(m_state);
    m_records->fillHistory();
    m_tables.openCloudLogTable(m_state);
    m_cloud->fillLogLists();
    m_tables.openMailAccountsTable(m_state);
    m_mail->start();
    m_tables.openAddressTable(m_state);
    m_cloud->configure();
    setupLan();
    loadSecrets();
}

QList<TokenStore> MainWindow::tokenFiles() const
{
    const QString folder = m_state.rootPath + m_state.pathDelimiter;
    QList<TokenStore> files { TokenStore(folder + QStringLiteral("google.ini"), TokenStore::Layout::Mail) };
    for (int tag = CloudServices::Box; tag <= CloudServices::OneDrive; ++tag)
        files << TokenStore(folder + CloudServices::tokenFileName(tag));
    return files;
}

void MainWindow::loadSecrets()
{
    QStringList keys { LanPasswordStore::kKey };
    for (const TokenStore &file : tokenFiles())
        keys << file.secretKey();
    if (m_tables.mailAccounts.isOpen())
        keys += MailPasswords::keysToLoad(m_tables.mailAccounts.rows());
    m_secrets->load(keys, this, [this] { onSecretsLoaded(); });
}

void MainWindow::onSecretsLoaded()
{
    m_secretsLoaded = true;
    // The LAN was made with Tovalen.ini's password (or the default): the keyring's replaces it.
    if (const QString kept = m_lanPasswords->current();
        kept != lanSettingsFromIni(m_state.rootPath, m_state.sendFilePath).password)
        lanPasswordChanged(kept);
    if (m_lanPasswords->isUnreadable())
        setStatusText(kLanPasswordUnreadable);
    m_lanPasswords->moveToKeyring(this, [this](const Status &moved) {
        if (!moved)
            setStatusText(moved.error());
    });
    m_mail->secretsLoaded();
    for (const TokenStore &file : tokenFiles())
        file.moveToKeyring();
    if (m_joinWhenLoaded) {
        m_joinWhenLoaded = false;
        m_chatShare->joinLan();
    }
}

void MainWindow::applyMessageColor()
{
    m_chatShare->applyMessageColor();
}

void MainWindow::applyMessageFont()
{
    m_chatShare->applyMessageFont();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        guarded(m_prompter, [&] { onFirstShow(); });
    }
}

void MainWindow::onFirstShow()
{
    const int n = m_drawIdentityNumber();
    setWindowTitle(fixIdentity(m_state, n));
    // A LAN password kept in the keyring must be in use before any peer can pair.
    if (m_secretsLoaded || !m_secrets->keyringInUse())
        m_chatShare->joinLan();
    else
        m_joinWhenLoaded = true;
    applyStyle(m_state.styleIndex);
    applyGridColor();
    tabs->setCurrentIndex(ChatShareTab);
}

void MainWindow::fillPeerList()
{
    m_chatShare->findPeers();
}

void MainWindow::applyStyle(int index)
{
    if (!Styles::isValid(index))
        return;
    m_appliedStyle = index;
    ::applyStyle(this, index);
    // The style sets every text colour; the message box keeps a colour of its own. The mail list
    // wears the style's list background, as the other lists do, and its own text colour (applyGridColor).
    applyMessageColor();
}

void MainWindow::applyGridColor()
{
    // The stored index decides, whatever style is being previewed.
    m_mail->page().setMessageListTextColor(Styles::readableGridTextColor(m_state.styleIndex).value_or(QColor()));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void MainWindow::layoutControls()
{
    m_chatSharePage->applyResizeRule(width());
    m_mail->layoutPanel();
}

void MainWindow::onTabChanged(int index)
{
    m_records->tabChanged(index);
    if (index == EMailTab) {
        applyStyle(m_state.styleIndex);
        applyGridColor();
        m_mail->layoutPanel();
    }
}

void MainWindow::onClockTick()
{
    clockLabel->setText(dateTimeText(m_clock.now()));
}

int MainWindow::activeTab() const
{
    return tabs->currentIndex();
}

void MainWindow::setActiveTab(int tab)
{
    tabs->setCurrentIndex(tab);
}

void MainWindow::showHelp()
{
    // Asked for from a window open modally (Options): as that window's
    // companion the Help window is not blocked by it.
    QWidget *modal = QApplication::activeModalWidget();
    if (m_helpWindow && modal && modal != m_helpWindow) {
        m_helpWindow->winId();
        m_helpWindow->windowHandle()->setTransientParent(modal->windowHandle());
    }
    onHelpClicked();
}

void MainWindow::showOptionsHelp()
{
    if (m_helpWindow)
        m_helpWindow->controller().openOptionsPageNext();
    showHelp();
}

void MainWindow::setStatusText(const QString &text)
{
    // Said at once to a screen reader, as it is shown.
    AccessibleText::showText(statusLabel, QStringLiteral("Status"), text, true);
}

bool MainWindow::lanPasswordIsDefault() const
{
    return m_lanPasswords->isDefault();
}

void MainWindow::storeLanPassword(const QString &password)
{
    // Without a keyring the file takes it at once; a failure is thrown to the Options window.
    if (!m_secrets->keyringInUse()) {
        m_lanPasswords->store(password, this, [](const Status &) {});
        lanPasswordChanged(password);
        return;
    }
    lanPasswordChanged(password);
    m_lanPasswords->store(password, this, [this](const Status &stored) {
        if (!stored)
            setStatusText(stored.error());
    });
}

void MainWindow::onHelpClicked()
{
    if (!m_helpWindow)
        return;
    if (m_helpWindow->windowHandle() && !QApplication::activeModalWidget())
        m_helpWindow->windowHandle()->setTransientParent(nullptr);
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::onOptionsClicked()
{
    if (!m_optionsWindow)
        return;
    m_optionsWindow->setWindowModality(Qt::ApplicationModal);
    m_optionsWindow->show();
    m_optionsWindow->raise();
    m_optionsWindow->activateWindow();
}

void MainWindow::quitProgram()
{
    m_quitting = true;
    close();
}

void MainWindow::endRun()
{
    m_quitting = true;
    // Every event loop ends, a box's that waits for an answer included (it returns as cancelled), and no
    // new one starts; main() then releases the windows in their order, as after Quit. Closing the window
    // here instead would close the tables under whatever waits for that box.
    QCoreApplication::exit(0);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit && m_quitting) {
        endRun();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // With the tray icon on, closing the window keeps the program running there; its menu quits.
    if (m_desktop && m_desktop->closesToTray() && !m_quitting) {
        event->ignore();
        hide();
        return;
    }
    // The tables hold nothing unsaved: every row reached its file when it was saved.
    m_tables.closeAll();
    clockTimer->stop();
    event->accept();
    Q_EMIT closed();
}

void MainWindow::setupLan()
{
    m_chatShare->startLan(m_makeLan);
    m_desktop = std::make_unique<DesktopIntegration>(
        *this, *this, m_state.rootPath, [this] { return m_state.sendFilePath; });
    connect(
        m_chatShare.get(), &ChatShareController::arrived, m_desktop.get(), &DesktopIntegration::onArrival);
    connect(m_desktop.get(), &DesktopIntegration::quitRequested, this, &MainWindow::quitProgram,
        Qt::QueuedConnection);
}

void MainWindow::lanPasswordChanged(const QString &password)
{
    m_chatShare->setLanPassword(password);
}

void MainWindow::sendAccountToPeer(const Catalogue::Account &account)
{
    m_chatShare->sendAccount(account);
}

void MainWindow::addHistory(const QString &kind)
{
    m_chatShare->files().records.addHistory(kind);
}

void MainWindow::addThumbnail(const QString &caption)
{
    m_chatShare->files().records.addThumbnail(caption);
}
