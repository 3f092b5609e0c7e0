#include "files/ui/ShareViews.h"

#include "common/Prompter.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/PhotoFm.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPixmap>
#include <QUrl>
#include <QVideoWidget>

ShareViews::ShareViews(ChatSharePage *page, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_prompter(prompter)
{ }

void ShareViews::showText(const QString &text)
{
    m_page->Memo1->setPlainText(text);
}

void ShareViews::makePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_player->setObjectName(QStringLiteral("MediaPlayer1"));
    m_audio = new QAudioOutput(m_player);
    m_player->setAudioOutput(m_audio);
    auto *surface = new QVideoWidget(m_page->Panel2);
    surface->setObjectName(QStringLiteral("MediaPlayerControl1"));
    surface->setAccessibleName(QStringLiteral("Video"));
    surface->setAccessibleDescription(QStringLiteral("MediaPlayerControl1"));
    surface->setVisible(false);
    m_player->setVideoOutput(surface);
    m_page->setMediaSurface(surface);
    // The player reports what it cannot play; the surface and buttons stay shown.
    connect(
        m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                m_prompter.showError(text);
        });
}

void ShareViews::playMedia(const QString &path)
{
    makePlayer();
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
    m_page->MediaPlayerControl1->setVisible(true);
    m_page->MediaPlayerControl1->raise();
    m_page->MediaPlayerControl1->update();
    m_page->PlayBtn->setVisible(true);
    m_page->StopBtn->setVisible(true);
}

void ShareViews::resumeMedia()
{
    if (m_player)
        m_player->play();
}

void ShareViews::stopMedia()
{
    if (m_player)
        m_player->stop();
}

void ShareViews::showPhoto(const QImage &picture, const QString &caption)
{
    if (!m_photo)
        return;
    m_photo->setPicture(QPixmap::fromImage(picture));
    m_photo->setWindowTitle(caption);
    m_photo->show();
    m_photo->raise();
}
