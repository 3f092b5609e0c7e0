/*
 * Shows one picture in its own top-level window. The full-size pixmap is kept, and on each new
 * picture or resize a fresh copy is scaled to the label's size with its aspect ratio kept. Because
 * every rescale starts from the kept pixmap, repeated resizing does not blur it.
 */
#include "files/ui/PhotoWindow.h"

#include "common/ui/KeyboardReach.h"

#include <QVBoxLayout>

PhotoWindow::PhotoWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("photoWindow"));
    setWindowTitle(QStringLiteral("Photo"));
    resize(677, 532);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    pictureLabel->setAccessibleName(QStringLiteral("Picture"));
    pictureLabel->setAlignment(Qt::AlignCenter);
    // Without this floor the label would ask for its pixmap's size, and the window could grow but
    // never shrink.
    pictureLabel->setMinimumSize(1, 1);
    column->addWidget(pictureLabel);
    KeyboardReach::manage(this);
}

void PhotoWindow::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    rescale();
}

void PhotoWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rescale();
}

void PhotoWindow::rescale()
{
    if (m_picture.isNull()) {
        pictureLabel->clear();
        return;
    }
    pictureLabel->setPixmap(
        m_picture.scaled(pictureLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
