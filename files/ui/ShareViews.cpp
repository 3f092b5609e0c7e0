/*
 * Carries out the file controllers' view requests on screen. Text goes out through the callback
 * given at construction, media plays through a player built on first use, and pictures go to the
 * Photo window once one is set. The player's video widget lives on the share panel, which hands it
 * back through mediaSurface. showSurface shows or hides it as the media has moving pictures or
 * not, and playback errors reach the user through the prompter.
 */
#include "files/ui/ShareViews.h"

#include "common/Prompter.h"
#include "files/ui/PhotoWindow.h"
#include "files/ui/SharePane.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPixmap>
#include <QUrl>
#include <QVideoWidget>

ShareViews::ShareViews(
    SharePane &pane, std::function<void(const QString &)> showText, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
    , m_showText(std::move(showText))
    , m_prompter(prompter)
{ }

void ShareViews::showText(const QString &text)
{
    m_showText(text);
}

void ShareViews::makePlayer()
{
    // Built at most once; later calls keep the same player, audio output and surface.
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_player->setObjectName(QStringLiteral("mediaPlayer"));
    m_audio = new QAudioOutput(m_player);
    m_player->setAudioOutput(m_audio);
    auto *surface = new QVideoWidget(&m_pane);
    surface->setObjectName(QStringLiteral("videoSurface"));
    surface->setAccessibleName(QStringLiteral("Video"));
    // Hidden until the media is known to have video.
    surface->setVisible(false);
    m_player->setVideoOutput(surface);
    m_pane.setMediaSurface(surface);
    // The video area is there for pictures that move: a sound shows none.
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool video) { showSurface(video); });
    // What cannot be played is said, once the player's own signal has returned.
    connect(
        m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error == QMediaPlayer::NoError)
                return;
            // An empty error text is replaced, so the message always gives a reason.
            const QString message
                = QStringLiteral("Cannot play \"%1\": %2")
                      .arg(m_player->source().toLocalFile(),
                          text.isEmpty() ? QStringLiteral("the file cannot be played") : text);
            showSurface(false);
            QMetaObject::invokeMethod(
                this, [this, message] { m_prompter.showError(message); }, Qt::QueuedConnection);
        });
}

void ShareViews::showSurface(bool visible)
{
    QWidget *surface = m_pane.mediaSurface();
    if (!surface)
        return;
    surface->setVisible(visible);
    if (visible) {
        surface->raise();
        surface->update();
    }
}

void ShareViews::playMedia(const QString &path)
{
    makePlayer();
    // Hides the previous media's picture before the new source loads; the hasVideoChanged
    // connection shows it again if the new media has video.
    showSurface(false);
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
    // Right after play the source may still be loading, so hasVideo can be false here; the
    // hasVideoChanged handler then shows the surface later.
    if (m_player->hasVideo())
        showSurface(true);
    m_pane.showPlayerButtons();
}

void ShareViews::resumeMedia()
{
    // Before any media was opened there is nothing to resume.
    if (!m_player)
        return;
    m_player->play();
    if (m_player->hasVideo())
        showSurface(true);
}

void ShareViews::stopMedia()
{
    if (!m_player)
        return;
    m_player->stop();
    // Stopped, the video area would only hide the lists under it.
    showSurface(false);
}

void ShareViews::showPhoto(const QImage &picture, const QString &caption)
{
    // Does nothing until setPhotoWindow has given a window.
    if (!m_photo)
        return;
    m_photo->setPicture(QPixmap::fromImage(picture));
    m_photo->setWindowTitle(caption);
    m_photo->show();
    m_photo->raise();
}
