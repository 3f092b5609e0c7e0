#pragma once

#include <QImage>
#include <QString>

// What the file controllers ask of the windows: the message box, the media
// player and the Photo window. The main window's side implements it; tests
// record the calls.
class FileViews
{
public:
    virtual ~FileViews();

    // Replaces every line of the message box.
    virtual void showText(const QString &text) = 0;
    // Plays the file at once and shows the video surface with "Play" and "Stop".
    virtual void playMedia(const QString &path) = 0;
    virtual void resumeMedia() = 0;
    virtual void stopMedia() = 0;
    // Gives the Photo window the picture and caption and shows it without blocking.
    virtual void showPhoto(const QImage &picture, const QString &caption) = 0;
};
