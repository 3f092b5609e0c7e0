#include "app/MainWindow.h"

#include "app/DesktopIntegration.h"
#include "cloud/CloudBrowser.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudTabState.h"
#include "cloud/ui/CloudPage.h"
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "data/Startup.h"
#include "files/FilesCore.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/PhotoWindow.h"
#include "files/ui/PictureBox.h"
#include "files/ui/ShareViews.h"
#include "files/ui/ViewBinding.h"
#include "help/ui/HelpWindow.h"
#include "lan/LanLayer.h"
#include "lan/MessageBox.h"
#include "lan/MessageSender.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/TetheringLan.h"
#include "lan/ui/NotificationPlayer.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailSetupWindow.h"
#include "mail/GMailClient.h"
#include "mail/GMailReader.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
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
    thumbnailsPage = new ThumbNailsPage(tabs);
    favoritesPage = new FavoritesPage(tabs);
    historyPage = new HistoryPage(tabs);
    cloudPage = new CloudPage(tabs);
    mailPage = new EMailPage(tabs);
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
    setupCloud();

    connectControls();
    connectFilesControls();
    connectCloudControls();
    startUp();
    onClockTick();
    clockTimer->start();
}

MainWindow::~MainWindow()
{
    m_tables.closeAll();
}

void MainWindow::setWindows(
    HelpWindow *help, OptionsWindow *options, MailSetupWindow *mailSetup, ContactsWindow *addresses, PhotoWindow *photo)
{
    m_helpWindow = help;
    m_optionsWindow = options;
    m_mailSetupWindow = mailSetup;
    m_contactsWindow = addresses;
    m_photoWindow = photo;
    m_views->setPhotoWindow(photo);
    bindMailWindows();
}

void MainWindow::connectControls()
{
    connect(tabs, &QTabWidget::currentChanged, this,
        [this](int index) { guarded(m_prompter, [&] { onTabChanged(index); }); });
    connect(clockTimer, &QTimer::timeout, this, [this] { onClockTick(); });
    connect(chatSharePage->TCloseBtn, &QPushButton::clicked, this, &MainWindow::quitProgram);
    connect(chatSharePage->StartBtn, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { fillPeerList(); }); });
    for (QPushButton *help : { chatSharePage->HelpBtn, thumbnailsPage->HelpBtn2(), favoritesPage->HelpBtn3(),
             historyPage->HelpBtn6(), cloudPage->helpButton, mailPage->helpButton })
        connect(help, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { onHelpClicked(); }); });
    for (QPushButton *options : { chatSharePage->TOptnBtn, thumbnailsPage->TOptnBtn2(), favoritesPage->TOptnBtn3(),
             historyPage->TOptnBtn6(), cloudPage->optionsButton, mailPage->optionsButton })
        connect(options, &QPushButton::clicked, this,
            [this] { guarded(m_prompter, [&] { onOptionsClicked(); }); });
}

void MainWindow::startUp()
{
    m_state.setDefaults(QDir::currentPath());
    applyMessageColor();
    createWorkingFolders(m_state);
    makeSettingsFilePrivate(m_state);
    BuildFileTypeTables();
    buildPasswordTables();

    m_tables.openUsersTable(m_state);
    const LoadedOptions loaded = m_tables.loadOptions(m_state);
    if (loaded.hadRow) {
        applyMessageFont();
        if (m_state.useDefaultRecipients)
            mailPage->toEdit->setText(
                fillDefaultRecipients(mailPage->toEdit->text(), loaded.defaultRecipients));
    }
    if (m_tables.openFavoritesTable(m_state))
        FillFavoritesList();
    m_tables.openHistoryTable(m_state);
    FillHistoryList();
    m_tables.openCloudLogTable(m_state);
    fillCloudLogLists();
    m_tables.openMailAccountsTable(m_state);
    setupMail();
    m_tables.openAddressTable(m_state);
    configureCloud();
    setupLan();
}

