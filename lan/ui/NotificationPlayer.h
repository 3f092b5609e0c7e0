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

private:
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
};
