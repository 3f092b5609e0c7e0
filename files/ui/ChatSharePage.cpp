#include "files/ui/ChatSharePage.h"

#include "common/ui/TabToolBar.h"
#include "files/ui/PictureBox.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kTopHeight = 196; // picture and picture list
constexpr int kButtonHeight = 28;
constexpr int kMargin = 4;
constexpr int kRowHeight = 22; // the file and status lists share it so their lines stay side by side
constexpr int kImageWidth = 168;
constexpr int kImageButtonWidth = 54;
constexpr int kFileButtonWidth = 76;
constexpr int kMediaButtonWidth = 60;

class FixedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }
};

QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

QPushButton *pictureButton(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAccessibleDescription(name);
    return b;
}

QListView *makeList(const QString &name, const QString &accessible, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    list->setAccessibleDescription(name);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    return list;
}

} // namespace

ChatSharePage::ChatSharePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabItem1"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ToolBar1 = new TabToolBar(this);
    CMBUSERS = new QComboBox(ToolBar1);
    CMBUSERS->setObjectName(QStringLiteral("CMBUSERS"));
    CMBUSERS->setToolTip(QStringLiteral("Select Computer running Tovalen to Communicate"));
    CMBUSERS->setAccessibleName(QStringLiteral("Peer list"));
    CMBUSERS->setAccessibleDescription(QStringLiteral("CMBUSERS"));
    CMBUSERS->setMinimumWidth(220);
    AddAddrAct = new QAction(QStringLiteral("Add by address"), CMBUSERS);
    AddAddrAct->setObjectName(QStringLiteral("AddAddrAct"));
    AddAddrAct->setToolTip(QStringLiteral("Add a Computer by Host Name or IP Address (optional :port)"));
    CMBUSERS->addAction(AddAddrAct);
    CMBUSERS->setContextMenuPolicy(Qt::ActionsContextMenu);
    StartBtn = TabToolBar::button(QStringLiteral("StartBtn"), QStringLiteral("Start"),
        QStringLiteral("Refresh Computer or Device List"), ToolBar1);
    ClrAllBtn = TabToolBar::button(QStringLiteral("ClrAllBtn"), QStringLiteral("Delete All"),
        QStringLiteral("Clear all History"), ToolBar1);
    SaveBtn = TabToolBar::button(QStringLiteral("SaveBtn"), QStringLiteral("Save"),
        QStringLiteral("Save Photo to Folder Set in Options"), ToolBar1);
    SaveBtn->setEnabled(false);
    TOptnBtn = TabToolBar::button(
        QStringLiteral("TOptnBtn"), QStringLiteral("Options"), QStringLiteral("Select Options"), ToolBar1);
    HelpBtn = TabToolBar::button(
        QStringLiteral("HelpBtn"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), ToolBar1);
    TCloseBtn = TabToolBar::button(
        QStringLiteral("TCloseBtn"), QStringLiteral("Quit"), QStringLiteral("Close Tovalen"), ToolBar1);
    ToolBar1->addLeft(CMBUSERS);
    ToolBar1->addLeft(StartBtn);
    ToolBar1->addLeft(ClrAllBtn);
    ToolBar1->addLeft(SaveBtn);
    ToolBar1->addRight(TOptnBtn);
    ToolBar1->addRight(HelpBtn);
    ToolBar1->addRight(TCloseBtn);
    column->addWidget(ToolBar1);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("Splitter2"));
    body->setChildrenCollapsible(false);
    column->addWidget(body, 1);

    // Left: what was said, and what to say next.
    auto *left = new QWidget(body);
    left->setObjectName(QStringLiteral("Panel1"));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(kMargin, kMargin, 0, kMargin);
    leftColumn->setSpacing(kMargin);
    Splitter1 = new QSplitter(Qt::Vertical, left);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QStringLiteral("Message box"));
    Memo1->setAccessibleDescription(QStringLiteral("Memo1"));
    Memo1->setFont(QFont(QStringLiteral("Arial"), 16));
    Memo2 = new QPlainTextEdit(Splitter1);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setAccessibleName(QStringLiteral("Compose box"));
    Memo2->setAccessibleDescription(QStringLiteral("Memo2"));
    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(Memo2);
    Splitter1->setSizes({ 250, 200 });
    Splitter1->setStretchFactor(0, 1);
    leftColumn->addWidget(Splitter1, 1);
    SendMsgBtn = TabToolBar::button(QStringLiteral("SendMsgBtn"), QStringLiteral("Send Message"),
        QStringLiteral("Send Message on Left"), left);
    SendMsgBtn->setEnabled(false);
    leftColumn->addWidget(SendMsgBtn);
    Memo3 = new QPlainTextEdit(left);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setVisible(false);

    // Right: the share panel, placed by hand so that the lists follow the
    // window's width by the resize rule.
    Panel2 = new QWidget(body);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->installEventFilter(this);
    Image1 = new PictureBox(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Picture"));
    Image1->setAccessibleDescription(QStringLiteral("Image1"));
    // The picture's buttons share the picture's width, narrower than a bar's buttons.
    OpnImgBtn = pictureButton(QStringLiteral("OpnImgBtn"), QStringLiteral("Open"),
        QStringLiteral("Open or Find Image to Send"), Panel2);
    SendImgBtn = pictureButton(
        QStringLiteral("SendImgBtn"), QStringLiteral("Send"), QStringLiteral("Send Image"), Panel2);
    SendImgBtn->setEnabled(false);
    SaveImgBtn = pictureButton(QStringLiteral("SaveImgBtn"), QStringLiteral("Save"),
        QStringLiteral("Save Image to Folder set in Options"), Panel2);
    ListBox1 = makeList(QStringLiteral("ListBox1"), QStringLiteral("Picture list"), Panel2);
    ListBox2 = makeList(QStringLiteral("ListBox2"), QStringLiteral("File list"), Panel2);
    ListBox3 = makeList(QStringLiteral("ListBox3"), QStringLiteral("Status list"), Panel2);
    ListBox3->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox3->setFocusPolicy(Qt::NoFocus);
    for (QListView *list : { ListBox2, ListBox3 })
        list->setItemDelegate(new FixedRowDelegate(list));
    // The status list follows the file list line for line, also when scrolled.
    connect(ListBox2->verticalScrollBar(), &QScrollBar::valueChanged, ListBox3->verticalScrollBar(),
        &QScrollBar::setValue);
    connect(ListBox3->verticalScrollBar(), &QScrollBar::valueChanged, ListBox2->verticalScrollBar(),
        &QScrollBar::setValue);
    ListBox2->setAcceptDrops(true);
    ListBox2->viewport()->setAcceptDrops(true);
    m_dropTarget = ListBox2->viewport();
    m_dropTarget->installEventFilter(this);
    OpnFileBtn = TabToolBar::button(
        QStringLiteral("OpnFileBtn"), QStringLiteral("Open"), QStringLiteral("Get or Find File"), Panel2);
    SendFileBtn = TabToolBar::button(
        QStringLiteral("SendFileBtn"), QStringLiteral("Send"), QStringLiteral("Send Checked Files"), Panel2);
    SendFileBtn->setEnabled(false);
    FavoriteBtn = TabToolBar::button(QStringLiteral("FavoriteBtn"), QStringLiteral("Favorite"),
        QStringLiteral("Add File on List to Favorites"), Panel2);
    DelFileBtn = TabToolBar::button(QStringLiteral("DelFileBtn"), QStringLiteral("Delete"),
        QStringLiteral("Delete File on List"), Panel2);
    MovFileBtn = TabToolBar::button(QStringLiteral("MovFileBtn"), QStringLiteral("Copy"),
        QStringLiteral("Copy Selected Files on List to another Folder"), Panel2);
    CHKSELU = new QCheckBox(QStringLiteral("Select or Unselect All Files in Box above."), Panel2);
    CHKSELU->setObjectName(QStringLiteral("CHKSELU"));
    CHKSELU->setAccessibleDescription(QStringLiteral("CHKSELU"));
    PlayBtn = TabToolBar::button(QStringLiteral("PlayBtn"), QStringLiteral("Play"), QString(), Panel2);
    StopBtn = TabToolBar::button(QStringLiteral("StopBtn"), QStringLiteral("Stop"), QString(), Panel2);
    PlayBtn->setVisible(false);
    StopBtn->setVisible(false);

    body->addWidget(left);
    body->addWidget(Panel2);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    body->setSizes({ 330, 566 });

    updatePanelMinimum();
    // A first placement so the lists have sane widths before any resize.
    ListBox1->setGeometry(176, kMargin, 380, kTopHeight - kMargin);
    ListBox2->setGeometry(kMargin, kTopHeight + kMargin, 420, 200);
    ListBox3->setGeometry(ListBox2->geometry().right() + 3, kTopHeight + kMargin, 120, 200);
}

