/*
 * Builds the chat and share page: a tool bar, a message column on the left and, on the right, a
 * share panel whose children are placed by hand rather than by a layout. updatePanelMinimum sizes
 * the panel so every button stays reachable. placeVertically sets positions and heights from the
 * panel's height and the button hints, and applyResizeRule sets the list widths from the panel's
 * width. The event filter reruns these on the panel's resize, style and font changes, and turns
 * local files dropped on the file list's viewport into filesDropped.
 */
#include "files/ui/ChatSharePage.h"

#include "common/ui/TabToolBar.h"
#include "pictures/ui/PictureBox.h"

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

// Height of the band holding the picture with its buttons and the picture list; the file lists
// start just below it.
constexpr int kTopHeight = 196; // picture and picture list
constexpr int kButtonHeight = 28;
constexpr int kMargin = 4;
constexpr int kRowHeight = 22; // the file and status lists share it so their lines stay side by side
constexpr int kImageWidth = 168;
// Least widths: a button whose caption needs more under the current style gets its size hint
// instead, through buttonWidth.
constexpr int kImageButtonWidth = 54;
constexpr int kFileButtonWidth = 76;
constexpr int kMediaButtonWidth = 60;

// Every row takes kRowHeight whatever its content asks, keeping only the style's width, so file
// and status rows of the same index sit at the same height.
class FixedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }
};

// Keeps only URLs naming local files; null data or data without URLs gives an empty list, which
// the event filter reads as nothing to accept.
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
    return b;
}

QListView *makeList(const QString &name, const QString &accessible, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    return list;
}

} // namespace

