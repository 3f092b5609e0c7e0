/*
 * Builds the share panel with fixed geometry instead of layouts. A top band of kTopHeight holds
 * the picture, its three buttons and the picture list. Below it are the file and status lists side
 * by side, a row of file buttons, and a last row with the select-all box and the play and stop
 * buttons, which start hidden. placeVertically sets heights and the picture area on each resize,
 * style change or font change, while applyResizeRule sets list widths from the window width the
 * owner passes in. Button widths follow their captions under the current style, so the minimum
 * size is recomputed when style or font change. Controls only emit signals, and local files
 * dropped on the file list become filesDropped.
 */
#include "files/ui/SharePane.h"

#include "common/ui/TabToolBar.h"
#include "files/ui/HintedListView.h"
#include "pictures/ui/PictureBox.h"
#include "common/ui/SelectedRow.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

namespace {

// The picture, its button row and the picture list all fit inside this band, and the file lists
// start just below it.
constexpr int kTopHeight = 196; // picture and picture list
constexpr int kButtonHeight = 28;
constexpr int kMargin = 4;
constexpr int kRowHeight = 22; // the file and status lists share it so their lines stay side by side
constexpr int kImageWidth = 168;
constexpr int kImageButtonWidth = 54;
constexpr int kFileButtonWidth = 76;
constexpr int kMediaButtonWidth = 60;

// Every row is exactly kRowHeight tall whatever the font, so row n of the file list and row n of
// the status list line up.
class FixedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }
};

// Only local file URLs count. With no data, no URLs or only remote URLs, the result is empty, and
// a drag is then not accepted.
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

HintedListView *makeList(const QString &name, const QString &accessible, const QString &hint, QWidget *parent)
{
    auto *list = new HintedListView(parent);
    list->setObjectName(name);
    list->setHint(hint);
    list->setAccessibleName(accessible);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    return list;
}

// A button as wide as its caption needs under the current style, and never narrower than least.
int buttonWidth(const QPushButton *b, int least)
{
    return qMax(least, b->sizeHint().width());
}

} // namespace

SharePane::SharePane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sharePanel"));
    buildPicture();
    buildFiles();
    connectControls();
    // The minimum size is set before the first placement, so the panel never starts smaller than
    // its controls need.
    updatePanelMinimum();
    // A first placement so the lists have sane widths before any resize.
    m_pictureList->setGeometry(176, kMargin, 380, kTopHeight - kMargin);
    m_fileList->setGeometry(kMargin, kTopHeight + kMargin, 420, 200);
    // right() is x + width - 1 = 4 + 420 - 1 = 423, so the status list starts at 426. That is the
    // same 2 px gap past the right edge that applyResizeRule keeps.
    m_statusList->setGeometry(m_fileList->geometry().right() + 3, kTopHeight + kMargin, 120, 200);
    // Until this flag is set, event passes everything straight to QWidget, so no placement runs
    // against members not yet made.
    m_built = true;
}

void SharePane::buildPicture()
{
    m_pictureBox = new PictureBox(this);
    m_pictureBox->setObjectName(QStringLiteral("pictureBox"));
    m_pictureBox->setAccessibleName(QStringLiteral("Picture"));
    // The picture's buttons share the picture's width, narrower than a bar's buttons.
    m_openPictureButton = pictureButton(QStringLiteral("openPictureButton"), QStringLiteral("Open"),
        QStringLiteral("Open or Find Image to Send"), this);
    m_sendPictureButton = pictureButton(
        QStringLiteral("sendPictureButton"), QStringLiteral("Send"), QStringLiteral("Send Image"), this);
    // Both Send buttons stay disabled until setSendEnabled allows them.
    m_sendPictureButton->setEnabled(false);
    m_savePictureButton = pictureButton(QStringLiteral("savePictureButton"), QStringLiteral("Save"),
        QStringLiteral("Save Image to Folder set in Options"), this);
    m_pictureBox->setPlaceholderText(QStringLiteral("No picture yet: press Open to choose one"));
    m_pictureList = makeList(QStringLiteral("pictureList"), QStringLiteral("Picture list"),
        QStringLiteral("Pictures you send and receive are listed here"), this);
}

