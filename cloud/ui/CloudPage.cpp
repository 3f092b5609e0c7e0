#include "cloud/ui/CloudPage.h"

#include "cloud/CloudTabState.h"
#include "cloud/CloudTreeModel.h"
#include "common/ui/TabToolBar.h"
#include "common/CheckListModel.h"
#include "pictures/ui/PictureBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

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
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolBar = new TabToolBar(this);
    toolBar->setObjectName(QStringLiteral("cloudToolBar"));
    connectButton = TabToolBar::button(QStringLiteral("connectButton"), QStringLiteral("Connect"),
        QStringLiteral("Connect to Selected Cloud Storage"), toolBar);
    disconnectButton = TabToolBar::button(QStringLiteral("disconnectButton"), QStringLiteral("DisConnect"),
        QStringLiteral("Disconnect from Selected Cloud Storage"), toolBar);
    clearTokensCheck = named(new QCheckBox(QStringLiteral("Clear Tokens"), toolBar), "clearTokensCheck");
    addFolderButton = TabToolBar::button(QStringLiteral("addFolderButton"), QStringLiteral("Add Folder"),
        QStringLiteral("Add Folder to Cloud Storage"), toolBar);
    downloadButton = TabToolBar::button(
        QStringLiteral("downloadButton"), QStringLiteral("Download"), QString(), toolBar);
    uploadButton = TabToolBar::button(QStringLiteral("uploadButton"), QStringLiteral("Upload"),
        QStringLiteral("Upload to Cloud Storage"), toolBar);
    deleteButton = TabToolBar::button(QStringLiteral("deleteButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete from Cloud Storage"), toolBar);
    optionsButton = TabToolBar::button(
        QStringLiteral("optionsButton"), QStringLiteral("Options"), QStringLiteral("Set Options"), toolBar);
    helpButton = TabToolBar::button(
        QStringLiteral("helpButton"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), toolBar);
    for (QWidget *w : std::initializer_list<QWidget *> { connectButton, disconnectButton, clearTokensCheck,
             addFolderButton, downloadButton, uploadButton, deleteButton })
        toolBar->addLeft(w);
    toolBar->addRight(optionsButton);
    toolBar->addRight(helpButton);
    column->addWidget(toolBar);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("cloudSplitter"));
    body->setChildrenCollapsible(false);
    column->addWidget(body, 1);

    // Left: the transfer log.
    auto *left = new QSplitter(Qt::Vertical, body);
    left->setObjectName(QStringLiteral("transferLogSplitter"));
    auto makeLog = [left](QLabel *&label, QListView *&list, const char *labelName, const QString &caption,
                       const char *listName, const QString &accessible) {
        auto *box = new QWidget(left);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(4, 4, 4, 4);
        label = named(new QLabel(caption, box), labelName);
        list = named(new QListView(box), listName, accessible);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setUniformItemSizes(true);
        v->addWidget(label);
        v->addWidget(list, 1);
    };
    makeLog(receivedLabel, receivedList, "receivedLabel", QStringLiteral("Received"), "receivedList",
        QStringLiteral("Received transfers"));
    makeLog(sentLabel, sentList, "sentLabel", QStringLiteral("Sent"), "sentList",
        QStringLiteral("Sent transfers"));
    receivedList->installEventFilter(this);
    sentList->installEventFilter(this);
    left->setMinimumWidth(120);

    // Right: service choice, tree, details.
    auto *right = new QWidget(body);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(4, 4, 4, 4);
    serviceBox = named(new QGroupBox(QStringLiteral(" Select Cloud Storage Service "), right), "serviceBox");
    auto *radios = new QHBoxLayout(serviceBox);
    boxButton = named(new QRadioButton(QStringLiteral("Box"), serviceBox), "boxButton");
    dropboxButton = named(new QRadioButton(QStringLiteral("Dropbox"), serviceBox), "dropboxButton");
    googleDriveButton = named(new QRadioButton(QStringLiteral("GDrive"), serviceBox), "googleDriveButton");
    oneDriveButton = named(new QRadioButton(QStringLiteral("OneDrive"), serviceBox), "oneDriveButton");
    amazonDriveButton
        = named(new QRadioButton(QStringLiteral("Amazon Drive"), serviceBox), "amazonDriveButton");
    int tag = 0;
    for (QRadioButton *r : serviceButtons()) {
        r->setProperty("tag", ++tag);
        radios->addWidget(r);
    }
    radios->addStretch(1);
    dropboxButton->setChecked(true);
    // The service it stood for has closed: never shown, never chosen.
    amazonDriveButton->setVisible(false);
    amazonDriveButton->setEnabled(false);
    rv->addWidget(serviceBox);

    folderTree = named(new QTreeView(right), "folderTree", QStringLiteral("Cloud folders"));
    folderTree->setHeaderHidden(true);
    folderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rv->addWidget(folderTree, 1);

    detailsBox = named(new QGroupBox(QStringLiteral("Details"), right), "detailsBox");
    auto *grid = new QGridLayout(detailsBox);
    nameLabel = named(new QLabel(QStringLiteral("Name:"), detailsBox), "nameLabel");
    nameValue = named(new QLabel(detailsBox), "nameValue", QStringLiteral("Name"));
    createdLabel = named(new QLabel(QStringLiteral("Created:"), detailsBox), "createdLabel");
    createdValue = named(new QLabel(detailsBox), "createdValue", QStringLiteral("Created"));
    sizeLabel = named(new QLabel(QStringLiteral("Size:"), detailsBox), "sizeLabel");
    sizeValue = named(new QLabel(detailsBox), "sizeValue", QStringLiteral("Size"));
    for (QLabel *l : { nameValue, createdValue, sizeValue })
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progressBar = named(new QProgressBar(detailsBox), "progressBar", QStringLiteral("Transfer progress"));
    progressBar->setVisible(false);
    progressLabel = named(new QLabel(detailsBox), "progressLabel", QStringLiteral("Transfer"));
    cloudPreview = named(new PictureBox(detailsBox), "cloudPreview", QStringLiteral("Cloud picture preview"));
    cloudPreview->setFixedSize(50, 50);
    cloudPreview->setVisible(false);
    picturePreview = named(new PictureBox(detailsBox), "picturePreview", QStringLiteral("Picture preview"));
    picturePreview->setFixedSize(50, 50);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(nameValue, 0, 1);
    grid->addWidget(createdLabel, 1, 0);
    grid->addWidget(createdValue, 1, 1);
    grid->addWidget(sizeLabel, 2, 0);
    grid->addWidget(sizeValue, 2, 1);
    grid->addWidget(progressBar, 3, 0, 1, 2);
    grid->addWidget(progressLabel, 4, 0, 1, 2);
    grid->addWidget(cloudPreview, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(picturePreview, 2, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    rv->addWidget(detailsBox);

    body->addWidget(left);
    body->addWidget(right);
    body->setSizes({ 251, 645 });
    body->setStretchFactor(1, 1);
}

void CloudPage::bind(
    CloudTabState *state, CloudTreeModel *tree, CheckListModel *received, CheckListModel *sent)
{
    m_state = state;
    m_tree = tree;
    receivedList->setModel(received);
    sentList->setModel(sent);
    folderTree->setModel(tree);
    connect(folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) { Q_EMIT treeSelectionChanged(m_tree->idAt(current)); });
    connect(state, &CloudTabState::stateChanged, this, [this] { refresh(); });
    refresh();
}

