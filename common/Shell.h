#pragma once

#include <QRect>
#include <QString>

// What the secondary windows and the controllers may ask of the main window.
// The main window implements it; tests can pass a small fake.
class Shell
{
public:
    enum Tab { ChatShareTab, ThumbNailsTab, FavoritesTab, HistoryTab, CloudTab, EMailTab };

    virtual ~Shell();

    // Dresses the main window in style index; the stored choice is not changed.
    virtual void applyStyle(int index) = 0;
    // The mail list's text colour of the stored style, where it reads on the list.
    virtual void applyGridColor() = 0;
    // The style index currently worn by the main window, or -1 for the default look.
    virtual int appliedStyle() const = 0;
    // Re-applies the message box font and colour from the in-memory settings.
    virtual void applyMessageFont() = 0;
    // Re-applies only the message box colour.
    virtual void applyMessageColor() { applyMessageFont(); }

    virtual int activeTab() const = 0;
    virtual void setActiveTab(int tab) = 0;
    // The main window's place on the screen, its frame included; empty while it is not shown.
    virtual QRect mainWindowFrame() const { return {}; }

    virtual void showHelp() = 0;
    // The Help window, opening on the Options page (asked for from the Options window).
    virtual void showOptionsHelp() = 0;
    // Restarts peer discovery.
    virtual void fillPeerList() { }
    virtual void setStatusText(const QString &text) = 0;
    virtual QString statusText() const = 0;

    // The LAN password: whether the one in use is the program's built-in
    // default (then any copy of the program on the network can connect), and
    // storing a new one, after which the running program is told.
    virtual bool lanPasswordIsDefault() const { return false; }
    virtual void storeLanPassword(const QString &password) { lanPasswordChanged(password); }
    // The LAN password was changed; the LAN side takes it from here.
    virtual void lanPasswordChanged(const QString &password) { Q_UNUSED(password); }
};