void SharePane::buildFiles()
{
    m_fileList = makeList(QStringLiteral("fileList"), QStringLiteral("File list"),
        QStringLiteral("Drop files here, or press Open below, to send them. Received files appear here too."),
        this);
    m_statusList = makeList(QStringLiteral("statusList"), QStringLiteral("Status list"),
        QStringLiteral("Each file's progress shows here"), this);
    // The status list only mirrors the file list, so it takes neither a selection nor the focus.
    m_statusList->setSelectionMode(QAbstractItemView::NoSelection);
    m_statusList->setFocusPolicy(Qt::NoFocus);
    for (QListView *list : { m_fileList, m_statusList })
        list->setItemDelegate(new FixedRowDelegate(list));
    // The status list follows the file list line for line, also when scrolled.
    connect(m_fileList->verticalScrollBar(), &QScrollBar::valueChanged, m_statusList->verticalScrollBar(),
        &QScrollBar::setValue);
    connect(m_statusList->verticalScrollBar(), &QScrollBar::valueChanged, m_fileList->verticalScrollBar(),
        &QScrollBar::setValue);
    // Drag events are delivered to the viewport, so it must accept drops as well as the list. The
    // viewport is the one filtered below.
    m_fileList->setAcceptDrops(true);
    m_fileList->viewport()->setAcceptDrops(true);
    m_dropTarget = m_fileList->viewport();
    m_dropTarget->installEventFilter(this);
    m_openFilesButton = TabToolBar::button(
        QStringLiteral("openFilesButton"), QStringLiteral("Open"), QStringLiteral("Get or Find File"), this);
    m_sendFilesButton = TabToolBar::button(QStringLiteral("sendFilesButton"), QStringLiteral("Send"),
        QStringLiteral("Send Checked Files"), this);
    m_sendFilesButton->setEnabled(false);
    m_favoriteButton = TabToolBar::button(QStringLiteral("favoriteButton"), QStringLiteral("Favorite"),
        QStringLiteral("Add File on List to Favorites"), this);
    m_deleteFilesButton = TabToolBar::button(QStringLiteral("deleteFilesButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete File on List"), this);
    m_copyFilesButton = TabToolBar::button(QStringLiteral("copyFilesButton"), QStringLiteral("Copy"),
        QStringLiteral("Copy Selected Files on List to another Folder"), this);
    m_selectAllCheck = new QCheckBox(QStringLiteral("Select or Unselect All Files in Box above."), this);
    m_selectAllCheck->setObjectName(QStringLiteral("selectAllCheck"));
    m_playButton = TabToolBar::button(QStringLiteral("playButton"), QStringLiteral("Play"), QString(), this);
    m_stopButton = TabToolBar::button(QStringLiteral("stopButton"), QStringLiteral("Stop"), QString(), this);
    // The play and stop buttons appear only after showPlayerButtons, yet their width is still
    // counted in the minimum size.
    m_playButton->setVisible(false);
    m_stopButton->setVisible(false);
}

void SharePane::connectControls()
{
    connect(m_openPictureButton, &QPushButton::clicked, this, &SharePane::openPictureRequested);
    connect(m_sendPictureButton, &QPushButton::clicked, this, &SharePane::sendPictureRequested);
    connect(m_savePictureButton, &QPushButton::clicked, this, &SharePane::savePictureRequested);
    connect(m_pictureBox, &PictureBox::doubleClicked, this, &SharePane::pictureDoubleClicked);
    connect(m_pictureList, &QListView::doubleClicked, this,
        [this] { Q_EMIT pictureRowOpened(selectedRow(m_pictureList)); });
    connect(m_openFilesButton, &QPushButton::clicked, this, &SharePane::openFilesRequested);
    connect(m_sendFilesButton, &QPushButton::clicked, this, &SharePane::sendFilesRequested);
    connect(m_favoriteButton, &QPushButton::clicked, this, &SharePane::favoriteRequested);
    connect(m_deleteFilesButton, &QPushButton::clicked, this, &SharePane::deleteFilesRequested);
    connect(m_copyFilesButton, &QPushButton::clicked, this, &SharePane::copyFilesRequested);
    connect(m_fileList, &QListView::doubleClicked, this, [this] { Q_EMIT fileRowOpened(selectedFileRow()); });
    connect(m_selectAllCheck, &QCheckBox::toggled, this, &SharePane::selectAllToggled);
    connect(m_playButton, &QPushButton::clicked, this, &SharePane::playRequested);
    connect(m_stopButton, &QPushButton::clicked, this, &SharePane::stopRequested);
}

