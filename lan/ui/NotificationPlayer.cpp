#include "lan/ui/NotificationPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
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
        // Errors come from the player's own signal: the status bar hears of them, never a box.
        connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString &text) {
                if (error != QMediaPlayer::NoError)
                    fail(text.isEmpty() ? QStringLiteral("the file cannot be played") : text);
            });
    }
    m_path = path;
    if (!m_player->isAvailable()) {
        fail(QStringLiteral("this computer has no media playback"));
        return;
    }
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        fail(QStringLiteral("this computer has no sound output"));
        return;
    }
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void NotificationPlayer::fail(const QString &reason)
{
    // A sound that fails once fails on every arrival: one line per run is enough.
    if (m_failureTold)
        return;
    m_failureTold = true;
    Q_EMIT playbackFailed(QStringLiteral("The notification sound \"%1\" could not be played: %2")
                              .arg(QFileInfo(m_path).fileName(), reason));
}
