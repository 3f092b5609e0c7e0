#include "lan/ui/NotificationPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

NotificationPlayer::NotificationPlayer(QObject *parent)
    : QObject(parent)
{
}

NotificationPlayer::~NotificationPlayer() = default;

void NotificationPlayer::play(const QString &path)
{
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
    }
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}