void SharePane::setModels(
    QAbstractItemModel *pictures, QAbstractItemModel *files, QAbstractItemModel *statuses)
{
    m_pictureList->setModel(pictures);
    m_fileList->setModel(files);
    m_statusList->setModel(statuses);
}

void SharePane::setPicture(const QImage &picture)
{
    m_pictureBox->setPicture(picture);
}

void SharePane::setSendEnabled(bool enabled)
{
    m_sendPictureButton->setEnabled(enabled);
    m_sendFilesButton->setEnabled(enabled);
}

int SharePane::selectedFileRow() const
{
    return selectedRow(m_fileList);
}

void SharePane::showPlayerButtons()
{
    m_playButton->setVisible(true);
    m_stopButton->setVisible(true);
}

// For example, a 600 px panel in an 800 px window with the picture list at x 176 gives a picture
// list of 600 - 180 - 0 = 420 and a file list of 460. The status list gets 600 - 460 - 20 = 120 at
// x 4 + 460 + 2 = 466, ending 14 px short of the panel edge. Since the file list is always panel -
// 140, the status list is always 120 wide. At window widths of 450 or less, the picture list keeps
// its width.
void SharePane::applyResizeRule(int windowWidth)
{
    m_windowWidth = windowWidth;
    const int panel = width();
    // 180 narrower than the panel beside a picture of the usual width; a style
    // with wider picture buttons pushes the list right, never past the panel.
    if (windowWidth > 450)
        m_pictureList->resize(panel - 180 - qMax(0, m_pictureList->x() - 176), m_pictureList->height());
    m_fileList->resize(panel - 140, m_fileList->height());
    m_statusList->resize(panel - m_fileList->width() - 20, m_statusList->height());
    // QRect::right() is the last pixel column; the right edge is one beyond it.
    m_statusList->move(m_fileList->x() + m_fileList->width() + 2, m_statusList->y());
}

QList<QPushButton *> SharePane::pictureButtons() const
{
    return { m_openPictureButton, m_sendPictureButton, m_savePictureButton };
}

QList<QPushButton *> SharePane::fileButtons() const
{
    return { m_openFilesButton, m_sendFilesButton, m_favoriteButton, m_deleteFilesButton, m_copyFilesButton };
}

// With every button at its least width: fileRow = 4 + 5 × (76 + 4) = 404, imageRow = 4 + 3 × (54 +
// 3) = 175, top = max(175, 172) + 4 + 140 = 319, and lastRow = check box width + 140. The minimum
// width is the largest of these and 264. The minimum height is 196 + 4 + 80 + 56 + 12 = 348.
void SharePane::updatePanelMinimum()
{
    // Everything on the panel stays reachable at the smallest size the window
    // allows: the two rows of buttons and the picture with its buttons.
    int fileRow = kMargin;
    for (QPushButton *b : fileButtons())
        fileRow += buttonWidth(b, kFileButtonWidth) + kMargin;
    const int lastRow = kMargin + m_selectAllCheck->sizeHint().width() + 2 * kMargin
        + buttonWidth(m_playButton, kMediaButtonWidth) + kMargin
        + buttonWidth(m_stopButton, kMediaButtonWidth) + kMargin;
    int imageRow = kMargin;
    for (QPushButton *b : pictureButtons())
        imageRow += buttonWidth(b, kImageButtonWidth) + 3;
    // The picture list keeps a usable width beside the picture, the status list its own.
    const int top = qMax(imageRow, kImageWidth + kMargin) + kMargin + 140;
    setMinimumSize(std::max({ fileRow, lastRow, top, 140 + 120 + kMargin }),
        kTopHeight + kMargin + 80 + 2 * kButtonHeight + 3 * kMargin);
}