ChatSharePage::ChatSharePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatSharePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolBar = new TabToolBar(this);
    peerList = new QComboBox(toolBar);
    peerList->setObjectName(QStringLiteral("peerList"));
    peerList->setToolTip(QStringLiteral("Select Computer running Tovalen to Communicate"));
    peerList->setAccessibleName(QStringLiteral("Peer list"));
    peerList->setMinimumWidth(220);
    addAddressAction = new QAction(QStringLiteral("Add by address"), peerList);
    addAddressAction->setObjectName(QStringLiteral("addAddressAction"));
    addAddressAction->setToolTip(
        QStringLiteral("Add a Computer by Host Name or IP Address (optional :port)"));
    peerList->addAction(addAddressAction);
    // The add-by-address action appears only in the peer list's right-click menu, since
    // ActionsContextMenu builds that menu from the widget's actions.
    peerList->setContextMenuPolicy(Qt::ActionsContextMenu);
    refreshPeersButton = TabToolBar::button(QStringLiteral("refreshPeersButton"), QStringLiteral("Start"),
        QStringLiteral("Refresh Computer or Device List"), toolBar);
    deleteAllButton = TabToolBar::button(QStringLiteral("deleteAllButton"), QStringLiteral("Delete All"),
        QStringLiteral("Clear all History"), toolBar);
    saveButton = TabToolBar::button(QStringLiteral("saveButton"), QStringLiteral("Save"),
        QStringLiteral("Save Photo to Folder Set in Options"), toolBar);
    saveButton->setEnabled(false);
    optionsButton = TabToolBar::button(QStringLiteral("optionsButton"), QStringLiteral("Options"),
        QStringLiteral("Select Options"), toolBar);
    helpButton = TabToolBar::button(
        QStringLiteral("helpButton"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), toolBar);
    quitButton = TabToolBar::button(
        QStringLiteral("quitButton"), QStringLiteral("Quit"), QStringLiteral("Close Tovalen"), toolBar);
    toolBar->addLeft(peerList);
    toolBar->addLeft(refreshPeersButton);
    toolBar->addLeft(deleteAllButton);
    toolBar->addLeft(saveButton);
    toolBar->addRight(optionsButton);
    toolBar->addRight(helpButton);
    toolBar->addRight(quitButton);
    column->addWidget(toolBar);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("bodySplitter"));
    body->setChildrenCollapsible(false);
    column->addWidget(body, 1);

    // Left: what was said, and what to say next.
    auto *left = new QWidget(body);
    left->setObjectName(QStringLiteral("messagePanel"));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(kMargin, kMargin, 0, kMargin);
    leftColumn->setSpacing(kMargin);
    messageSplitter = new QSplitter(Qt::Vertical, left);
    messageSplitter->setObjectName(QStringLiteral("messageSplitter"));
    messageSplitter->setChildrenCollapsible(false);
    messageView = new QPlainTextEdit(messageSplitter);
    messageView->setObjectName(QStringLiteral("messageView"));
    messageView->setReadOnly(true);
    messageView->setAccessibleName(QStringLiteral("Message box"));
    messageView->setFont(QFont(QStringLiteral("Arial"), 16));
    composeEdit = new QPlainTextEdit(messageSplitter);
    composeEdit->setObjectName(QStringLiteral("composeEdit"));
    composeEdit->setAccessibleName(QStringLiteral("Compose box"));
    messageSplitter->addWidget(messageView);
    messageSplitter->addWidget(composeEdit);
    messageSplitter->setSizes({ 250, 200 });
    messageSplitter->setStretchFactor(0, 1);
    leftColumn->addWidget(messageSplitter, 1);
    sendMessageButton = TabToolBar::button(QStringLiteral("sendMessageButton"),
        QStringLiteral("Send Message"), QStringLiteral("Send Message on Left"), left);
    sendMessageButton->setEnabled(false);
    leftColumn->addWidget(sendMessageButton);

    // Right: the share panel, placed by hand so that the lists follow the
    // window's width by the resize rule.
    sharePanel = new QWidget(body);
    sharePanel->setObjectName(QStringLiteral("sharePanel"));
    // The panel's resize, style and font events reach eventFilter, which places its children; the
    // picture and the buttons get no geometry until then.
    sharePanel->installEventFilter(this);
    pictureBox = new PictureBox(sharePanel);
    pictureBox->setObjectName(QStringLiteral("pictureBox"));
    pictureBox->setAccessibleName(QStringLiteral("Picture"));
    // The picture's buttons share the picture's width, narrower than a bar's buttons.
    openPictureButton = pictureButton(QStringLiteral("openPictureButton"), QStringLiteral("Open"),
        QStringLiteral("Open or Find Image to Send"), sharePanel);
    sendPictureButton = pictureButton(QStringLiteral("sendPictureButton"), QStringLiteral("Send"),
        QStringLiteral("Send Image"), sharePanel);
    sendPictureButton->setEnabled(false);
    savePictureButton = pictureButton(QStringLiteral("savePictureButton"), QStringLiteral("Save"),
        QStringLiteral("Save Image to Folder set in Options"), sharePanel);
    pictureList = makeList(QStringLiteral("pictureList"), QStringLiteral("Picture list"), sharePanel);
    fileList = makeList(QStringLiteral("fileList"), QStringLiteral("File list"), sharePanel);
    statusList = makeList(QStringLiteral("statusList"), QStringLiteral("Status list"), sharePanel);
    // The status list only mirrors the file list, so it takes neither selection nor focus; choices
    // are made on the file list.
    statusList->setSelectionMode(QAbstractItemView::NoSelection);
    statusList->setFocusPolicy(Qt::NoFocus);
    for (QListView *list : { fileList, statusList })
        list->setItemDelegate(new FixedRowDelegate(list));
    // The status list follows the file list line for line, also when scrolled.
    connect(fileList->verticalScrollBar(), &QScrollBar::valueChanged, statusList->verticalScrollBar(),
        &QScrollBar::setValue);
    // Wired both ways so either scroll bar moves the other; setValue emits valueChanged only when
    // the value changes, so the echo stops after one round.
    connect(statusList->verticalScrollBar(), &QScrollBar::valueChanged, fileList->verticalScrollBar(),
        &QScrollBar::setValue);
    fileList->setAcceptDrops(true);
    fileList->viewport()->setAcceptDrops(true);
    // Drag and drop events go to a scroll view's viewport, not to the view itself, so the filter
    // watches the viewport.
    m_dropTarget = fileList->viewport();
    m_dropTarget->installEventFilter(this);
    openFilesButton = TabToolBar::button(QStringLiteral("openFilesButton"), QStringLiteral("Open"),
        QStringLiteral("Get or Find File"), sharePanel);
    sendFilesButton = TabToolBar::button(QStringLiteral("sendFilesButton"), QStringLiteral("Send"),
        QStringLiteral("Send Checked Files"), sharePanel);
    sendFilesButton->setEnabled(false);
    favoriteButton = TabToolBar::button(QStringLiteral("favoriteButton"), QStringLiteral("Favorite"),
        QStringLiteral("Add File on List to Favorites"), sharePanel);
    deleteFilesButton = TabToolBar::button(QStringLiteral("deleteFilesButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete File on List"), sharePanel);
    copyFilesButton = TabToolBar::button(QStringLiteral("copyFilesButton"), QStringLiteral("Copy"),
        QStringLiteral("Copy Selected Files on List to another Folder"), sharePanel);
    selectAllCheck = new QCheckBox(QStringLiteral("Select or Unselect All Files in Box above."), sharePanel);
    selectAllCheck->setObjectName(QStringLiteral("selectAllCheck"));
    playButton
        = TabToolBar::button(QStringLiteral("playButton"), QStringLiteral("Play"), QString(), sharePanel);
    stopButton
        = TabToolBar::button(QStringLiteral("stopButton"), QStringLiteral("Stop"), QString(), sharePanel);
    // Hidden at start, yet still counted in the panel's minimum width, since sizeHint is read
    // whatever the visibility.
    playButton->setVisible(false);
    stopButton->setVisible(false);

    body->addWidget(left);
    body->addWidget(sharePanel);
    // Extra width goes to the share panel, and the message column keeps its own.
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    body->setSizes({ 330, 566 });

    updatePanelMinimum();
    // A first placement so the lists have sane widths before any resize.
    pictureList->setGeometry(176, kMargin, 380, kTopHeight - kMargin);
    fileList->setGeometry(kMargin, kTopHeight + kMargin, 420, 200);
    // fileList's right() is 4 + 420 - 1 = 423, so the status list starts at 426, the same x +
    // width + 2 that applyResizeRule gives.
    statusList->setGeometry(fileList->geometry().right() + 3, kTopHeight + kMargin, 120, 200);
}

