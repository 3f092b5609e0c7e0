/*
 * Builds the Cloud tab's widgets and turns their clicks, toggles and key presses into the page's
 * own signals, which the controller connects to the browser logic and the log. The page keeps no
 * state of its own: bind hands it the tab state and the models. refresh copies that state into the
 * enabled flags, texts, progress bar, previews and cursor each time the state changes. bind must
 * run before refresh, selectNode or selectedNode, which read the state and the tree model it sets.
 */
#include "cloud/ui/CloudPage.h"

#include "cloud/CloudTabState.h"
#include "cloud/CloudTreeModel.h"
#include "common/CheckListModel.h"
#include "common/ui/KeyPresses.h"
#include "common/ui/SelectedRow.h"
#include "common/ui/TabToolBar.h"
#include "pictures/ui/PictureBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Sets the object name and, only when one is given, the accessible name. It returns the widget, so
// creating and naming fit in one expression.
template <typename W> W *named(W *w, const char *name, const QString &accessible = QString())
{
    w->setObjectName(QString::fromLatin1(name));
    if (!accessible.isEmpty())
        w->setAccessibleName(accessible);
    return w;
}

} // namespace

CloudPage::CloudPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cloudPage"));
    auto *column = new QVBoxLayout(this);
    // No margins or spacing, so the tool bar and the splitter meet the page's edges.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar();
    column->addWidget(m_toolBar);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("cloudSplitter"));
    // Neither side can be dragged down to nothing.
    body->setChildrenCollapsible(false);
    column->addWidget(body, 1);

    // Left: the transfer log. Right: service choice, tree, details.
    QWidget *left = buildTransferLog(body);
    auto *right = new QWidget(body);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(4, 4, 4, 4);
    rv->addWidget(buildServiceChoice(right));
    m_folderTree = named(new QTreeView(right), "folderTree", QStringLiteral("Cloud folders"));
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rv->addWidget(m_folderTree, 1);
    rv->addWidget(buildDetails(right));

    body->addWidget(left);
    body->addWidget(right);
    // Starting widths are 251 and 645 pixels. On resize only the right side grows, since it alone
    // has a stretch factor.
    body->setSizes({ 251, 645 });
    body->setStretchFactor(1, 1);
    connectControls();
}

void CloudPage::buildToolBar()
{
    m_toolBar = new TabToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("cloudToolBar"));
    m_connectButton = TabToolBar::button(QStringLiteral("connectButton"), QStringLiteral("Connect"),
        QStringLiteral("Connect to Selected Cloud Storage"), m_toolBar);
    m_disconnectButton = TabToolBar::button(QStringLiteral("disconnectButton"), QStringLiteral("DisConnect"),
        QStringLiteral("Disconnect from Selected Cloud Storage"), m_toolBar);
    m_clearTokensCheck = named(new QCheckBox(QStringLiteral("Clear Tokens"), m_toolBar), "clearTokensCheck");
    m_addFolderButton = TabToolBar::button(QStringLiteral("addFolderButton"), QStringLiteral("Add Folder"),
        QStringLiteral("Add Folder to Cloud Storage"), m_toolBar);
    m_downloadButton = TabToolBar::button(
        QStringLiteral("downloadButton"), QStringLiteral("Download"), QString(), m_toolBar);
    m_uploadButton = TabToolBar::button(QStringLiteral("uploadButton"), QStringLiteral("Upload"),
        QStringLiteral("Upload to Cloud Storage"), m_toolBar);
    m_deleteButton = TabToolBar::button(QStringLiteral("deleteButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete from Cloud Storage"), m_toolBar);
    m_cancelButton = TabToolBar::button(QStringLiteral("cancelButton"), QStringLiteral("Cancel"),
        QStringLiteral("Stop the running operation"), m_toolBar);
    m_optionsButton = TabToolBar::button(
        QStringLiteral("optionsButton"), QStringLiteral("Options"), QStringLiteral("Set Options"), m_toolBar);
    m_helpButton = TabToolBar::button(
        QStringLiteral("helpButton"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), m_toolBar);
    // Connect through Cancel sit on the left of the tool bar in this order; Options and Help sit
    // on the right.
    for (QWidget *w :
        std::initializer_list<QWidget *> { m_connectButton, m_disconnectButton, m_clearTokensCheck,
            m_addFolderButton, m_downloadButton, m_uploadButton, m_deleteButton, m_cancelButton })
        m_toolBar->addLeft(w);
    m_toolBar->addRight(m_optionsButton);
    m_toolBar->addRight(m_helpButton);
}

