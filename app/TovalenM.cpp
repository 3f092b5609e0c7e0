/*
 * Builds and drives the main window: six tabs along the bottom, a status bar with a status text
 * and a clock that ticks once a second, and the wiring from each control to its handler. Most
 * handlers forward to the FilesCore controllers, the mail objects or the peer link. The
 * constructor lays out the widgets, creates the share views and FilesCore over the shared STATE
 * and tables, connects the signals and then runs FormCreate. FormCreate sets the defaults, makes
 * the folders and opens the tables in a fixed order. The first show runs FormShow once, and
 * closing either hides the window to the tray or closes the tables.
 */
#include "app/TovalenM.h"

#include "app/DesktopIntegration.h"
#include "cloud/CloudBrowser.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudTabState.h"
#include "cloud/ui/CloudPage.h"
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/TextUtil.h"
#include "data/Startup.h"
#include "files/FilesCore.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/PhotoFm.h"
#include "files/ui/PictureBox.h"
#include "files/ui/ShareViews.h"
#include "files/ui/ViewBinding.h"
#include "help/ui/HelpWin.h"
#include "lan/LanLayer.h"
#include "lan/MessageBox.h"
#include "lan/MessageSender.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/TetheringLan.h"
#include "lan/ui/NotificationPlayer.h"
#include "mail/ui/EMailAddr.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/EMailSetup.h"
#include "mail/GMailClient.h"
#include "mail/GMailReader.h"
#include "mail/MailComposer.h"
#include "mail/MailReader.h"
#include "options/ui/SetOptions.h"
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

