#include "cloud/ui/CloudPage.h"

#include "cloud/CloudTabState.h"
#include "cloud/CloudTreeModel.h"
#include "common/ui/TabToolBar.h"
#include "files/CheckListModel.h"
#include "files/ui/PictureBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

template <typename W> W *named(W *w, const char *name, const QString &accessible = QString())
{
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleDescription(QString::fromLatin1(name));
    if (!accessible.isEmpty())
        w->setAccessibleName(accessible);
    return w;
}

} // namespace

CloudPage::CloudPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabItem5"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar5 = new TabToolBar(this);
    ToolBar5->setObjectName(QStringLiteral("ToolBar5"));
    TIConnectBtn = TabToolBar::button(QStringLiteral("TIConnectBtn"), QStringLiteral("Connect"),
        QStringLiteral("Connect to Selected Cloud Storage"), ToolBar5);
    TIDisConnectBtn = TabToolBar::button(QStringLiteral("TIDisConnectBtn"), QStringLiteral("DisConnect"),
        QStringLiteral("Disconnect from Selected Cloud Storage"), ToolBar5);
    clrAccess = named(new QCheckBox(QStringLiteral("Clear Tokens"), ToolBar5), "clrAccess");
    TIAddFldrBtn = TabToolBar::button(QStringLiteral("TIAddFldrBtn"), QStringLiteral("Add Folder"),
        QStringLiteral("Add Folder to Cloud Storage"), ToolBar5);
    TIDownldBtn
        = TabToolBar::button(QStringLiteral("TIDownldBtn"), QStringLiteral("Download"), QString(), ToolBar5);
    TIUpLdBtn = TabToolBar::button(QStringLiteral("TIUpLdBtn"), QStringLiteral("Upload"),
        QStringLiteral("Upload to Cloud Storage"), ToolBar5);
    TIDeltBtn = TabToolBar::button(QStringLiteral("TIDeltBtn"), QStringLiteral("Delete"),
        QStringLiteral("Delete from Cloud Storage"), ToolBar5);
    TOptnBtn4 = TabToolBar::button(
        QStringLiteral("TOptnBtn4"), QStringLiteral("Options"), QStringLiteral("Set Options"), ToolBar5);
    HelpBtn4 = TabToolBar::button(
        QStringLiteral("HelpBtn4"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), ToolBar5);
    for (QWidget *w : std::initializer_list<QWidget *> {
             TIConnectBtn, TIDisConnectBtn, clrAccess, TIAddFldrBtn, TIDownldBtn, TIUpLdBtn, TIDeltBtn })
        ToolBar5->addLeft(w);
    ToolBar5->addRight(TOptnBtn4);
    ToolBar5->addRight(HelpBtn4);
    column->addWidget(ToolBar5);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("Splitter3"));
    body->setChildrenCollapsible(false);
    column->addWidget(body, 1);

    // Left: the transfer log.
    auto *left = new QSplitter(Qt::Vertical, body);
    left->setObjectName(QStringLiteral("Splitter4"));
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
    makeLog(Label6, ListBox7, "Label6", QStringLiteral("Received"), "ListBox7",
        QStringLiteral("Received transfers"));
    makeLog(Label7, ListBox8, "Label7", QStringLiteral("Sent"), "ListBox8", QStringLiteral("Sent transfers"));
    ListBox7->installEventFilter(this);
    ListBox8->installEventFilter(this);
    left->setMinimumWidth(120);

    // Right: service choice, tree, details.
    auto *right = new QWidget(body);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(4, 4, 4, 4);
    GRPBOX1 = named(new QGroupBox(QStringLiteral(" Select Cloud Storage Service "), right), "GRPBOX1");
    auto *radios = new QHBoxLayout(GRPBOX1);
    RDBOX1 = named(new QRadioButton(QStringLiteral("Box"), GRPBOX1), "RDBOX1");
    RDBOX2 = named(new QRadioButton(QStringLiteral("Dropbox"), GRPBOX1), "RDBOX2");
    RDBOX3 = named(new QRadioButton(QStringLiteral("GDrive"), GRPBOX1), "RDBOX3");
    RDBOX4 = named(new QRadioButton(QStringLiteral("OneDrive"), GRPBOX1), "RDBOX4");
    RDBOX5 = named(new QRadioButton(QStringLiteral("Amazon Drive"), GRPBOX1), "RDBOX5");
    int tag = 0;
    for (QRadioButton *r : radioButtons()) {
        r->setProperty("tag", ++tag);
        radios->addWidget(r);
    }
    radios->addStretch(1);
    RDBOX2->setChecked(true);
    // The service it stood for has closed: never shown, never chosen.
    RDBOX5->setVisible(false);
    RDBOX5->setEnabled(false);
    rv->addWidget(GRPBOX1);

    TreeView1 = named(new QTreeView(right), "TreeView1", QStringLiteral("Cloud folders"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rv->addWidget(TreeView1, 1);

    GroupBox1 = named(new QGroupBox(QStringLiteral("Details"), right), "GroupBox1");
    auto *grid = new QGridLayout(GroupBox1);
    Label3 = named(new QLabel(QStringLiteral("Name:"), GroupBox1), "Label3");
    FileName = named(new QLabel(GroupBox1), "FileName", QStringLiteral("Name"));
    Label4 = named(new QLabel(QStringLiteral("Created:"), GroupBox1), "Label4");
    Created = named(new QLabel(GroupBox1), "Created", QStringLiteral("Created"));
    Label5 = named(new QLabel(QStringLiteral("Size:"), GroupBox1), "Label5");
    Size = named(new QLabel(GroupBox1), "Size", QStringLiteral("Size"));
    for (QLabel *l : { FileName, Created, Size })
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProgressBar1 = named(new QProgressBar(GroupBox1), "ProgressBar1", QStringLiteral("Transfer progress"));
    ProgressBar1->setVisible(false);
    ProgressLabel = named(new QLabel(GroupBox1), "ProgressLabel", QStringLiteral("Transfer"));
    CloudImage1 = named(new PictureBox(GroupBox1), "CloudImage1", QStringLiteral("Cloud picture preview"));
    CloudImage1->setFixedSize(50, 50);
    CloudImage1->setVisible(false);
    Image3 = named(new PictureBox(GroupBox1), "Image3", QStringLiteral("Picture preview"));
    Image3->setFixedSize(50, 50);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(FileName, 0, 1);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(Created, 1, 1);
    grid->addWidget(Label5, 2, 0);
    grid->addWidget(Size, 2, 1);
    grid->addWidget(ProgressBar1, 3, 0, 1, 2);
    grid->addWidget(ProgressLabel, 4, 0, 1, 2);
    grid->addWidget(CloudImage1, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(Image3, 2, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    rv->addWidget(GroupBox1);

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
    ListBox7->setModel(received);
    ListBox8->setModel(sent);
    TreeView1->setModel(tree);
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) { Q_EMIT treeSelectionChanged(m_tree->idAt(current)); });
    connect(state, &CloudTabState::stateChanged, this, [this] { refresh(); });
    refresh();
}

void CloudPage::selectNode(const QString &id)
{
    const QModelIndex at = m_tree->indexOf(id);
    if (at.isValid()) {
        TreeView1->setCurrentIndex(at);
    } else {
        TreeView1->selectionModel()->clearSelection();
        TreeView1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
}

QString CloudPage::selectedNode() const
{
    return m_tree->idAt(TreeView1->currentIndex());
}

void CloudPage::refresh()
{
    const CloudTabState &s = *m_state;
    const bool free = !s.busy;
    GRPBOX1->setEnabled(s.GRPBOX1 && free);
    TIConnectBtn->setEnabled(s.TIConnectBtn && free);
    TIDisConnectBtn->setEnabled(s.TIDisConnectBtn && free);
    TIAddFldrBtn->setEnabled(s.TIAddFldrBtn && free);
    TIDownldBtn->setEnabled(s.TIDownldBtn && free);
    TIUpLdBtn->setEnabled(s.TIUpLdBtn && free);
    TIDeltBtn->setEnabled(s.TIDeltBtn && free);
    FileName->setText(s.FileName);
    Created->setText(s.Created);
    Size->setText(s.Size);
    ProgressBar1->setVisible(s.progressVisible);
    // The bar counts in kilobytes so that files beyond 2 GB fit its range.
    ProgressBar1->setMaximum(int(qMax<qint64>(1, s.progressMax / 1024)));
    ProgressBar1->setValue(int(s.progressValue / 1024));
    ProgressLabel->setText(s.ProgressLabel);
    CloudImage1->setPicture(s.CloudImage1);
    CloudImage1->setVisible(s.previewVisible);
    Image3->setPicture(s.Image3);
    if (s.busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool CloudPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ListBox7 || watched == ListBox8) && event->type() == QEvent::KeyPress)
        Q_EMIT logKeyDown(watched == ListBox7, static_cast<QKeyEvent *>(event)->key());
    return QWidget::eventFilter(watched, event);
}
