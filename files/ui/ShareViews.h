#pragma once

#include "files/FileViews.h"

#include <QObject>

class ChatSharePage;
class Prompter;
class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;
class PhotoWindow;

// The windows' side of the file controllers: the message box, the media
// player with its video surface, and the Photo window. The player is made
// the first time a media file is opened.
class ShareViews : public QObject, public FileViews
{
    Q_OBJECT
public:
    ShareViews(ChatSharePage *page, Prompter &prompter, QObject *parent = nullptr);

    void setPhotoWindow(PhotoWindow *photo) { m_photo = photo; }

    void showText(const QString &text) override;
    void playMedia(const QString &path) override;
    void resumeMedia() override;
    void stopMedia() override;
    void showPhoto(const QImage &picture, const QString &caption) override;

private:
    void makePlayer();
    void showSurface(bool visible);

    ChatSharePage *m_page;
    Prompter &m_prompter;
    PhotoWindow *m_photo = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
};
