#include "app/MainWindow.h"

#include "app/DesktopIntegration.h"
#include "cloud/ui/CloudPage.h"
#include "cloud/ui/CloudTab.h"
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/ui/ConnectGuarded.h"
#include "data/Startup.h"
#include "files/FilesCore.h"
#include "files/PictureFiles.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/PhotoWindow.h"
#include "files/ui/PictureBox.h"
#include "files/ui/ShareViews.h"
#include "files/ui/ViewBinding.h"
#include "help/ui/HelpWindow.h"
#include "lan/LanLayer.h"
#include "lan/MessageBox.h"
#include "lan/MessageCatalogue.h"
#include "lan/MessageSender.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/TetheringLan.h"
#include "lan/ui/NotificationPlayer.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailTab.h"
#include "options/ui/OptionsWindow.h"
#include "styles/Styles.h"
#include "styles/ui/StyleApply.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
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

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setTabPosition(QTabWidget::South);
    tabs->setDocumentMode(true);
    tabs->tabBar()->setObjectName(QStringLiteral("tabBar"));
    tabs->tabBar()->setFixedHeight(28);
    tabs->tabBar()->setExpanding(false);
    chatSharePage = new ChatSharePage(tabs);
    thumbnailsPage = new ThumbnailsPage(tabs);
    favoritesPage = new FavoritesPage(tabs);
    historyPage = new HistoryPage(tabs);
    auto *cloudPage = new CloudPage(tabs);
    auto *mailPage = new EMailPage(tabs);
    tabs->addTab(chatSharePage, QStringLiteral("Chat / Share"));
    tabs->addTab(thumbnailsPage, QStringLiteral("ThumbNails"));
    tabs->addTab(favoritesPage, QStringLiteral("Favorites"));
    tabs->addTab(historyPage, QStringLiteral("History"));
    tabs->addTab(cloudPage, QStringLiteral("Cloud"));
    tabs->addTab(mailPage, QStringLiteral("EMail"));
    setCentralWidget(tabs);
    // No fixed minimum size: the window's layout keeps it at least as large as
    // its controls need, so every one of them stays reachable.

    statusLabel = new QLabel(QStringLiteral("."), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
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

    m_views = std::make_unique<ShareViews>(chatSharePage, m_prompter);
    m_files = std::make_unique<FilesCore>(m_state, m_tables, m_clock, m_prompter, *this, *m_views);
    bindFilesViews(*m_files, chatSharePage, thumbnailsPage, favoritesPage, historyPage);
    m_cloud = std::make_unique<::CloudTab>(
        m_state, m_tables.cloudLog, m_clock, m_prompter, m_files->catalogue, *cloudPage);
    m_mail = std::make_unique<MailTab>(m_state, m_tables, m_clock, m_prompter, *this, *mailPage);

    connectControls();
    connectFilesControls();
    setupMailAndCloud();
    startUp();
    onClockTick();
    clockTimer->start();
}

MainWindow::~MainWindow()
{
    // The tabs' controllers use the state, the tables and the files: they go first.
    m_mail.reset();
    m_cloud.reset();
    m_tables.closeAll();
}

void MainWindow::setWindows(HelpWindow *help, OptionsWindow *options, PhotoWindow *photo)
{
    m_helpWindow = help;
    m_optionsWindow = options;
    m_photoWindow = photo;
    m_views->setPhotoWindow(photo);
}

