#pragma once

#include <QImage>
#include <QWidget>

// A picture scaled to fit the box, keeping its proportions; double-clicking
// it is reported so the window can act on it.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    QImage picture() const { return m_picture; }
    // Said in the box while it holds no picture.
    void setPlaceholderText(const QString &text);

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    QString m_placeholder;
};
