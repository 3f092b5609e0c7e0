#pragma once

#include <QWidget>

class QAbstractItemModel;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;
class TabToolBar;

// The conversation with the chosen peer: the peer list (at the left of the
// tab's tool bar), the message box with what was said and the compose box
// with what to say next. It speaks in what the user asks for; the tab's
// controller gives it behaviour.
class ConversationPane : public QWidget
{
    Q_OBJECT
public:
    // The peer list goes to the left end of bar.
    explicit ConversationPane(TabToolBar *bar, QWidget *parent = nullptr);

    void setPeerModel(QAbstractItemModel *peers);
    // Shows the chosen peer without running the choice again.
    void showChosenPeer(int row);
    void setSendEnabled(bool enabled);

    // What the compose box holds.
    QString composedText() const;
    // Empties the compose box once what it held has gone.
    void clearComposedText();
    // The message box's lines, for the received messages.
    QTextDocument &messageDocument();
    QString selectedMessageText() const;
    // Replaces every line of the message box.
    void setMessageText(const QString &text);
    QFont messageFont() const;
    void setMessageFont(const QFont &font);
    // The user's colour for the message box's text.
    void setMessageColor(const QColor &color);
    // No colour chosen: the text takes the colour the style gives its boxes' text.
    void useStyleMessageColor();

Q_SIGNALS:
    // The user chose this row of the peer list.
    void peerChosen(int row);
    void addAddressRequested();
    void sendMessageRequested();
    // The Delete key in the message box: it keeps only the selected text.
    void deleteKeyPressed();

private:
    void buildPeerList(TabToolBar *bar);
    void buildMessages();

    QComboBox *m_peerList;
    QPlainTextEdit *m_messageView;
    QPlainTextEdit *m_composeEdit;
    QPushButton *m_sendButton;
    bool m_ownColor = false; // the box wears a colour the user chose, not the style's
};
