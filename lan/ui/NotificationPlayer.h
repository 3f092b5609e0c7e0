#pragma once

#include "lan/Notifier.h"

#include <QObject>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

// The notification sound: a media player of its own, made on first use.
class NotificationPlayer : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit NotificationPlayer(QObject *parent = nullptr);
    ~NotificationPlayer() override;

    void play(const QString &path) override;

Q_SIGNALS:
    // The sound could not be played: a line for the status bar, said once per run.
    void playbackFailed(const QString &message);

private:
    void fail(const QString &reason);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QString m_path; // the sound being played
    bool m_failureTold = false;
};
