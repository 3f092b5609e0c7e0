#include "files/ui/PhotoWindow.h"

#include <QVBoxLayout>

PhotoWindow::PhotoWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PhotoFm1"));
    setWindowTitle(QStringLiteral("Photo"));
    resize(677, 532);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Picture"));
    Image1->setAccessibleDescription(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(1, 1);
    column->addWidget(Image1);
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
        Image1->clear();
        return;
    }
    Image1->setPixmap(m_picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