QWidget *CloudPage::buildTransferLog(QWidget *parent)
{
    auto *left = new QSplitter(Qt::Vertical, parent);
    left->setObjectName(QStringLiteral("transferLogSplitter"));
    // Each log is a box in the vertical splitter, with its caption above a read-only list. The
    // lambda returns the list, and the label stays with the box.
    auto makeLog = [left](const char *labelName, const QString &caption, const char *listName,
                       const QString &accessible) {
        auto *box = new QWidget(left);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(4, 4, 4, 4);
        auto *label = named(new QLabel(caption, box), labelName);
        auto *list = named(new QListView(box), listName, accessible);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // All rows have the same height, which lets the view skip measuring each row in long logs.
        list->setUniformItemSizes(true);
        v->addWidget(label);
        v->addWidget(list, 1);
        return list;
    };
    m_receivedList = makeLog(
        "receivedLabel", QStringLiteral("Received"), "receivedList", QStringLiteral("Received transfers"));
    m_sentList = makeLog("sentLabel", QStringLiteral("Sent"), "sentList", QStringLiteral("Sent transfers"));
    // Each list gets its own KeyPresses, and the lambda remembers which list it serves, so the
    // signal carries Received or Sent with that list's selected row.
    for (QListView *list : { m_receivedList, m_sentList }) {
        const LogList which = list == m_receivedList ? LogList::Received : LogList::Sent;
        connect(new KeyPresses(list), &KeyPresses::keyPressed, this,
            [this, list, which](int key) { Q_EMIT logKeyPressed(which, key, selectedRow(list)); });
    }
    // The log side stays at least 120 pixels wide.
    left->setMinimumWidth(120);
    return left;
}

QWidget *CloudPage::buildServiceChoice(QWidget *parent)
{
    m_serviceBox
        = named(new QGroupBox(QStringLiteral(" Select Cloud Storage Service "), parent), "serviceBox");
    auto *radios = new QHBoxLayout(m_serviceBox);
    m_boxButton = named(new QRadioButton(QStringLiteral("Box"), m_serviceBox), "boxButton");
    m_dropboxButton = named(new QRadioButton(QStringLiteral("Dropbox"), m_serviceBox), "dropboxButton");
    m_googleDriveButton
        = named(new QRadioButton(QStringLiteral("GDrive"), m_serviceBox), "googleDriveButton");
    m_oneDriveButton = named(new QRadioButton(QStringLiteral("OneDrive"), m_serviceBox), "oneDriveButton");
    m_amazonDriveButton
        = named(new QRadioButton(QStringLiteral("Amazon Drive"), m_serviceBox), "amazonDriveButton");
    // Tags follow the order of serviceButtons: Box 1, Dropbox 2, GDrive 3, OneDrive 4, Amazon
    // Drive 5. serviceToggled sends this number.
    int tag = 0;
    for (QRadioButton *r : serviceButtons()) {
        r->setProperty("tag", ++tag);
        radios->addWidget(r);
    }
    radios->addStretch(1);
    // Checked before connectControls runs, so this starting choice sends no serviceToggled.
    m_dropboxButton->setChecked(true);
    // The service it stood for has closed: never shown, never chosen.
    m_amazonDriveButton->setVisible(false);
    m_amazonDriveButton->setEnabled(false);
    return m_serviceBox;
}

