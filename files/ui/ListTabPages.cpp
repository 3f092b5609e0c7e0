/*
 * Builds the three list tabs on one base: a tool bar above a single list, where the tool bar's
 * buttons and the list's double clicks and key presses are passed on as signals that say what the
 * user asked for. Each subclass hands the base a Names set of object names, accessible names and
 * hints, then sets how its list shows entries. Thumbnails go in a wrapping icon grid whose cell
 * width follows the viewport. Favorites and history show rows tall enough for a check box. The
 * model is given later through setModel, and selectedRow reads the list at the moment it is
 * called.
 */
#include "files/ui/ListTabPages.h"

#include "common/ui/KeyPresses.h"
#include "common/ui/TabToolBar.h"
#include "files/ui/ThumbnailDelegate.h"
#include "common/ui/SelectedRow.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Rows tall enough for their check box under any style: with the font's height
// alone the box is clipped.
class CheckRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is the largest of the base hint, the style's indicator height plus 8, the font
    // height plus 8, and 22. With a 16 px font and a 13 px indicator, it is max(base, 21, 24, 22),
    // so 24 unless the base hint is taller. The width is left as the base gives it.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const QWidget *view = option.widget;
        // option.widget can be null, so the application's style stands in for the view's.
        const QStyle *style = view ? view->style() : QApplication::style();
        const int box = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, view);
        return { hint.width(), std::max({ hint.height(), box + 8, option.fontMetrics.height() + 8, 22 }) };
    }
};

} // namespace

ListTabPage::ListTabPage(const Names &n, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(n.page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // m_toolBar is created inside buildToolBar, so this call must come before the tool bar is
    // added to the column.
    buildToolBar(n);
    column->addWidget(m_toolBar);

    m_list = new QListView(this);
    m_list->setObjectName(n.list);
    m_list->setAccessibleName(n.listAccessible);
    // Entries cannot be edited in place, so a double click is free to mean "open" and emit
    // rowOpened.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lists of many thousand entries scroll smoothly when every entry has the same height.
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);
    // The row sent is the selected row when the signal fires, not the clicked index, and it is -1
    // when nothing is selected.
    connect(m_list, &QListView::doubleClicked, this, [this] { Q_EMIT rowOpened(selectedRow()); });
    connect(new KeyPresses(m_list), &KeyPresses::keyPressed, this, &ListTabPage::listKeyPressed);
}

void ListTabPage::buildToolBar(const Names &n)
{
    m_toolBar = new TabToolBar(this);
    m_toolBar->setObjectName(n.toolBar);
    QPushButton *deleteAll
        = TabToolBar::button(n.deleteAll, QStringLiteral("Delete All"), n.deleteAllHint, m_toolBar);
    m_saveButton = TabToolBar::button(n.save, QStringLiteral("Save"), n.saveHint, m_toolBar);
    // Save starts disabled and only setSaveEnabled turns it on. Here RecordsController calls it
    // only on the thumbnails page.
    m_saveButton->setEnabled(false);
    QPushButton *options = TabToolBar::button(n.options, QStringLiteral("Options"), n.optionsHint, m_toolBar);
    QPushButton *help
        = TabToolBar::button(n.help, QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), m_toolBar);
    m_toolBar->addLeft(deleteAll);
    m_toolBar->addLeft(m_saveButton);
    m_toolBar->addRight(options);
    m_toolBar->addRight(help);
    // Each button's clicked signal is chained straight to a page signal, so the page itself does
    // nothing on a click.
    connect(deleteAll, &QPushButton::clicked, this, &ListTabPage::deleteAllRequested);
    connect(m_saveButton, &QPushButton::clicked, this, &ListTabPage::saveRequested);
    connect(options, &QPushButton::clicked, this, &ListTabPage::optionsRequested);
    connect(help, &QPushButton::clicked, this, &ListTabPage::helpRequested);
}

void ListTabPage::setModel(QAbstractItemModel *model)
{
    m_list->setModel(model);
}

int ListTabPage::selectedRow() const
{
    // The global qualifier reaches the free helper, which this member of the same name would
    // otherwise hide.
    return ::selectedRow(m_list);
}

void ListTabPage::setSaveEnabled(bool enabled)
{
    m_saveButton->setEnabled(enabled);
}

ThumbnailsPage::ThumbnailsPage(QWidget *parent)
    : ListTabPage(
        { QStringLiteral("thumbnailsPage"), QStringLiteral("thumbnailsToolBar"),
            QStringLiteral("thumbnailList"), QStringLiteral("Thumbnails"),
            QStringLiteral("thumbnailsDeleteAllButton"), QStringLiteral("Delete all History"),
            QStringLiteral("thumbnailsSaveButton"), QStringLiteral("Save ThumbNail to Folder set in Options"),
            QStringLiteral("thumbnailsOptionsButton"), QStringLiteral("Set Options"),
            QStringLiteral("thumbnailsHelpButton") },
        parent)
{
    // Five columns of entries that follow the tab's width.
    list()->setViewMode(QListView::IconMode);
    list()->setFlow(QListView::LeftToRight);
    list()->setWrapping(true);
    list()->setResizeMode(QListView::Adjust);
    // With static movement, entries cannot be dragged into new places in the grid.
    list()->setMovement(QListView::Static);
    list()->setUniformItemSizes(true);
    list()->setItemDelegate(new ThumbnailDelegate(list()));
    // The viewport's size, not the list's, is the area the entries are laid out in, so its resizes
    // drive the grid width.
    list()->viewport()->installEventFilter(this);
}

bool ThumbnailsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Five columns across whatever width the list has once it is shown.
    if (watched == list()->viewport() && event->type() == QEvent::Resize) {
        // The list keeps room for a vertical scroll bar when it lays out its entries.
        const int usable = static_cast<QResizeEvent *>(event)->size().width()
            - list()->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 6;
        // For example, a 540 px viewport with a 16 px scroll bar extent gives usable = 540 - 16 -
        // 6 = 518, so cells are 103 by 102. A viewport too narrow for that leaves the grid as it
        // was rather than setting a zero or negative size.
        if (usable > 0)
            list()->setGridSize(QSize(usable / 5, 102));
    }
    // The event is never swallowed here, so the list still sees its own resize.
    return ListTabPage::eventFilter(watched, event);
}

// Favorites and history pass empty hints for Delete All and Save, so those buttons have no tool
// tip.
FavoritesPage::FavoritesPage(QWidget *parent)
    : ListTabPage(
        { QStringLiteral("favoritesPage"), QStringLiteral("favoritesToolBar"),
            QStringLiteral("favoritesList"), QStringLiteral("Favorites list"),
            QStringLiteral("favoritesDeleteAllButton"), QString(), QStringLiteral("favoritesSaveButton"),
            QString(), QStringLiteral("favoritesOptionsButton"), QStringLiteral("Set Options"),
            QStringLiteral("favoritesHelpButton") },
        parent)
{
    list()->setItemDelegate(new CheckRowDelegate(list()));
}

HistoryPage::HistoryPage(QWidget *parent)
    : ListTabPage(
        { QStringLiteral("historyPage"), QStringLiteral("historyToolBar"), QStringLiteral("historyList"),
            QStringLiteral("History list"), QStringLiteral("historyDeleteAllButton"), QString(),
            QStringLiteral("historySaveButton"), QString(), QStringLiteral("historyOptionsButton"), QString(),
            QStringLiteral("historyHelpButton") },
        parent)
{
    list()->setItemDelegate(new CheckRowDelegate(list()));
}