void MainWindow::setupMailAndCloud()
{
    EMailPage *mailPage = &m_mail->page();
    CloudPage *cloudPage = &m_cloud->page();
    connectGuarded(mailPage, &EMailPage::helpRequested, this, m_prompter, &MainWindow::onHelpClicked);
    connectGuarded(mailPage, &EMailPage::optionsRequested, this, m_prompter, &MainWindow::onOptionsClicked);
    connectGuarded(cloudPage, &CloudPage::helpRequested, this, m_prompter, &MainWindow::onHelpClicked);
    connectGuarded(cloudPage, &CloudPage::optionsRequested, this, m_prompter, &MainWindow::onOptionsClicked);
    connectGuarded(
        m_mail.get(), &MailTab::pictureOpened, this, m_prompter, &MainWindow::showAttachmentPicture);
    connectGuarded(
        m_mail.get(), &MailTab::accountSendRequested, this, m_prompter, [this](const QVariantMap &f) {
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
    connectGuarded(m_cloud.get(), &::CloudTab::photoRequested, this, m_prompter,
        [this](const QImage &picture, const QString &caption) {
            m_files->share.setPictureImage(picture);
            m_views->showPhoto(picture, caption);
        });
    connect(m_cloud.get(), &::CloudTab::captionRequested, this, &QWidget::setWindowTitle);
}

void MainWindow::showAttachmentPicture(const QString &path)
{
    const QImage picture = loadPicture(path);
    m_files->share.setPicture(
        picture, QFileInfo(path).fileName() + QStringLiteral(" - ") + m_state.localUser);
    m_state.sharedPicturePath = path;
    setActiveTab(ChatShareTab);
}

void MainWindow::connectControls()
{
    connect(tabs, &QTabWidget::currentChanged, this,
        [this](int index) { guarded(m_prompter, [&] { onTabChanged(index); }); });
    connect(clockTimer, &QTimer::timeout, this, [this] { onClockTick(); });
    connect(chatSharePage->quitButton, &QPushButton::clicked, this, &MainWindow::quitProgram);
    connect(chatSharePage->refreshPeersButton, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { fillPeerList(); }); });
    for (QPushButton *help : { chatSharePage->helpButton, thumbnailsPage->helpButton,
             favoritesPage->helpButton, historyPage->helpButton })
        connect(help, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { onHelpClicked(); }); });
    for (QPushButton *options : { chatSharePage->optionsButton, thumbnailsPage->optionsButton,
             favoritesPage->optionsButton, historyPage->optionsButton })
        connect(options, &QPushButton::clicked, this,
            [this] { guarded(m_prompter, [&] { onOptionsClicked(); }); });
}

void MainWindow::startUp()
{
    m_state.setDefaults(QDir::currentPath());
    applyMessageColor();
    createWorkingFolders(m_state);
    makeSettingsFilePrivate(m_state);
    buildFileTypeTables();

    m_tables.openUsersTable(m_state);
    const LoadedOptions loaded = m_tables.loadOptions(m_state);
    if (loaded.hadRow) {
        applyMessageFont();
        if (m_state.useDefaultRecipients)
            m_mail->fillDefaultRecipients(loaded.defaultRecipients);
    }
    if (m_tables.openFavoritesTable(m_state))
        fillFavoritesList();
    m_tables.openHistoryTable(m_state);
    fillHistoryList();
    m_tables.openCloudLogTable(m_state);
    m_cloud->fillLogLists();
    m_tables.openMailAccountsTable(m_state);
    m_mail->start();
    m_tables.openAddressTable(m_state);
    m_cloud->configure();
    setupLan();
}

void MainWindow::applyMessageColor()
{
    const QColor color = QColor::fromRgba(m_state.fontColor);
    QPalette palette = chatSharePage->messageView->palette();
    palette.setColor(QPalette::Text, color);
    chatSharePage->messageView->setPalette(palette);
    // A style sheet's text colour wins over any palette; the box's own sheet wins over the window's.
    chatSharePage->messageView->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: rgba(%1, %2, %3, %4); }")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha()));
}

void MainWindow::applyMessageFont()
{
    QFont font = chatSharePage->messageView->font();
    font.setFamily(m_state.fontName);
    if (m_state.fontSize > 0)
        font.setPointSize(m_state.fontSize);
    // The Options window edits both flags, so a cleared one must show too.
    font.setBold(m_state.fontBold);
    font.setItalic(m_state.fontItalic);
    chatSharePage->messageView->setFont(font);
    applyMessageColor();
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
    m_lan->enable(m_state.profileText);
    fillPeerList();
    applyStyle(m_state.styleIndex);
    applyGridColor();
    tabs->setCurrentIndex(ChatShareTab);
}

void MainWindow::fillPeerList()
{
    m_link->findPeers();
}

