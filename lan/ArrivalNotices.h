#pragma once

#include <QString>

#include <optional>

// What the desktop is told when something arrives while the window is not active, and the count of
// arrivals not seen yet (the tray icon shows it).
class ArrivalNotices
{
public:
    struct Notice
    {
        QString summary;
        QString body; // markup-free: what a peer wrote is escaped
        int tab = 0; // the tab that shows it
    };

    static constexpr int kBodyChars = 200;

    // kind is a Catalogue::Kind. A notice only while the window is not active and notices are on.
    std::optional<Notice> onArrival(
        int kind, const QString &sender, const QString &what, bool windowActive, bool noticesOn);
    void windowActivated() { m_unread = 0; }
    int unread() const { return m_unread; }
    static QString trayToolTip(int unread);

private:
    int m_unread = 0;
};
