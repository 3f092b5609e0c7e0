#include "files/ui/ListTabPages.h"

#include "common/ui/TabToolBar.h"

#include <QApplication>
#include <QKeyEvent>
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
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const QWidget *view = option.widget;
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
    ToolBar = new TabToolBar(this);
    ToolBar->setObjectName(n.toolBar);
    DeleteAllBtn = TabToolBar::button(n.deleteAll, QStringLiteral("Delete All"), n.deleteAllHint, ToolBar);
    SaveBtn = TabToolBar::button(n.save, QStringLiteral("Save"), n.saveHint, ToolBar);
    SaveBtn->setEnabled(false);
    OptionsBtn = TabToolBar::button(n.options, QStringLiteral("Options"), n.optionsHint, ToolBar);
    HelpBtn
        = TabToolBar::button(n.help, QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), ToolBar);
    ToolBar->addLeft(DeleteAllBtn);
    ToolBar->addLeft(SaveBtn);
    ToolBar->addRight(OptionsBtn);
    ToolBar->addRight(HelpBtn);
    column->addWidget(ToolBar);

    List = new QListView(this);
    List->setObjectName(n.list);
    List->setAccessibleName(n.listAccessible);
    List->setAccessibleDescription(n.list);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lists of many thousand entries scroll smoothly when every entry has the same height.
    List->setUniformItemSizes(true);
    List->installEventFilter(this);
    column->addWidget(List, 1);
}

bool ListTabPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List && event->type() == QEvent::KeyPress)
        Q_EMIT listKeyDown(static_cast<QKeyEvent *>(event)->key());
    return QWidget::eventFilter(watched, event);
}

ThumbNailsPage::ThumbNailsPage(QWidget *parent)
    : ListTabPage(
        { QStringLiteral("TabItem2"), QStringLiteral("ToolBar2"), QStringLiteral("ListBox4"),
            QStringLiteral("Thumbnails"), QStringLiteral("Button12"), QStringLiteral("Delete all History"),
            QStringLiteral("Button13"), QStringLiteral("Save ThumbNail to Folder set in Options"),
            QStringLiteral("TOptnBtn2"), QStringLiteral("Set Options"), QStringLiteral("HelpBtn2") },
        parent)
{
    // Five columns of entries that follow the tab's width.
    List->setViewMode(QListView::IconMode);
    List->setFlow(QListView::LeftToRight);
    List->setWrapping(true);
    List->setResizeMode(QListView::Adjust);
    List->setMovement(QListView::Static);
    List->setUniformItemSizes(true);
    List->viewport()->installEventFilter(this);
}

bool ThumbNailsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Five columns across whatever width the list has once it is shown.
    if (watched == List->viewport() && event->type() == QEvent::Resize) {
        // The list keeps room for a vertical scroll bar when it lays out its entries.
        const int usable = static_cast<QResizeEvent *>(event)->size().width()
            - List->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 6;
        if (usable > 0)
            List->setGridSize(QSize(usable / 5, 102));
    }
    return ListTabPage::eventFilter(watched, event);
}

FavoritesPage::FavoritesPage(QWidget *parent)
    : ListTabPage({ QStringLiteral("TabItem3"), QStringLiteral("ToolBar3"), QStringLiteral("ListBox5"),
                      QStringLiteral("Favorites list"), QStringLiteral("Button14"), QString(),
                      QStringLiteral("Button15"), QString(), QStringLiteral("TOptnBtn3"),
                      QStringLiteral("Set Options"), QStringLiteral("HelpBtn3") },
        parent)
{
    List->setItemDelegate(new CheckRowDelegate(List));
}

HistoryPage::HistoryPage(QWidget *parent)
    : ListTabPage(
        { QStringLiteral("TabItem4"), QStringLiteral("ToolBar4"), QStringLiteral("ListBox6"),
            QStringLiteral("History list"), QStringLiteral("Button16"), QString(), QStringLiteral("Button17"),
            QString(), QStringLiteral("TOptnBtn6"), QString(), QStringLiteral("HelpBtn6") },
        parent)
{
    List->setItemDelegate(new CheckRowDelegate(List));
}