void MainWindow::applyStyle(int index)
{
    if (!Styles::isValid(index))
        return;
    m_appliedStyle = index;
    ::applyStyle(this, index);
    // The style sets every text colour; the message box and the mail list
    // keep colours of their own.
    applyMessageColor();
    EMailPage &mailPage = m_mail->page();
    if (mailPage.messageListTextColor().isValid())
        mailPage.setMessageListTextColor(mailPage.messageListTextColor());
}

void MainWindow::applyGridColor()
{
    // The stored index decides, whatever style is being previewed.
    if (const std::optional<quint32> color = Styles::gridTextColor(m_state.styleIndex))
        m_mail->page().setMessageListTextColor(QColor::fromRgba(*color));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void MainWindow::layoutControls()
{
    chatSharePage->applyResizeRule(width());
    m_mail->layoutPanel();
}

void MainWindow::onTabChanged(int index)
{
    thumbnailsPage->saveButton->setEnabled(index == ThumbNailsTab);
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

void MainWindow::setStatusText(const QString &text)
{
    statusLabel->setText(text);
}

bool MainWindow::lanPasswordIsDefault() const
{
    // The built-in default is what the LAN settings reader gives where no Tovalen.ini exists.
    QTemporaryDir none;
    return lanSettingsFromIni(m_state.rootPath, m_state.sendFilePath).password
        == lanSettingsFromIni(none.path(), none.path()).password;
}

void MainWindow::storeLanPassword(const QString &password)
{
    const QString path = m_state.rootPath + QStringLiteral("/Tovalen.ini");
    const QString failed = QStringLiteral("Cannot store the LAN password in \"%1\".").arg(path);
    // The file holds a secret: it is made for its owner's eyes before anything goes in.
    if (!QFileInfo::exists(path)) {
        QFile made(path);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileError(failed + QLatin1Char(' ') + made.errorString());
    }
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileError(failed);
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("LAN/ManagerPassword"), password);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw FileError(failed);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Read back the way the LAN side reads it: only a password that took is announced.
    if (lanSettingsFromIni(m_state.rootPath, m_state.sendFilePath).password != password)
        throw FileError(failed);
    lanPasswordChanged(password);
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

// Files and media: each handler hands its event to the files controllers.

void MainWindow::connectFilesControls()
{
    auto on = [this](auto *sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded(m_prompter, [&] { (this->*handler)(); }); });
    };
    on(chatSharePage->openPictureButton, &QPushButton::clicked, &MainWindow::onOpenPictureClicked);
    on(chatSharePage->savePictureButton, &QPushButton::clicked, &MainWindow::onSavePictureClicked);
    on(chatSharePage->pictureBox, &PictureBox::doubleClicked, &MainWindow::onPictureDoubleClicked);
    on(chatSharePage->pictureList, &QListView::doubleClicked, &MainWindow::onPictureListDoubleClicked);
    on(chatSharePage->openFilesButton, &QPushButton::clicked, &MainWindow::onOpenFilesClicked);
    on(chatSharePage->fileList, &QListView::doubleClicked, &MainWindow::onFileListDoubleClicked);
    on(chatSharePage->deleteFilesButton, &QPushButton::clicked, &MainWindow::onDeleteFilesClicked);
    on(chatSharePage->copyFilesButton, &QPushButton::clicked, &MainWindow::onCopyFilesClicked);
    on(chatSharePage->favoriteButton, &QPushButton::clicked, &MainWindow::onFavoriteClicked);
    on(chatSharePage->playButton, &QPushButton::clicked, &MainWindow::onPlayClicked);
    on(chatSharePage->stopButton, &QPushButton::clicked, &MainWindow::onStopClicked);
    on(thumbnailsPage->list, &QListView::doubleClicked, &MainWindow::onThumbnailDoubleClicked);
    on(favoritesPage->list, &QListView::doubleClicked, &MainWindow::onFavoriteDoubleClicked);
    on(historyPage->list, &QListView::doubleClicked, &MainWindow::onHistoryDoubleClicked);
    for (QPushButton *save : { chatSharePage->saveButton, thumbnailsPage->saveButton,
             favoritesPage->saveButton, historyPage->saveButton })
        on(save, &QPushButton::clicked, &MainWindow::onSaveThumbnailClicked);
    for (QPushButton *all : { chatSharePage->deleteAllButton, thumbnailsPage->deleteAllButton,
             favoritesPage->deleteAllButton, historyPage->deleteAllButton })
        on(all, &QPushButton::clicked, &MainWindow::onDeleteAllClicked);
    connect(chatSharePage->selectAllCheck, &QCheckBox::toggled, this,
        [this](bool checked) { guarded(m_prompter, [&] { onSelectAllToggled(checked); }); });
    connect(chatSharePage, &ChatSharePage::filesDropped, this,
        [this](const QStringList &paths) { guarded(m_prompter, [&] { m_files->panel.addFiles(paths); }); });
    connect(favoritesPage, &ListTabPage::listKeyPressed, this,
        [this](int key) { guarded(m_prompter, [&] { onFavoritesKeyPressed(key); }); });
    connect(historyPage, &ListTabPage::listKeyPressed, this,
        [this](int key) { guarded(m_prompter, [&] { onHistoryKeyPressed(key); }); });
}