void ChatSharePage::applyResizeRule(int windowWidth)
{
    m_windowWidth = windowWidth;
    const int panel = Panel2->width();
    // 180 narrower than the panel beside a picture of the usual width; a style
    // with wider picture buttons pushes the list right, never past the panel.
    if (windowWidth > 450)
        ListBox1->resize(panel - 180 - qMax(0, ListBox1->x() - 176), ListBox1->height());
    ListBox2->resize(panel - 140, ListBox2->height());
    ListBox3->resize(panel - ListBox2->width() - 20, ListBox3->height());
    // QRect::right() is the last pixel column; the right edge is one beyond it.
    ListBox3->move(ListBox2->x() + ListBox2->width() + 2, ListBox3->y());
}

namespace {

// A button as wide as its caption needs under the current style, and never narrower than least.
int buttonWidth(const QPushButton *b, int least)
{
    return qMax(least, b->sizeHint().width());
}

} // namespace

QList<QPushButton *> ChatSharePage::fileButtons() const
{
    return { OpnFileBtn, SendFileBtn, FavoriteBtn, DelFileBtn, MovFileBtn };
}

void ChatSharePage::updatePanelMinimum()
{
    // Everything on the panel stays reachable at the smallest size the window
    // allows: the two rows of buttons and the picture with its buttons.
    int fileRow = kMargin;
    for (QPushButton *b : fileButtons())
        fileRow += buttonWidth(b, kFileButtonWidth) + kMargin;
    const int lastRow = kMargin + CHKSELU->sizeHint().width() + 2 * kMargin
        + buttonWidth(PlayBtn, kMediaButtonWidth) + kMargin + buttonWidth(StopBtn, kMediaButtonWidth)
        + kMargin;
    int imageRow = kMargin;
    for (QPushButton *b : { OpnImgBtn, SendImgBtn, SaveImgBtn })
        imageRow += buttonWidth(b, kImageButtonWidth) + 3;
    // The picture list keeps a usable width beside the picture, the status list its own.
    const int top = qMax(imageRow, kImageWidth + kMargin) + kMargin + 140;
    Panel2->setMinimumSize(std::max({ fileRow, lastRow, top, 140 + 120 + kMargin }),
        kTopHeight + kMargin + 80 + 2 * kButtonHeight + 3 * kMargin);
}