TTovalen1::TTovalen1(
    Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber, LanFactory makeLan)
    : m_prompter(prompter)
    , m_clock(clock)
    , m_drawIdentityNumber(std::move(drawIdentityNumber))
    , m_makeLan(std::move(makeLan))
{
    // A caller may pass in its own draw. Otherwise the generator is seeded with the low 32 bits of
    // the start time in milliseconds.
    if (!m_drawIdentityNumber) {
        // Seeded from the clock at start, one number per run.
        m_drawIdentityNumber = [seed = quint32(m_clock.now().toMSecsSinceEpoch())] {
            // A new generator is built from the same seed on every call, so every call in one run
            // returns the same number.
            QRandomGenerator gen(seed);
            // bounded(150) gives a value from 0 to 149 inclusive.
            return int(gen.bounded(150));
        };
    }
    setObjectName(QStringLiteral("Tovalen1"));
    setWindowTitle(QStringLiteral("Tovalen"));
    resize(896, 561);

    // activeTab and TabControl1Change compare currentIndex with the tab constants, so the order of
    // the addTab calls below decides which page each index means.
    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setTabPosition(QTabWidget::South);
    TabControl1->setDocumentMode(true);
    TabControl1->tabBar()->setObjectName(QStringLiteral("TabBar1"));
    TabControl1->tabBar()->setFixedHeight(28);
    TabControl1->tabBar()->setExpanding(false);
    ChatShare = new ChatSharePage(TabControl1);
    ThumbNails = new ThumbNailsPage(TabControl1);
    Favorites = new FavoritesPage(TabControl1);
    History = new HistoryPage(TabControl1);
    Cloud = new CloudPage(TabControl1);
    EMail = new EMailPage(TabControl1);
    TabControl1->addTab(ChatShare, QStringLiteral("Chat / Share"));
    TabControl1->addTab(ThumbNails, QStringLiteral("ThumbNails"));
    TabControl1->addTab(Favorites, QStringLiteral("Favorites"));
    TabControl1->addTab(History, QStringLiteral("History"));
    TabControl1->addTab(Cloud, QStringLiteral("Cloud"));
    TabControl1->addTab(EMail, QStringLiteral("EMail"));
    setCentralWidget(TabControl1);
    // No fixed minimum size: the window's layout keeps it at least as large as
    // its controls need, so every one of them stays reachable.

    Label1 = new QLabel(QStringLiteral("."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(QStringLiteral("Status"));
    Label1->setAccessibleDescription(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAccessibleName(QStringLiteral("Clock"));
    Label2->setAccessibleDescription(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(true);
    // Stretch factor 1 gives the status text the spare width. The clock is a permanent widget, so
    // it stays at the right and temporary status messages do not cover it.
    statusBar()->addWidget(Label1, 1);
    statusBar()->addPermanentWidget(Label2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each one-second timeout runs Timer1Timer, which redraws the clock label.
    Timer1->setInterval(1000);

    // The views are made before FilesCore, which takes them. FilesCore is built before FormCreate
    // runs, so STATE and the tables it receives still hold their initial values here.
    m_views = std::make_unique<ShareViews>(ChatShare, m_prompter);
    m_files = std::make_unique<FilesCore>(STATE, m_tables, m_clock, m_prompter, *this, *m_views);
    bindFilesViews(*m_files, ChatShare, ThumbNails, Favorites, History);
    setupCloud();

    // Signals are connected before FormCreate, so widget changes made while the tables load
    // already reach their handlers.
    connectControls();
    connectFilesControls();
    connectCloudControls();
    FormCreate();
    // Called once by hand, so the clock shows at once and not only after the first second.
    Timer1Timer();
    Timer1->start();
}

TTovalen1::~TTovalen1()
{
    // On a normal close, closeEvent has already closed the tables; this call covers destruction
    // that happens without a close event.
    m_tables.closeAll();
}

void TTovalen1::setWindows(
    THelpWin1 *help, TSetOptn1 *options, TEMailSet1 *mailSetup, TEMailAddr1 *addresses, TPhotoFm1 *photo)
{
    HelpWin1 = help;
    SetOptn1 = options;
    EMailSet1 = mailSetup;
    EMailAddr1 = addresses;
    PhotoFm1 = photo;
    // The window pointers stay null until setWindows runs. HelpBtnClick and TOptnBtnClick check
    // for null and then do nothing.
    m_views->setPhotoWindow(photo);
    bindMailWindows();
}

void TTovalen1::connectControls()
{
    // Handlers go through guarded with the prompter; the timer and the Close button are connected
    // directly.
    connect(TabControl1, &QTabWidget::currentChanged, this,
        [this](int index) { guarded(m_prompter, [&] { TabControl1Change(index); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(ChatShare->TCloseBtn, &QPushButton::clicked, this, &TTovalen1::quitProgram);
    connect(ChatShare->StartBtn, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { FindList(); }); });
    // One handler serves the help button on each of the six tabs; the six options buttons below
    // share one handler in the same way.
    for (QPushButton *help : { ChatShare->HelpBtn, ThumbNails->HelpBtn2(), Favorites->HelpBtn3(),
             History->HelpBtn6(), Cloud->HelpBtn4, EMail->HelpBtn5 })
        connect(help, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { HelpBtnClick(); }); });
    for (QPushButton *options : { ChatShare->TOptnBtn, ThumbNails->TOptnBtn2(), Favorites->TOptnBtn3(),
             History->TOptnBtn6(), Cloud->TOptnBtn4, EMail->TOptnBtn5 })
        connect(
            options, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { TOptnBtnClick(); }); });
}

void TTovalen1::FormCreate()
{
    // The defaults are rooted in the process's current directory, so the working directory at the
    // time of construction decides the program's root.
    STATE.setDefaults(QDir::currentPath());
    applyMessageColor();
    // The folders are made, and the settings file is restricted to its owner, before any table is
    // opened or any option is read.
    createWorkingFolders(STATE);
    makeSettingsFilePrivate(STATE);
    BuildFileTypeTables();
    BuildPasswordTables();

    // Users and options are opened first, because options decide the message font and the default
    // recipients. Then come favorites, history, cloud log and mail accounts, followed by
    // setupMail, addresses, cloud and LAN.
    m_tables.OpenUsersTable(STATE);
    const LoadedOptions loaded = m_tables.LoadOptions(STATE);
    // The font and the recipients are applied only when the options table had a row; otherwise the
    // defaults set above stay.
    if (loaded.hadRow) {
        applyMessageFont();
        // The stored recipients are merged into whatever Edit18 already holds, and only when
        // USETOEMAIL_FLG is set.
        if (STATE.USETOEMAIL_FLG)
            EMail->Edit18->setText(FillDefaultRecipients(EMail->Edit18->text(), loaded.defaultRecipients));
    }
    // Favorites are listed only when their table opened; the history and cloud log lists are
    // filled in any case.
    if (m_tables.OpenFavoritesTable(STATE))
        FillFavoritesList();
    m_tables.OpenHistoryTable(STATE);
    FillHistoryList();
    m_tables.OpenCloudLogTable(STATE);
    FillCloudLogLists();
    m_tables.OpenMailAccountsTable(STATE);
    setupMail();
    m_tables.OpenAddressTable(STATE);
    configureCloud();
    setupLan();
}

void TTovalen1::applyMessageColor()
{
    // FONT_COLOR is read as 0xAARRGGBB, so its alpha reaches the style sheet too. For example,
    // 0xFF0000FF gives rgba(0, 0, 255, 255).
    const QColor color = QColor::fromRgba(STATE.FONT_COLOR);
    QPalette palette = ChatShare->Memo1->palette();
    palette.setColor(QPalette::Text, color);
    ChatShare->Memo1->setPalette(palette);
    // A style sheet's text colour wins over any palette; the box's own sheet wins over the window's.
    ChatShare->Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { color: rgba(%1, %2, %3, %4); }")
                                        .arg(color.red())
                                        .arg(color.green())
                                        .arg(color.blue())
                                        .arg(color.alpha()));
}

void TTovalen1::applyMessageFont()
{
    QFont font = ChatShare->Memo1->font();
    font.setFamily(STATE.FONT_NAME);
    // A stored size of zero or less keeps the box's current point size.
    if (STATE.FONT_SIZE > 0)
        font.setPointSize(STATE.FONT_SIZE);
    // The Options window edits both flags, so a cleared one must show too.
    font.setBold(STATE.FONTBOLD_FLG);
    font.setItalic(STATE.FONTITALIC_FLG);
    ChatShare->Memo1->setFont(font);
    applyMessageColor();
}

void TTovalen1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown limits FormShow to the first show; later shows, such as coming back from the tray,
    // skip it.
    if (!m_shown) {
        m_shown = true;
        guarded(m_prompter, [&] { FormShow(); });
    }
}

void TTovalen1::FormShow()
{
    // fixIdentity turns the number drawn for this run into the window title.
    const int n = m_drawIdentityNumber();
    setWindowTitle(fixIdentity(STATE, n));
    // The LAN is enabled only here, at the first show, after FormCreate has run setupLan.
    m_lan->enable(STATE.profileText);
    FindList();
    // The style and the grid colour come from the stored STYLE_INDEX, and the Chat / Share tab is
    // made current last.
    SetStyle(STATE.STYLE_INDEX);
    SetGridColor();
    TabControl1->setCurrentIndex(ChatShareTab);
}

void TTovalen1::FindList()
{
    m_link->FindList();
}

void TTovalen1::SetStyle(int WrkIndex)
{
    // An invalid index leaves the window and m_appliedStyle as they were.
    if (!Styles::isValid(WrkIndex))
        return;
    m_appliedStyle = WrkIndex;
    applyStyle(this, WrkIndex);
    // The style sets every text colour; the message box and the mail list
    // keep colours of their own.
    applyMessageColor();
    // Setting the grid colour to itself puts it back after the style has replaced it. An invalid
    // colour means none was set, so the style's colour stays.
    if (EMail->gridTextColor().isValid())
        EMail->setGridTextColor(EMail->gridTextColor());
}

void TTovalen1::SetGridColor()
{
    // The stored index decides, whatever style is being previewed.
    if (const std::optional<quint32> color = Styles::gridTextColor(STATE.STYLE_INDEX))
        EMail->setGridTextColor(QColor::fromRgba(*color));
}

void TTovalen1::LayoutEMailPanel()
{
    // placeEMailPanel computes the panel's new rectangle from its current geometry and the width
    // and height of Panel7.
    EMail->setPanelGeometry(
        placeEMailPanel(EMail->panelGeometry(), EMail->Panel7->width(), EMail->Panel7->height()));
}

void TTovalen1::BuildPasswordTables()
{
    m_scrambler.BuildPasswordTables();
}

QString TTovalen1::ConvertPassword(const QString &WrkPass) const
{
    return m_scrambler.ConvertPassword(WrkPass);
}

QString TTovalen1::UnConvertPassword(const QString &WrkPass) const
{
    return m_scrambler.UnConvertPassword(WrkPass);
}

void TTovalen1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TTovalen1::FormResize()
{
    // Each resize reflows the Chat / Share page for the new width and places the mail panel again.
    ChatShare->applyResizeRule(width());
    LayoutEMailPanel();
}

void TTovalen1::TabControl1Change(int index)
{
    // Button13 is enabled only while the ThumbNails tab is current.
    ThumbNails->Button13()->setEnabled(index == ThumbNailsTab);
    // Entering the EMail tab reapplies the stored style, which replaces any style being previewed,
    // and then the grid colour and the panel layout.
    if (index == EMailTab) {
        SetStyle(STATE.STYLE_INDEX);
        SetGridColor();
        LayoutEMailPanel();
    }
}

void TTovalen1::Timer1Timer()
{
    Label2->setText(dateTimeText(m_clock.now()));
}

int TTovalen1::activeTab() const
{
    return TabControl1->currentIndex();
}

void TTovalen1::setActiveTab(int tab)
{
    TabControl1->setCurrentIndex(tab);
}

void TTovalen1::showHelp()
{
    // Asked for from a window open modally (Options): as that window's
    // companion the Help window is not blocked by it.
    QWidget *modal = QApplication::activeModalWidget();
    // winId forces a native window, so windowHandle is not null. Making Help transient for the
    // modal window keeps Help usable above it. When the modal window is Help itself, nothing
    // changes.
    if (HelpWin1 && modal && modal != HelpWin1) {
        HelpWin1->winId();
        HelpWin1->windowHandle()->setTransientParent(modal->windowHandle());
    }
    HelpBtnClick();
}

void TTovalen1::setStatusText(const QString &text)
{
    Label1->setText(text);
}

bool TTovalen1::lanPasswordIsDefault() const
{
    // The built-in default is what the LAN settings reader gives where no Tovalen.ini exists.
    QTemporaryDir none;
    return lanSettingsFromIni(STATE.ROOTPATH, STATE.SENDFILE_PATH).password
        == lanSettingsFromIni(none.path(), none.path()).password;
}

void TTovalen1::storeLanPassword(const QString &password)
{
    const QString path = STATE.ROOTPATH + QStringLiteral("/Tovalen.ini");
    const QString failed = QStringLiteral("Cannot store the LAN password in \"%1\".").arg(path);
    // The file holds a secret: it is made for its owner's eyes before anything goes in.
    if (!QFileInfo::exists(path)) {
        QFile made(path);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileError(failed + QLatin1Char(' ') + made.errorString());
    }
    // Owner read and write only (0600 on Unix). A failure throws before the password is written.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileError(failed);
    {
        // The QSettings object lives in its own scope, so it is destroyed before the permissions
        // are set again and the file is read back.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("LAN/ManagerPassword"), password);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw FileError(failed);
    }
    // The permissions are set a second time in case the write left the file with other modes.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Read back the way the LAN side reads it: only a password that took is announced.
    if (lanSettingsFromIni(STATE.ROOTPATH, STATE.SENDFILE_PATH).password != password)
        throw FileError(failed);
    lanPasswordChanged(password);
}

void TTovalen1::HelpBtnClick()
{
    if (!HelpWin1)
        return;
    // Without a modal window, the transient parent that showHelp may have set is cleared, so Help
    // opened from the main window stands on its own.
    if (HelpWin1->windowHandle() && !QApplication::activeModalWidget())
        HelpWin1->windowHandle()->setTransientParent(nullptr);
    HelpWin1->show();
    HelpWin1->raise();
    HelpWin1->activateWindow();
}

void TTovalen1::TOptnBtnClick()
{
    if (!SetOptn1)
        return;
    // Options is application-modal and blocks the other windows; showHelp makes Help transient for
    // it so that Help is not blocked.
    SetOptn1->setWindowModality(Qt::ApplicationModal);
    SetOptn1->show();
    SetOptn1->raise();
    SetOptn1->activateWindow();
}

void TTovalen1::quitProgram()
{
    // m_quitting lets closeEvent tell a real quit apart from a window close that only hides the
    // window to the tray.
    m_quitting = true;
    close();
}

void TTovalen1::closeEvent(QCloseEvent *event)
{
    // With the tray icon on, closing the window keeps the program running there; its menu quits.
    if (m_desktop && m_desktop->closesToTray() && !m_quitting) {
        // Ignoring the event keeps the window alive; hiding it leaves the run going in the tray.
        event->ignore();
        hide();
        return;
    }
    // The tables hold nothing unsaved: every row reached its file when it was saved.
    m_tables.closeAll();
    // The clock stops, and closed is emitted only after the tables are closed and the event is
    // accepted.
    Timer1->stop();
    event->accept();
    Q_EMIT closed();
}

// Files and media: each handler hands its event to the files controllers.

void TTovalen1::connectFilesControls()
{
    // on wraps a member-function handler in guarded, so each control below needs only one line.
    // The handler pointer is captured by value.
    auto on = [this](auto *sender, auto signal, void (TTovalen1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded(m_prompter, [&] { (this->*handler)(); }); });
    };
    on(ChatShare->OpnImgBtn, &QPushButton::clicked, &TTovalen1::OpnImgBtnClick);
    on(ChatShare->SaveImgBtn, &QPushButton::clicked, &TTovalen1::SaveImgBtnClick);
    on(ChatShare->Image1, &PictureBox::doubleClicked, &TTovalen1::Image1DblClick);
    on(ChatShare->ListBox1, &QListView::doubleClicked, &TTovalen1::ListBox1DblClick);
    on(ChatShare->OpnFileBtn, &QPushButton::clicked, &TTovalen1::OpnFileBtnClick);
    on(ChatShare->ListBox2, &QListView::doubleClicked, &TTovalen1::ListBox2DblClick);
    on(ChatShare->DelFileBtn, &QPushButton::clicked, &TTovalen1::DelFileBtnClick);
    on(ChatShare->MovFileBtn, &QPushButton::clicked, &TTovalen1::MovFileBtnClick);
    on(ChatShare->FavoriteBtn, &QPushButton::clicked, &TTovalen1::FavoriteBtnClick);
    on(ChatShare->PlayBtn, &QPushButton::clicked, &TTovalen1::PlayBtnClick);
    on(ChatShare->StopBtn, &QPushButton::clicked, &TTovalen1::StopBtnClick);
    on(ThumbNails->ListBox4(), &QListView::doubleClicked, &TTovalen1::ListBox4DblClick);
    on(Favorites->ListBox5(), &QListView::doubleClicked, &TTovalen1::ListBox5DblClick);
    on(History->ListBox6(), &QListView::doubleClicked, &TTovalen1::ListBox6DblClick);
    // The four save buttons share Button13Click, which always passes the row selected in the
    // ThumbNails list ListBox4.
    for (QPushButton *save :
        { ChatShare->SaveBtn, ThumbNails->Button13(), Favorites->Button15(), History->Button17() })
        on(save, &QPushButton::clicked, &TTovalen1::Button13Click);
    // The four clear-all buttons share Button14Click, which passes the index of the current tab to
    // the records controller.
    for (QPushButton *all :
        { ChatShare->ClrAllBtn, ThumbNails->Button12(), Favorites->Button14(), History->Button16() })
        on(all, &QPushButton::clicked, &TTovalen1::Button14Click);
    connect(ChatShare->CHKSELU, &QCheckBox::toggled, this,
        [this](bool checked) { guarded(m_prompter, [&] { CHKSELUChange(checked); }); });
    // Dropped paths go straight to the panel controller, with no member handler in between.
    connect(ChatShare, &ChatSharePage::filesDropped, this,
        [this](const QStringList &paths) { guarded(m_prompter, [&] { m_files->panel.addFiles(paths); }); });
    connect(Favorites, &ListTabPage::listKeyDown, this,
        [this](int key) { guarded(m_prompter, [&] { ListBox5KeyDown(key); }); });
    connect(History, &ListTabPage::listKeyDown, this,
        [this](int key) { guarded(m_prompter, [&] { ListBox6KeyDown(key); }); });
}

