/*
 * Turns an arrival into an optional desktop notice and keeps the count of arrivals the user has
 * not seen, which trayToolTip puts into words. The count grows in onArrival and returns to zero
 * only through windowActivated.
 */
#include "lan/ArrivalNotices.h"

#include "common/Shell.h"
#include "lan/MessageCatalogue.h"

std::optional<ArrivalNotices::Notice> ArrivalNotices::onArrival(
    int kind, const QString &sender, const QString &what, bool windowActive, bool noticesOn)
{
    if (windowActive)
        return std::nullopt;
    // The count grows even when notices are off, so the tray still shows unseen arrivals; an
    // arrival while the window is active is never counted.
    ++m_unread;
    if (!noticesOn)
        return std::nullopt;
    Notice n;
    switch (Catalogue::Kind(kind)) {
    case Catalogue::Kind::Text:
        n.summary = QStringLiteral("Message from %1").arg(sender);
        n.tab = Shell::ChatShareTab;
        break;
    case Catalogue::Kind::Photo:
        n.summary = QStringLiteral("Picture from %1").arg(sender);
        n.tab = Shell::ThumbNailsTab;
        break;
    case Catalogue::Kind::File:
        n.summary = QStringLiteral("File from %1").arg(sender);
        n.tab = Shell::ChatShareTab;
        break;
    // EMail, None and any other value give no notice, though the unread count has already grown.
    default:
        return std::nullopt;
    }
    QString body = what.simplified();
    // A 250-character body becomes its first 199 characters plus an ellipsis, 200 in all; escaping
    // afterwards can make it longer again.
    if (body.size() > kBodyChars)
        body = body.left(kBodyChars - 1) + QChar(0x2026);
    // Notification servers may read the body as markup.
    n.body = body.toHtmlEscaped();
    return n;
}

QString ArrivalNotices::trayToolTip(int unread)
{
    // Zero shows only the program name, 1 takes the singular wording and any other count the
    // plural.
    if (unread == 0)
        return QStringLiteral("Tovalen");
    return unread == 1 ? QStringLiteral("Tovalen: 1 unread arrival")
                       : QStringLiteral("Tovalen: %1 unread arrivals").arg(unread);
}