void MainWindow::applyMessageColor()
{
    const QColor color = QColor::fromRgba(m_state.fontColor);
    QPalette palette = chatSharePage->Memo1->palette();
    palette.setColor(QPalette::Text, color);
    chatSharePage->Memo1->setPalette(palette);
    // A style sheet's text colour wins over any palette; the box's own sheet wins over the window's.
    chatSharePage->Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { color: rgba(%1, %2, %3, %4); }")
                                        .arg(color.red())
                                        .arg(color.green())
                                        .arg(color.blue())
                                        .arg(color.alpha()));
}

void MainWindow::applyMessageFont()
{
    QFont font = chatSharePage->Memo1->font();
    font.setFamily(m_state.fontName);
    if (m_state.fontSize > 0)
        font.setPointSize(m_state.fontSize);
    // The Options window edits both flags, so a cleared one must show too.
    font.setBold(m_state.fontBold);
    font.setItalic(m_state.fontItalic);
    chatSharePage->Memo1->setFont(font);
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
    m_link->FindList();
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
    if (mailPage->messageListTextColor().isValid())
        mailPage->setMessageListTextColor(mailPage->messageListTextColor());
}

void MainWindow::applyGridColor()
{
    // The stored index decides, whatever style is being previewed.
    if (const std::optional<quint32> color = Styles::gridTextColor(m_state.styleIndex))
        mailPage->setMessageListTextColor(QColor::fromRgba(*color));
}

void MainWindow::layoutMailPanel()
{
    mailPage->setPanelGeometry(placeEMailPanel(
        mailPage->panelGeometry(), mailPage->composePanel->width(), mailPage->composePanel->height()));
}

void MainWindow::buildPasswordTables()
{
    m_scrambler.buildTables();
}

QString MainWindow::scramblePassword(const QString &password) const
{
    return m_scrambler.scramble(password);
}