// Heights and the picture area come from the panel's current size. List widths are kept as
// applyResizeRule left them, and only their x and height change here.
void SharePane::placeVertically()
{
    const int h = height();
    int imageRow = kMargin;
    for (QPushButton *b : pictureButtons())
        imageRow += buttonWidth(b, kImageButtonWidth) + 3;
    // The picture widens when its buttons need more than 168. For example, three 60 px buttons
    // give imageRow 4 + 189 = 193, so the width is max(168, 193 - 3 - 4) = 186.
    const int imageWidth = qMax(kImageWidth, imageRow - 3 - kMargin);
    m_pictureBox->setGeometry(kMargin, kMargin, imageWidth, kTopHeight - kButtonHeight - 3 * kMargin);
    const int imageButtonsY = kTopHeight - kButtonHeight - kMargin;
    int x = kMargin;
    for (QPushButton *b : pictureButtons()) {
        const int w = buttonWidth(b, kImageButtonWidth);
        b->setGeometry(x, imageButtonsY, w, kButtonHeight);
        x += w + 3;
    }
    // The picture list sits at x 176, or 4 px past a wider picture: 4 + 186 + 4 = 194 in the
    // example above.
    const int pictureListX = qMax(176, kMargin + imageWidth + 4);
    m_pictureList->setGeometry(pictureListX, kMargin, m_pictureList->width(), kTopHeight - 2 * kMargin);

    const int listsY = kTopHeight + kMargin;
    // Two button rows and three margins are kept at the bottom. At the minimum height of 348,
    // buttonsY is 348 - 56 - 12 = 280 and the lists are 280 - 200 - 4 = 76 tall. A shorter panel
    // still gives the lists 40.
    const int buttonsY = h - 2 * kButtonHeight - 3 * kMargin;
    const int listsHeight = qMax(40, buttonsY - listsY - kMargin);
    m_fileList->setGeometry(kMargin, listsY, m_fileList->width(), listsHeight);
    m_statusList->setGeometry(m_statusList->x(), listsY, m_statusList->width(), listsHeight);
    x = kMargin;
    for (QPushButton *b : fileButtons()) {
        const int w = buttonWidth(b, kFileButtonWidth);
        b->setGeometry(x, buttonsY, w, kButtonHeight);
        x += w + kMargin;
    }
    // The select-all box shares the last row with the player's buttons, side by side.
    const int lastRowY = buttonsY + kButtonHeight + kMargin;
    const int boxWidth = m_selectAllCheck->sizeHint().width();
    m_selectAllCheck->setGeometry(kMargin, lastRowY, boxWidth, kButtonHeight);
    x = kMargin + boxWidth + 2 * kMargin;
    m_playButton->setGeometry(x, lastRowY, buttonWidth(m_playButton, kMediaButtonWidth), kButtonHeight);
    x += m_playButton->width() + kMargin;
    m_stopButton->setGeometry(x, lastRowY, buttonWidth(m_stopButton, kMediaButtonWidth), kButtonHeight);
    // The video surface keeps a fixed 160 × 120 in the lower right corner, just above the row of
    // file buttons.
    if (m_videoSurface) {
        const QSize video(160, 120);
        m_videoSurface->setGeometry(width() - video.width() - kMargin, buttonsY - video.height() - kMargin,
            video.width(), video.height());
    }
}

void SharePane::setMediaSurface(QWidget *surface)
{
    m_videoSurface = surface;
    // Placing at once puts a surface that arrives after the last resize in its corner.
    placeVertically();
}

bool SharePane::event(QEvent *event)
{
    if (!m_built)
        return QWidget::event(event);
    // The minimum is recomputed before placing, because both depend on the caption widths the new
    // style or font gives.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        updatePanelMinimum();
        placeVertically();
    }
    if (event->type() == QEvent::Resize) {
        placeVertically();
        // The panel may be resized before the window hears of it: judge by the window's width now.
        if (m_windowWidth > 0)
            applyResizeRule(window()->width());
    }
    return QWidget::event(event);
}

bool SharePane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dropTarget && m_dropTarget) {
        // Drag and drop events on the file list are consumed here whether accepted or not, so the
        // list's own drag handling never sees them.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // A drag is accepted, as a copy, only while it carries at least one local file.
            // Otherwise the cursor shows it cannot drop.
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
    return QWidget::eventFilter(watched, event);
}