void ChatSharePage::applyResizeRule(int windowWidth)
{
    // Remembered so that the panel's own resize events can reapply the rule once the window has
    // reported a width.
    m_windowWidth = windowWidth;
    // For a 566-wide panel with the picture list at 176, this gives 566 - 180 = 386; at x 190 it
    // gives 14 less. At a window width of 450 or less, the picture list keeps its width.
    const int panel = sharePanel->width();
    // 180 narrower than the panel beside a picture of the usual width; a style
    // with wider picture buttons pushes the list right, never past the panel.
    if (windowWidth > 450)
        pictureList->resize(panel - 180 - qMax(0, pictureList->x() - 176), pictureList->height());
    // With a 566-wide panel the file list gets 426 and the status list 566 - 426 - 20 = 120,
    // placed at 4 + 426 + 2 = 432 and ending at 552.
    fileList->resize(panel - 140, fileList->height());
    statusList->resize(panel - fileList->width() - 20, statusList->height());
    // QRect::right() is the last pixel column; the right edge is one beyond it.
    statusList->move(fileList->x() + fileList->width() + 2, statusList->y());
}

namespace {

// A button as wide as its caption needs under the current style, and never narrower than least.
int buttonWidth(const QPushButton *b, int least)
{
    return qMax(least, b->sizeHint().width());
}

} // namespace

// One order serves both for summing the minimum width and for placing the row, so the two always
// agree.
QList<QPushButton *> ChatSharePage::fileButtons() const
{
    return { openFilesButton, sendFilesButton, favoriteButton, deleteFilesButton, copyFilesButton };
}

void ChatSharePage::updatePanelMinimum()
{
    // Everything on the panel stays reachable at the smallest size the window
    // allows: the two rows of buttons and the picture with its buttons.
    int fileRow = kMargin;
    for (QPushButton *b : fileButtons())
        fileRow += buttonWidth(b, kFileButtonWidth) + kMargin;
    // The select-all box, a double margin, then Play and Stop, as placeVertically lays them out.
    const int lastRow = kMargin + selectAllCheck->sizeHint().width() + 2 * kMargin
        + buttonWidth(playButton, kMediaButtonWidth) + kMargin + buttonWidth(stopButton, kMediaButtonWidth)
        + kMargin;
    // Picture buttons sit 3 apart; with the least widths this is 4 + 3 × 57 = 175.
    int imageRow = kMargin;
    for (QPushButton *b : { openPictureButton, sendPictureButton, savePictureButton })
        imageRow += buttonWidth(b, kImageButtonWidth) + 3;
    // The picture list keeps a usable width beside the picture, the status list its own.
    const int top = qMax(imageRow, kImageWidth + kMargin) + kMargin + 140;
    // With the least widths the file row needs 4 + 5 × 80 = 404 and the top band max(175, 172) + 4
    // + 140 = 319. The height is 196 + 4 + 80 + 56 + 12 = 348, at which placeVertically gives the
    // lists 76.
    sharePanel->setMinimumSize(std::max({ fileRow, lastRow, top, 140 + 120 + kMargin }),
        kTopHeight + kMargin + 80 + 2 * kButtonHeight + 3 * kMargin);
}

