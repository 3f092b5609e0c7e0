#pragma once

#include <QString>

// Plays the notification sound; the window side owns the player.
class Notifier
{
public:
    virtual ~Notifier();
    // Stops what is playing, loads the file and plays it.
    virtual void play(const QString &path) = 0;
};