void MainWindow::addHistory(const QString &kind)
{
    m_files->records.addHistory(kind);
}

void MainWindow::addThumbnail(const QString &caption)
{
    m_files->records.addThumbnail(caption);
}

void MainWindow::buildFileTypeTables()
{
    m_files->catalogue.buildTables();
}

void MainWindow::fillFavoritesList()
{
    m_files->records.fillFavoritesList();
}

void MainWindow::fillHistoryList()
{
    m_files->records.fillHistoryList();
}

void MainWindow::onOpenPictureClicked()
{
    m_files->panel.openPicture();
}

void MainWindow::onSavePictureClicked()
{
    m_files->panel.savePanelPicture();
}

void MainWindow::onPictureDoubleClicked()
{
    m_files->panel.showPhoto();
}

void MainWindow::onPictureListDoubleClicked()
{
    m_files->panel.openListedPicture(selectedRow(chatSharePage->pictureList));
}

void MainWindow::onOpenFilesClicked()
{
    m_files->panel.chooseFiles();
}

void MainWindow::onFileListDoubleClicked()
{
    m_files->panel.openFile(selectedRow(chatSharePage->fileList));
}

void MainWindow::onSelectAllToggled(bool checked)
{
    m_files->panel.tickAllFiles(checked);
}

void MainWindow::onDeleteFilesClicked()
{
    m_files->panel.deleteTickedFiles();
}

void MainWindow::onCopyFilesClicked()
{
    m_files->panel.copyTickedFiles();
}

void MainWindow::onFavoriteClicked()
{
    m_files->records.addTickedToFavorites(selectedRow(chatSharePage->fileList));
}

void MainWindow::onPlayClicked()
{
    m_files->panel.resumeMedia();
}

void MainWindow::onStopClicked()
{
    m_files->panel.stopMedia();
}

void MainWindow::onThumbnailDoubleClicked()
{
    m_files->records.showThumbnail(selectedRow(thumbnailsPage->list));
}

void MainWindow::onFavoriteDoubleClicked()
{
    m_files->records.openFavorite(selectedRow(favoritesPage->list));
}

void MainWindow::onHistoryDoubleClicked()
{
    m_files->records.openHistoryEntry(selectedRow(historyPage->list));
}

void MainWindow::onFavoritesKeyPressed(int key)
{
    m_files->records.deleteTickedFavorites(key, selectedRow(favoritesPage->list));
}

void MainWindow::onHistoryKeyPressed(int key)
{
    m_files->records.deleteTickedHistory(key, selectedRow(historyPage->list));
}

void MainWindow::onSaveThumbnailClicked()
{
    m_files->records.saveThumbnail(selectedRow(thumbnailsPage->list));
}

void MainWindow::onDeleteAllClicked()
{
    m_files->records.deleteAllOnTab(activeTab());
}
