/*
 * Draws a one-pixel styled frame around a picture that is scaled to fit the widget, keeps its
 * proportions and is centred. While no picture is set, it draws a faded placeholder text instead.
 * Each setter stores its value and schedules a repaint. A left-button double-click emits
 * doubleClicked().
 */
#include "pictures/ui/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
    // Not opaque, so Qt fills the background first: the frame and the margins beside a scaled
    // picture are left unpainted here.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(1, 1);
}

void PictureBox::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void PictureBox::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    if (m_picture.isNull()) {
        if (!m_placeholder.isEmpty()) {
            QColor pale = palette().color(QPalette::WindowText);
            // The placeholder uses the window text colour at 60% opacity, so it reads as a hint
            // rather than content.
            pale.setAlphaF(0.6f);
            painter.setPen(pale);
            painter.drawText(
                rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
        }
        return;
    }
    // The picture stays two pixels in from each edge, clear of the frame. For example, a 400x100
    // picture in a 204x104 box gets a 200x100 area and is drawn at 200x50 with equal margins above
    // and below.
    const QRect area = rect().adjusted(2, 2, -2, -2);
    const QSize size = m_picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    // The event is passed on for every button, so the base class handling still runs.
    QWidget::mouseDoubleClickEvent(event);
}
