/*
 * Filters one widget's events: each key press is emitted as keyPressed, and returning true for a
 * taken key stops it before the widget sees it.
 */
#include "common/ui/KeyPresses.h"

#include <QKeyEvent>
#include <QWidget>

KeyPresses::KeyPresses(QWidget *watched, QList<int> taken)
    : QObject(watched)
    , m_taken(std::move(taken))
{
    watched->installEventFilter(this);
}

bool KeyPresses::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        Q_EMIT keyPressed(key);
        return m_taken.contains(key);
    }
    return QObject::eventFilter(watched, event);
}