int TTovalen1::InStrRev(const QString &WrkString, QChar WrkChar) const
{
    // The leading :: calls the free InStrRev, so this member does not call itself.
    return ::InStrRev(WrkString, WrkChar);
}

void TTovalen1::ClassifyFile(const QString &path)
{
    m_files->catalogue.ClassifyFile(path);
}

void TTovalen1::AddHistory(const QString &kind)
{
    m_files->records.AddHistory(kind);
}

void TTovalen1::AddThumbnail(const QString &caption)
{
    m_files->records.AddThumbnail(caption);
}

void TTovalen1::BuildFileTypeTables()
{
    m_files->catalogue.BuildFileTypeTables();
}

void TTovalen1::FillFavoritesList()
{
    m_files->records.FillFavoritesList();
}

void TTovalen1::FillHistoryList()
{
    m_files->records.FillHistoryList();
}

void TTovalen1::OpnImgBtnClick()
{
    m_files->panel.OpnImgBtnClick();
}

void TTovalen1::SaveImgBtnClick()
{
    m_files->panel.SaveImgBtnClick();
}

void TTovalen1::Image1DblClick()
{
    m_files->panel.Image1DblClick();
}

void TTovalen1::ListBox1DblClick()
{
    // The controller receives the row selected in ListBox1 rather than the view itself, as the
    // other double-click handlers do.
    m_files->panel.ListBox1DblClick(selectedRow(ChatShare->ListBox1));
}

