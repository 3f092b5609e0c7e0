#pragma once

#include <QWidget>

class ConversationPane;
class QPushButton;
class SharePane;
class TabToolBar;

// The body of the "Chat / Share" tab: the tool bar with the peer list, the
// conversation on the left and the share panel on the right. It only builds
// and places them; the tab's controller gives them their behaviour.
class ChatSharePage : public QWidget
{
    Q_OBJECT
public:
    explicit ChatSharePage(QWidget *parent = nullptr);

    ConversationPane &conversation() { return *m_conversation; }
    SharePane &share() { return *m_share; }

    // Widths of the share panel's lists for the given window width.
    void applyResizeRule(int windowWidth);
    // The three Send buttons: the message's, the picture's and the files'.
    void setSendEnabled(bool enabled);

Q_SIGNALS:
    void refreshPeersRequested();
    void deleteAllRequested();
    void saveRequested();
    void openReceivedFolderRequested();
    void optionsRequested();
    void helpRequested();
    void quitRequested();

private:
    void buildToolBar();

    TabToolBar *m_toolBar;
    ConversationPane *m_conversation;
    SharePane *m_share;
};
