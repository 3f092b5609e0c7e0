/*
 * Paints each thumbnail entry in two passes. The style draws only the item's background and
 * selection, then the decoration-role picture and the elided display text are drawn at fixed
 * offsets from the entry's top-left corner.
 */
#include "files/ui/ThumbnailDelegate.h"

#include "files/ThumbnailModel.h"

#include <QApplication>
#include <QPainter>

void ThumbnailDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Background and selection only; picture and caption are placed by hand.
    opt.text.clear();
    opt.icon = QIcon();
    // Clearing the flag keeps the style from reserving room for an icon.
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = option.rect;
    const int side = ThumbnailModel::PictureSide;
    const QImage small = index.data(Qt::DecorationRole).value<QImage>();
    if (!small.isNull()) {
        // The box is centred across the caption band, which is capped by the row width. A row 200
        // wide gives a band of 150 and a box starting (150 − PictureSide) / 2 from the left, 4
        // below the top.
        QRect box(r.left() + (qMin(r.width(), CaptionWidth) - side) / 2, r.top() + 4, side, side);
        QRect target(QPoint(0, 0), small.size());
        // The image keeps its own size and is centred on the box, not scaled to it.
        target.moveCenter(box.center());
        painter->drawImage(target, small);
    }
    const QRect caption(
        r.left(), r.top() + CaptionTop, qMin(r.width(), CaptionWidth), EntryHeight - CaptionTop);
    painter->save();
    painter->setPen(opt.palette.color(
        option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text = opt.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, caption.width());
    painter->drawText(caption, Qt::AlignHCenter | Qt::AlignTop, text);
    painter->restore();
}

// Every entry gets the same size, whatever its data.
QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(CaptionWidth, EntryHeight);
}