QWidget *CloudPage::buildDetails(QWidget *parent)
{
    m_detailsBox = named(new QGroupBox(QStringLiteral("Details"), parent), "detailsBox");
    auto *grid = new QGridLayout(m_detailsBox);
    auto *nameLabel = named(new QLabel(QStringLiteral("Name:"), m_detailsBox), "nameLabel");
    m_nameValue = named(new QLabel(m_detailsBox), "nameValue", QStringLiteral("Name"));
    auto *createdLabel = named(new QLabel(QStringLiteral("Created:"), m_detailsBox), "createdLabel");
    m_createdValue = named(new QLabel(m_detailsBox), "createdValue", QStringLiteral("Created"));
    auto *sizeLabel = named(new QLabel(QStringLiteral("Size:"), m_detailsBox), "sizeLabel");
    m_sizeValue = named(new QLabel(m_detailsBox), "sizeValue", QStringLiteral("Size"));
    // The values can be selected and copied with the mouse but not edited.
    for (QLabel *l : { m_nameValue, m_createdValue, m_sizeValue })
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progressBar = named(new QProgressBar(m_detailsBox), "progressBar", QStringLiteral("Transfer progress"));
    // Hidden until refresh shows it from progressVisible.
    m_progressBar->setVisible(false);
    m_progressLabel = named(new QLabel(m_detailsBox), "progressLabel", QStringLiteral("Transfer"));
    m_cloudPreview
        = named(new PictureBox(m_detailsBox), "cloudPreview", QStringLiteral("Cloud picture preview"));
    // Both previews are fixed 50 by 50 pixel thumbnails; the cloud one stays hidden until refresh
    // shows it.
    m_cloudPreview->setFixedSize(50, 50);
    m_cloudPreview->setVisible(false);
    m_picturePreview
        = named(new PictureBox(m_detailsBox), "picturePreview", QStringLiteral("Picture preview"));
    m_picturePreview->setFixedSize(50, 50);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_nameValue, 0, 1);
    grid->addWidget(createdLabel, 1, 0);
    grid->addWidget(m_createdValue, 1, 1);
    grid->addWidget(sizeLabel, 2, 0);
    grid->addWidget(m_sizeValue, 2, 1);
    grid->addWidget(m_progressBar, 3, 0, 1, 2);
    grid->addWidget(m_progressLabel, 4, 0, 1, 2);
    // The previews share column 2: the cloud picture sits beside Name and Created, and the local
    // picture runs from Size down past the progress rows.
    grid->addWidget(m_cloudPreview, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_picturePreview, 2, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);
    // Only the value column takes extra width.
    grid->setColumnStretch(1, 1);
    return m_detailsBox;
}

void CloudPage::connectControls()
{
    connect(m_connectButton, &QPushButton::clicked, this, &CloudPage::connectRequested);
    connect(m_disconnectButton, &QPushButton::clicked, this, &CloudPage::disconnectRequested);
    connect(m_addFolderButton, &QPushButton::clicked, this, &CloudPage::addFolderRequested);
    connect(m_uploadButton, &QPushButton::clicked, this, &CloudPage::uploadRequested);
    connect(m_downloadButton, &QPushButton::clicked, this, &CloudPage::downloadRequested);
    connect(m_deleteButton, &QPushButton::clicked, this, &CloudPage::deleteRequested);
    connect(m_cancelButton, &QPushButton::clicked, this, &CloudPage::cancelRequested);
    connect(m_optionsButton, &QPushButton::clicked, this, &CloudPage::optionsRequested);
    connect(m_helpButton, &QPushButton::clicked, this, &CloudPage::helpRequested);
    connect(m_clearTokensCheck, &QCheckBox::toggled, this, &CloudPage::clearTokensToggled);
    // Both the button turning off and the one turning on emit toggled. So one change of service
    // sends two serviceToggled signals, told apart by checked.
    for (QRadioButton *r : serviceButtons())
        connect(r, &QRadioButton::toggled, this,
            [this, r](bool checked) { Q_EMIT serviceToggled(r->property("tag").toInt(), checked); });
    connect(m_cloudPreview, &PictureBox::doubleClicked, this, &CloudPage::cloudPreviewOpened);
    connect(m_picturePreview, &PictureBox::doubleClicked, this, &CloudPage::picturePreviewOpened);
    // A click reports which list it came from and the list's selected row, not the clicked index.
    connect(m_receivedList, &QListView::clicked, this,
        [this] { Q_EMIT logEntryClicked(LogList::Received, selectedRow(m_receivedList)); });
    connect(m_sentList, &QListView::clicked, this,
        [this] { Q_EMIT logEntryClicked(LogList::Sent, selectedRow(m_sentList)); });
}