void CloudPage::selectNode(const QString &id)
{
    const QModelIndex at = m_tree->indexOf(id);
    if (at.isValid()) {
        folderTree->setCurrentIndex(at);
    } else {
        folderTree->selectionModel()->clearSelection();
        folderTree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
}

QString CloudPage::selectedNode() const
{
    return m_tree->idAt(folderTree->currentIndex());
}

void CloudPage::refresh()
{
    const CloudTabState &s = *m_state;
    const bool free = !s.busy;
    serviceBox->setEnabled(s.serviceChoiceEnabled && free);
    connectButton->setEnabled(s.connectEnabled && free);
    disconnectButton->setEnabled(s.disconnectEnabled && free);
    addFolderButton->setEnabled(s.addFolderEnabled && free);
    downloadButton->setEnabled(s.downloadEnabled && free);
    uploadButton->setEnabled(s.uploadEnabled && free);
    deleteButton->setEnabled(s.deleteEnabled && free);
    nameValue->setText(s.fileName);
    createdValue->setText(s.created);
    sizeValue->setText(s.size);
    progressBar->setVisible(s.progressVisible);
    // The bar counts in kilobytes so that files beyond 2 GB fit its range.
    progressBar->setMaximum(int(qMax<qint64>(1, s.progressMax / 1024)));
    progressBar->setValue(int(s.progressValue / 1024));
    progressLabel->setText(s.progressText);
    cloudPreview->setPicture(s.cloudPreview);
    cloudPreview->setVisible(s.previewVisible);
    picturePreview->setPicture(s.picturePreview);
    if (s.busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool CloudPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == receivedList || watched == sentList) && event->type() == QEvent::KeyPress)
        Q_EMIT logKeyPressed(watched == receivedList, static_cast<QKeyEvent *>(event)->key());
    return QWidget::eventFilter(watched, event);
}
