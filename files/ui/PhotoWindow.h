#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>

// A plain window that shows one picture, scaled to fill it.
class PhotoWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoWindow(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

    QLabel *pictureLabel;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rescale();
    QPixmap m_picture;
};
