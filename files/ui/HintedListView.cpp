#include "files/ui/HintedListView.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

HintedListView::HintedListView(QWidget *parent)
    : QListView(parent)
{ }

void HintedListView::setHint(const QString &hint)
{
    m_hint = hint;
    viewport()->update();
}

void HintedListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_hint.isEmpty() || (model() && model()->rowCount(rootIndex()) > 0))
        return;
    QPainter painter(viewport());
    QColor pale = palette().color(QPalette::Text);
    pale.setAlphaF(0.6f);
    painter.setPen(pale);
    painter.drawText(viewport()->rect().adjusted(8, 6, -8, -6), Qt::AlignCenter | Qt::TextWordWrap, m_hint);
}

bool HintedListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QRect row = visualRect(index);
        QString tip = index.data(Qt::ToolTipRole).toString();
        const QString text = index.data(Qt::DisplayRole).toString();
        // A row's own tooltip wins; otherwise a row too long for the list shows all of its text.
        if (tip.isEmpty() && !text.isEmpty()) {
            // Rows share one size here; what the row's own content needs says whether it is cut.
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (row.left() < 0 || row.left() + needed > viewport()->width())
                tip = text;
        }
        // Rows hold names from peers and the disk: shown as they are, never read as markup; a long one wraps.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(
                help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport(), row);
        return true;
    }
    return QListView::viewportEvent(event);
}
