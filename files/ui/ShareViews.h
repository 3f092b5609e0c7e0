#pragma once

#include "files/FileViews.h"

#include <QObject>
#include <functional>

class Prompter;
class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;
class PhotoWindow;
class SharePane;

// The windows' side of the file controllers: the message box (through
// showText, as the conversation beside the panel has it), the media player
// with its video surface on the share panel, and the Photo window. The player
// is made the first time a media file is opened.
class ShareViews : public QObject, public FileViews
{
    Q_OBJECT
public:
    ShareViews(SharePane &pane, std::function<void(const QString &)> showText, Prompter &prompter,
        QObject *parent = nullptr);

    void setPhotoWindow(PhotoWindow *photo) { m_photo = photo; }

    void showText(const QString &text) override;
    void playMedia(const QString &path) override;
    void resumeMedia() override;
    void stopMedia() override;
    void showPhoto(const QImage &picture, const QString &caption) override;

private:
    void makePlayer();
    void showSurface(bool visible);

    SharePane &m_pane;
    std::function<void(const QString &)> m_showText;
    Prompter &m_prompter;
    PhotoWindow *m_photo = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
};