QString MainWindow::unscramblePassword(const QString &password) const
{
    return m_scrambler.unscramble(password);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void MainWindow::layoutControls()
{
    chatSharePage->applyResizeRule(width());
    layoutMailPanel();
}

void MainWindow::onTabChanged(int index)
{
    thumbnailsPage->Button13()->setEnabled(index == ThumbNailsTab);
    if (index == EMailTab) {
        applyStyle(m_state.styleIndex);
        applyGridColor();
        layoutMailPanel();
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
    on(chatSharePage->OpnImgBtn, &QPushButton::clicked, &MainWindow::OpnImgBtnClick);
    on(chatSharePage->SaveImgBtn, &QPushButton::clicked, &MainWindow::SaveImgBtnClick);
    on(chatSharePage->Image1, &PictureBox::doubleClicked, &MainWindow::Image1DblClick);
    on(chatSharePage->ListBox1, &QListView::doubleClicked, &MainWindow::ListBox1DblClick);
    on(chatSharePage->OpnFileBtn, &QPushButton::clicked, &MainWindow::OpnFileBtnClick);
    on(chatSharePage->ListBox2, &QListView::doubleClicked, &MainWindow::ListBox2DblClick);
    on(chatSharePage->DelFileBtn, &QPushButton::clicked, &MainWindow::DelFileBtnClick);
    on(chatSharePage->MovFileBtn, &QPushButton::clicked, &MainWindow::MovFileBtnClick);
    on(chatSharePage->FavoriteBtn, &QPushButton::clicked, &MainWindow::FavoriteBtnClick);
    on(chatSharePage->PlayBtn, &QPushButton::clicked, &MainWindow::PlayBtnClick);
    on(chatSharePage->StopBtn, &QPushButton::clicked, &MainWindow::StopBtnClick);
    on(thumbnailsPage->ListBox4(), &QListView::doubleClicked, &MainWindow::ListBox4DblClick);
    on(favoritesPage->ListBox5(), &QListView::doubleClicked, &MainWindow::ListBox5DblClick);
    on(historyPage->ListBox6(), &QListView::doubleClicked, &MainWindow::ListBox6DblClick);
    for (QPushButton *save :
        { chatSharePage->SaveBtn, thumbnailsPage->Button13(), favoritesPage->Button15(), historyPage->Button17() })
        on(save, &QPushButton::clicked, &MainWindow::Button13Click);
    for (QPushButton *all :
        { chatSharePage->ClrAllBtn, thumbnailsPage->Button12(), favoritesPage->Button14(), historyPage->Button16() })
        on(all, &QPushButton::clicked, &MainWindow::Button14Click);
    connect(chatSharePage->CHKSELU, &QCheckBox::toggled, this,
        [this](bool checked) { guarded(m_prompter, [&] { CHKSELUChange(checked); }); });
    connect(chatSharePage, &ChatSharePage::filesDropped, this,
        [this](const QStringList &paths) { guarded(m_prompter, [&] { m_files->panel.addFiles(paths); }); });
    connect(favoritesPage, &ListTabPage::listKeyDown, this,
        [this](int key) { guarded(m_prompter, [&] { ListBox5KeyDown(key); }); });
    connect(historyPage, &ListTabPage::listKeyDown, this,
        [this](int key) { guarded(m_prompter, [&] { ListBox6KeyDown(key); }); });
}

void MainWindow::ClassifyFile(const QString &path)
{
    m_files->catalogue.ClassifyFile(path);
}

void MainWindow::AddHistory(const QString &kind)
{
    m_files->records.AddHistory(kind);
}

void MainWindow::AddThumbnail(const QString &caption)
{
    m_files->records.AddThumbnail(caption);
}

void MainWindow::BuildFileTypeTables()
{
    m_files->catalogue.BuildFileTypeTables();
}

void MainWindow::FillFavoritesList()
{
    m_files->records.FillFavoritesList();
}

void MainWindow::FillHistoryList()
{
    m_files->records.FillHistoryList();
}

void MainWindow::OpnImgBtnClick()
{
    m_files->panel.OpnImgBtnClick();
}

void MainWindow::SaveImgBtnClick()
{
    m_files->panel.SaveImgBtnClick();
}

void MainWindow::Image1DblClick()
{
    m_files->panel.Image1DblClick();
}

void MainWindow::ListBox1DblClick()
{
    m_files->panel.ListBox1DblClick(selectedRow(chatSharePage->ListBox1));
}

void MainWindow::OpnFileBtnClick()
{
    m_files->panel.OpnFileBtnClick();
}

void MainWindow::ListBox2DblClick()
{
    m_files->panel.ListBox2DblClick(selectedRow(chatSharePage->ListBox2));
}

void MainWindow::CHKSELUChange(bool checked)
{
    m_files->panel.CHKSELUChange(checked);
}

void MainWindow::DelFileBtnClick()
{
    m_files->panel.DelFileBtnClick();
}

void MainWindow::MovFileBtnClick()
{
    m_files->panel.MovFileBtnClick();
}

void MainWindow::FavoriteBtnClick()
{
    m_files->records.FavoriteBtnClick(selectedRow(chatSharePage->ListBox2));
}

void MainWindow::PlayBtnClick()
{
    m_files->panel.PlayBtnClick();
}

void MainWindow::StopBtnClick()
{
    m_files->panel.StopBtnClick();
}

void MainWindow::ListBox4DblClick()
{
    m_files->records.ListBox4DblClick(selectedRow(thumbnailsPage->ListBox4()));
}

void MainWindow::ListBox5DblClick()
{
    m_files->records.ListBox5DblClick(selectedRow(favoritesPage->ListBox5()));
}

void MainWindow::ListBox6DblClick()
{
    m_files->records.ListBox6DblClick(selectedRow(historyPage->ListBox6()));
}

void MainWindow::ListBox5KeyDown(int key)
{
    m_files->records.ListBox5KeyDown(key, selectedRow(favoritesPage->ListBox5()));
}

void MainWindow::ListBox6KeyDown(int key)
{
    m_files->records.ListBox6KeyDown(key, selectedRow(historyPage->ListBox6()));
}

void MainWindow::Button13Click()
{
    m_files->records.Button13Click(selectedRow(thumbnailsPage->ListBox4()));
}

void MainWindow::Button14Click()
{
    m_files->records.Button14Click(activeTab());
}