void TTovalen1::OpnFileBtnClick()
{
    m_files->panel.OpnFileBtnClick();
}

void TTovalen1::ListBox2DblClick()
{
    m_files->panel.ListBox2DblClick(selectedRow(ChatShare->ListBox2));
}

void TTovalen1::CHKSELUChange(bool checked)
{
    m_files->panel.CHKSELUChange(checked);
}

void TTovalen1::DelFileBtnClick()
{
    m_files->panel.DelFileBtnClick();
}

void TTovalen1::MovFileBtnClick()
{
    m_files->panel.MovFileBtnClick();
}

void TTovalen1::FavoriteBtnClick()
{
    // The favorite is taken from the row selected in ListBox2.
    m_files->records.FavoriteBtnClick(selectedRow(ChatShare->ListBox2));
}

void TTovalen1::PlayBtnClick()
{
    m_files->panel.PlayBtnClick();
}

void TTovalen1::StopBtnClick()
{
    m_files->panel.StopBtnClick();
}

void TTovalen1::ListBox4DblClick()
{
    m_files->records.ListBox4DblClick(selectedRow(ThumbNails->ListBox4()));
}

void TTovalen1::ListBox5DblClick()
{
    m_files->records.ListBox5DblClick(selectedRow(Favorites->ListBox5()));
}

void TTovalen1::ListBox6DblClick()
{
    m_files->records.ListBox6DblClick(selectedRow(History->ListBox6()));
}

void TTovalen1::ListBox5KeyDown(int key)
{
    m_files->records.ListBox5KeyDown(key, selectedRow(Favorites->ListBox5()));
}

void TTovalen1::ListBox6KeyDown(int key)
{
    m_files->records.ListBox6KeyDown(key, selectedRow(History->ListBox6()));
}

void TTovalen1::Button13Click()
{
    m_files->records.Button13Click(selectedRow(ThumbNails->ListBox4()));
}

void TTovalen1::Button14Click()
{
    m_files->records.Button14Click(activeTab());
}
