#include "common/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
constexpr int kGap = 8;
} // namespace

QPoint besidePosition(const QSize &size, const QRect &anchorFrame, const QRect &available)
{
    const int top = std::clamp(anchorFrame.top(), available.top(),
        std::max(available.top(), available.y() + available.height() - size.height()));
    const int rightX = anchorFrame.x() + anchorFrame.width() + kGap;
    const int leftX = anchorFrame.x() - kGap - size.width();
    const int roomRight = available.x() + available.width() - rightX;
    const int roomLeft = anchorFrame.x() - kGap - available.x();
    if (roomRight >= size.width())
        return { rightX, top };
    if (roomLeft >= size.width())
        return { leftX, top };
    // No side has room: the roomier one, the window kept on the screen.
    const int lastX = std::max(available.x(), available.x() + available.width() - size.width());
    const int x = roomRight >= roomLeft ? std::min(rightX, lastX) : std::max(leftX, available.x());
    return { std::clamp(x, available.x(), lastX), top };
}

void placeBeside(QWidget *window, const QRect &anchorFrame)
{
    if (anchorFrame.isEmpty())
        return;
    QScreen *screen = QGuiApplication::screenAt(anchorFrame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is known once the window was shown; before that its margins are taken as none.
    const QSize frame = window->frameGeometry().size().expandedTo(window->size());
    const QPoint corner = besidePosition(frame, anchorFrame, screen->availableGeometry());
    // move() places the frame's corner for a top-level window.
    window->move(corner);
}
