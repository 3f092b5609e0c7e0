#include "app/TovalenM.h"

#include "cloud/ui/CloudPage.h"
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "data/Startup.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/PhotoFm.h"
#include "help/ui/HelpWin.h"
#include "mail/ui/EMailAddr.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/EMailSetup.h"
#include "options/ui/SetOptions.h"

#include <QCloseEvent>
#include <QDir>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTabBar>

TTovalen1::TTovalen1(Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber)
    : m_prompter(prompter)
    , m_clock(clock)
    , m_drawIdentityNumber(std::move(drawIdentityNumber))
{
    if (!m_drawIdentityNumber) {
        // Seeded from the clock at start, one number per run.
        m_drawIdentityNumber = [seed = quint32(m_clock.now().toMSecsSinceEpoch())] {
            QRandomGenerator gen(seed);
            return int(gen.bounded(150));
        };
    }
    setObjectName(QStringLiteral("Tovalen1"));
    setWindowTitle(QStringLiteral("Tovalen"));
    resize(896, 561);
    setMinimumSize(400, 320);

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
    statusBar()->addWidget(Label1, 1);
    statusBar()->addPermanentWidget(Label2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    connectControls();
    FormCreate();
    Timer1Timer();
    Timer1->start();
}

TTovalen1::~TTovalen1()
{
    m_tables.closeAll();
}

void TTovalen1::setWindows(THelpWin1 *help, TSetOptn1 *options, TEMailSet1 *mailSetup, TEMailAddr1 *addresses,
                           TPhotoFm1 *photo)
{
    HelpWin1 = help;
    SetOptn1 = options;
    EMailSet1 = mailSetup;
    EMailAddr1 = addresses;
    PhotoFm1 = photo;
}

void TTovalen1::connectControls()
{
    connect(TabControl1, &QTabWidget::currentChanged, this,
            [this](int index) { guarded(m_prompter, [&] { TabControl1Change(index); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(ChatShare->TCloseBtn, &QPushButton::clicked, this, [this] { close(); });
    connect(ChatShare->StartBtn, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { FindList(); }); });
    for (QPushButton *help : { ChatShare->HelpBtn, ThumbNails->HelpBtn2(), Favorites->HelpBtn3(), History->HelpBtn6(),
                               Cloud->HelpBtn4, EMail->HelpBtn5 })
        connect(help, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { HelpBtnClick(); }); });
    for (QPushButton *options : { ChatShare->TOptnBtn, ThumbNails->TOptnBtn2(), Favorites->TOptnBtn3(),
                                  History->TOptnBtn6(), Cloud->TOptnBtn4, EMail->TOptnBtn5 })
        connect(options, &QPushButton::clicked, this, [this] { guarded(m_prompter, [&] { TOptnBtnClick(); }); });
}

void TTovalen1::FormCreate()
{
    STATE.setDefaults(QDir::currentPath());
    applyMessageColor();
    createWorkingFolders(STATE);

    m_tables.OpenUsersTable(STATE);
    const LoadedOptions loaded = m_tables.LoadOptions(STATE);
    if (loaded.hadRow) {
        applyMessageFont();
        if (STATE.USETOEMAIL_FLG)
            EMail->Edit18->setText(FillDefaultRecipients(EMail->Edit18->text(), loaded.defaultRecipients));
    }
    m_tables.OpenFavoritesTable(STATE);
    m_tables.OpenHistoryTable(STATE);
    m_tables.OpenCloudLogTable(STATE);
    m_tables.OpenMailAccountsTable(STATE);
    m_tables.OpenAddressTable(STATE);
}

void TTovalen1::applyMessageColor()
{
    QPalette palette = ChatShare->Memo1->palette();
    palette.setColor(QPalette::Text, QColor::fromRgba(STATE.FONT_COLOR));
    ChatShare->Memo1->setPalette(palette);
}

void TTovalen1::applyMessageFont()
{
    QFont font = ChatShare->Memo1->font();
    font.setFamily(STATE.FONT_NAME);
    if (STATE.FONT_SIZE > 0)
        font.setPointSize(STATE.FONT_SIZE);
    // With neither flag the style stays as it was.
    if (STATE.FONTBOLD_FLG)
        font.setBold(true);
    if (STATE.FONTITALIC_FLG)
        font.setItalic(true);
    ChatShare->Memo1->setFont(font);
    applyMessageColor();
}

void TTovalen1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        guarded(m_prompter, [&] { FormShow(); });
    }
}

void TTovalen1::FormShow()
{
    const int n = m_drawIdentityNumber();
    setWindowTitle(fixIdentity(STATE, n));
    FindList();
    SetStyle(STATE.STYLE_INDEX);
    SetGridColor();
    TabControl1->setCurrentIndex(ChatShareTab);
}

void TTovalen1::FindList()
{
    // Discovery itself belongs to the LAN link; until it runs, the list simply starts empty.
    ChatShare->CMBUSERS->clear();
}

void TTovalen1::SetStyle(int WrkIndex)
{
    if (WrkIndex < 0 || WrkIndex > 29)
        return;
    m_appliedStyle = WrkIndex;
}

void TTovalen1::SetGridColor()
{
}

void TTovalen1::LayoutEMailPanel()
{
}

void TTovalen1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TTovalen1::FormResize()
{
    ChatShare->applyResizeRule(width());
    LayoutEMailPanel();
}

void TTovalen1::TabControl1Change(int index)
{
    ThumbNails->Button13()->setEnabled(index == ThumbNailsTab);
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
    HelpBtnClick();
}

void TTovalen1::setStatusText(const QString &text)
{
    Label1->setText(text);
}

void TTovalen1::HelpBtnClick()
{
    if (!HelpWin1)
        return;
    HelpWin1->show();
    HelpWin1->raise();
    HelpWin1->activateWindow();
}

void TTovalen1::TOptnBtnClick()
{
    if (!SetOptn1)
        return;
    SetOptn1->setWindowModality(Qt::ApplicationModal);
    SetOptn1->show();
    SetOptn1->raise();
    SetOptn1->activateWindow();
}

void TTovalen1::closeEvent(QCloseEvent *event)
{
    // The tables hold nothing unsaved: every row reached its file when it was saved.
    m_tables.closeAll();
    Timer1->stop();
    event->accept();
    Q_EMIT closed();
}