// Keeps the lists' widths and the status list's x, which applyResizeRule owns; sets everything
// else from the panel's height and the buttons' size hints.
void ChatSharePage::placeVertically()
{
    const int h = sharePanel->height();
    int imageRow = kMargin;
    for (QPushButton *b : { openPictureButton, sendPictureButton, savePictureButton })
        imageRow += buttonWidth(b, kImageButtonWidth) + 3;
    // The picture widens to its button row when the style makes those buttons wider; the least
    // widths give 175 - 3 - 4 = 168, the default.
    const int imageWidth = qMax(kImageWidth, imageRow - 3 - kMargin);
    // Height 196 - 28 - 12 = 156, leaving room for the button row at 164.
    pictureBox->setGeometry(kMargin, kMargin, imageWidth, kTopHeight - kButtonHeight - 3 * kMargin);
    const int imageButtonsY = kTopHeight - kButtonHeight - kMargin;
    int x = kMargin;
    for (QPushButton *b : { openPictureButton, sendPictureButton, savePictureButton }) {
        const int w = buttonWidth(b, kImageButtonWidth);
        b->setGeometry(x, imageButtonsY, w, kButtonHeight);
        x += w + 3;
    }
    // Normally 176; a wider picture pushes the list right, and applyResizeRule then takes that
    // shift off its width.
    const int pictureListX = qMax(176, kMargin + imageWidth + 4);
    pictureList->setGeometry(pictureListX, kMargin, pictureList->width(), kTopHeight - 2 * kMargin);

    const int listsY = kTopHeight + kMargin;
    const int buttonsY = h - 2 * kButtonHeight - 3 * kMargin;
    // For a 600-high panel the buttons sit at 600 - 56 - 12 = 532 and the lists run from 200 with
    // height 328; the 40 floor matters only below the panel's minimum height.
    const int listsHeight = qMax(40, buttonsY - listsY - kMargin);
    fileList->setGeometry(kMargin, listsY, fileList->width(), listsHeight);
    statusList->setGeometry(statusList->x(), listsY, statusList->width(), listsHeight);
    x = kMargin;
    for (QPushButton *b : fileButtons()) {
        const int w = buttonWidth(b, kFileButtonWidth);
        b->setGeometry(x, buttonsY, w, kButtonHeight);
        x += w + kMargin;
    }
    // The select-all box shares the last row with the player's buttons, side by side.
    const int lastRowY = buttonsY + kButtonHeight + kMargin;
    const int boxWidth = selectAllCheck->sizeHint().width();
    selectAllCheck->setGeometry(kMargin, lastRowY, boxWidth, kButtonHeight);
    x = kMargin + boxWidth + 2 * kMargin;
    playButton->setGeometry(x, lastRowY, buttonWidth(playButton, kMediaButtonWidth), kButtonHeight);
    x += playButton->width() + kMargin;
    stopButton->setGeometry(x, lastRowY, buttonWidth(stopButton, kMediaButtonWidth), kButtonHeight);
    // The video surface, once set, sits at the panel's right, 4 above the file button row, and
    // moves with each placement.
    if (videoSurface) {
        const QSize video(160, 120);
        videoSurface->setGeometry(sharePanel->width() - video.width() - kMargin,
            buttonsY - video.height() - kMargin, video.width(), video.height());
    }
}

// Placed at once, rather than at the next resize.
void ChatSharePage::setMediaSurface(QWidget *surface)
{
    videoSurface = surface;
    placeVertically();
}

bool ChatSharePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dropTarget && m_dropTarget) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // Only drags carrying local files are accepted; others stay ignored and the cursor
            // shows no drop.
            if (!localFiles(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            // Consumed either way, so the list view's own drag handling never runs.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = localFiles(drop->mimeData());
            if (!paths.isEmpty()) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                // The page itself adds nothing to the list; it reports the paths through
                // filesDropped.
                Q_EMIT filesDropped(paths);
            }
            return true;
        }
        default:
            break;
        }
    }
    if (watched == sharePanel
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
        // A new style or font changes the buttons' size hints, so both the minimum and the
        // placement are redone.
        updatePanelMinimum();
        placeVertically();
    }
    if (watched == sharePanel && event->type() == QEvent::Resize) {
        placeVertically();
        // The panel may be resized before the window hears of it: judge by the window's width now.
        if (m_windowWidth > 0)
            applyResizeRule(window()->width());
    }
    return QWidget::eventFilter(watched, event);
}