void ChatSharePage::placeVertically()
{
    const int h = Panel2->height();
    int imageRow = kMargin;
    for (QPushButton *b : { OpnImgBtn, SendImgBtn, SaveImgBtn })
        imageRow += buttonWidth(b, kImageButtonWidth) + 3;
    const int imageWidth = qMax(kImageWidth, imageRow - 3 - kMargin);
    Image1->setGeometry(kMargin, kMargin, imageWidth, kTopHeight - kButtonHeight - 3 * kMargin);
    const int imageButtonsY = kTopHeight - kButtonHeight - kMargin;
    int x = kMargin;
    for (QPushButton *b : { OpnImgBtn, SendImgBtn, SaveImgBtn }) {
        const int w = buttonWidth(b, kImageButtonWidth);
        b->setGeometry(x, imageButtonsY, w, kButtonHeight);
        x += w + 3;
    }
    const int pictureListX = qMax(176, kMargin + imageWidth + 4);
    ListBox1->setGeometry(pictureListX, kMargin, ListBox1->width(), kTopHeight - 2 * kMargin);

    const int listsY = kTopHeight + kMargin;
    const int buttonsY = h - 2 * kButtonHeight - 3 * kMargin;
    const int listsHeight = qMax(40, buttonsY - listsY - kMargin);
    ListBox2->setGeometry(kMargin, listsY, ListBox2->width(), listsHeight);
    ListBox3->setGeometry(ListBox3->x(), listsY, ListBox3->width(), listsHeight);
    x = kMargin;
    for (QPushButton *b : fileButtons()) {
        const int w = buttonWidth(b, kFileButtonWidth);
        b->setGeometry(x, buttonsY, w, kButtonHeight);
        x += w + kMargin;
    }
    // The select-all box shares the last row with the player's buttons, side by side.
    const int lastRowY = buttonsY + kButtonHeight + kMargin;
    const int boxWidth = CHKSELU->sizeHint().width();
    CHKSELU->setGeometry(kMargin, lastRowY, boxWidth, kButtonHeight);
    x = kMargin + boxWidth + 2 * kMargin;
    PlayBtn->setGeometry(x, lastRowY, buttonWidth(PlayBtn, kMediaButtonWidth), kButtonHeight);
    x += PlayBtn->width() + kMargin;
    StopBtn->setGeometry(x, lastRowY, buttonWidth(StopBtn, kMediaButtonWidth), kButtonHeight);
    if (MediaPlayerControl1) {
        const QSize video(160, 120);
        MediaPlayerControl1->setGeometry(Panel2->width() - video.width() - kMargin,
            buttonsY - video.height() - kMargin, video.width(), video.height());
    }
}

void ChatSharePage::setMediaSurface(QWidget *surface)
{
    MediaPlayerControl1 = surface;
    placeVertically();
}

bool ChatSharePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dropTarget && m_dropTarget) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!localFiles(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = localFiles(drop->mimeData());
            if (!paths.isEmpty()) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                Q_EMIT filesDropped(paths);
            }
            return true;
        }
        default:
            break;
        }
    }
    if (watched == Panel2 && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
        updatePanelMinimum();
        placeVertically();
    }
    if (watched == Panel2 && event->type() == QEvent::Resize) {
        placeVertically();
        // The panel may be resized before the window hears of it: judge by the window's width now.
        if (m_windowWidth > 0)
            applyResizeRule(window()->width());
    }
    return QWidget::eventFilter(watched, event);
}