QList<QRadioButton *> CloudPage::serviceButtons() const
{
    // The order here sets the tags in buildServiceChoice; the Amazon Drive button belongs to it
    // even though it is hidden.
    return { m_boxButton, m_dropboxButton, m_googleDriveButton, m_oneDriveButton, m_amazonDriveButton };
}

void CloudPage::bind(
    CloudTabState *state, CloudTreeModel *tree, CheckListModel *received, CheckListModel *sent)
{
    // Kept for refresh, selectNode and selectedNode.
    m_state = state;
    m_tree = tree;
    m_receivedList->setModel(received);
    m_sentList->setModel(sent);
    m_folderTree->setModel(tree);
    // The selection model exists only once the tree has its model, so this connection must follow
    // setModel. The item's id leaves the page, not its index.
    connect(m_folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) { Q_EMIT treeSelectionChanged(m_tree->idAt(current)); });
    // Every stateChanged redraws the whole page from the state. The first refresh here makes the
    // page match the state before any change.
    connect(state, &CloudTabState::stateChanged, this, [this] { refresh(); });
    refresh();
}

void CloudPage::selectNode(const QString &id)
{
    // An id the tree does not know clears both the selection and the current item, so no earlier
    // node stays marked.
    const QModelIndex at = m_tree->indexOf(id);
    if (at.isValid()) {
        m_folderTree->setCurrentIndex(at);
    } else {
        m_folderTree->selectionModel()->clearSelection();
        m_folderTree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
}

QString CloudPage::selectedNode() const
{
    return m_tree->idAt(m_folderTree->currentIndex());
}

void CloudPage::expandTree()
{
    m_folderTree->expandAll();
}

void CloudPage::refresh()
{
    const CloudTabState &s = *m_state;
    // busy overrides the state's own flags for the service choice, Connect, Add Folder, Download,
    // Upload and Delete.
    const bool free = !s.busy;
    m_serviceBox->setEnabled(s.serviceChoiceEnabled && free);
    m_connectButton->setEnabled(s.connectEnabled && free);
    // DisConnect and Cancel end whatever runs, so they stay usable while the tab is busy.
    m_disconnectButton->setEnabled(s.disconnectEnabled);
    // Cancel is usable exactly while something runs.
    m_cancelButton->setEnabled(s.busy);
    m_addFolderButton->setEnabled(s.addFolderEnabled && free);
    m_downloadButton->setEnabled(s.downloadEnabled && free);
    m_uploadButton->setEnabled(s.uploadEnabled && free);
    m_deleteButton->setEnabled(s.deleteEnabled && free);
    m_nameValue->setText(s.fileName);
    m_createdValue->setText(s.created);
    m_sizeValue->setText(s.size);
    m_progressBar->setVisible(s.progressVisible);
    // The bar counts in kilobytes so that files beyond 2 GB fit its range.
    m_progressBar->setMaximum(int(qMax<qint64>(1, s.progressMax / 1024)));
    m_progressBar->setValue(int(s.progressValue / 1024));
    m_progressLabel->setText(s.progressText);
    // The pictures are set even while hidden, so a later refresh that shows a preview has its
    // picture already in place.
    m_cloudPreview->setPicture(s.cloudPreview);
    m_cloudPreview->setVisible(s.previewVisible);
    m_picturePreview->setPicture(s.picturePreview);
    // While an operation runs, the busy cursor covers the whole page, tool bar included.
    if (s.busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}
