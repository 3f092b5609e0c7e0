#pragma once

#include <QStyledItemDelegate>

// Paints a thumbnail entry 102 high: the 75 x 75 picture at the top and the
// caption centred in a 150-wide band 85 from the top.
class ThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int EntryHeight = 102;
    static constexpr int CaptionTop = 85;
    static constexpr int CaptionWidth = 150;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
