/*
 * Lays out the Chat / Share tab: a tool bar above a horizontal splitter that holds the
 * conversation pane and the share pane. Each tool bar button's click becomes one of the page's own
 * request signals, and setSendEnabled and applyResizeRule pass state down to the panes.
 */
#include "app/ChatSharePage.h"

#include "common/ui/TabToolBar.h"
#include "files/ui/SharePane.h"
#include "lan/ui/ConversationPane.h"

#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

ChatSharePage::ChatSharePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatSharePage"));
    auto *column = new QVBoxLayout(this);
    // Zero margins and spacing keep the bar and the body flush with the tab.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolBar = new TabToolBar(this);
    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("bodySplitter"));
    // Neither pane can be collapsed to nothing by dragging the splitter.
    body->setChildrenCollapsible(false);
    // The conversation puts its peer list first on the bar.
    m_conversation = new ConversationPane(m_toolBar, body);
    buildToolBar();
    column->addWidget(m_toolBar);
    column->addWidget(body, 1);

    m_share = new SharePane(body);
    body->addWidget(m_conversation);
    body->addWidget(m_share);
    // Extra width goes to the share pane while the conversation keeps its size, starting at 330
    // against 566.
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    body->setSizes({ 330, 566 });
}

void ChatSharePage::buildToolBar()
{
    // Each button is built by TabToolBar from Latin-1 strings, and its click emits the given page
    // signal directly.
    auto button
        = [this](const char *name, const char *text, const char *hint, void (ChatSharePage::*intent)()) {
              QPushButton *b = TabToolBar::button(
                  QString::fromLatin1(name), QString::fromLatin1(text), QString::fromLatin1(hint), m_toolBar);
              connect(b, &QPushButton::clicked, this, intent);
              return b;
          };
    QPushButton *refresh = button("refreshPeersButton", "Start", "Refresh Computer or Device List",
        &ChatSharePage::refreshPeersRequested);
    QPushButton *deleteAll
        = button("deleteAllButton", "Delete All", "Clear all History", &ChatSharePage::deleteAllRequested);
    QPushButton *save
        = button("saveButton", "Save", "Save Photo to Folder Set in Options", &ChatSharePage::saveRequested);
    // Save starts disabled.
    save->setEnabled(false);
    QPushButton *receivedFolder = button("openReceivedFolderButton", "Open received files folder",
        "Show the folder where received files are kept", &ChatSharePage::openReceivedFolderRequested);
    receivedFolder->setAccessibleName(QStringLiteral("Open received files folder"));
    QPushButton *options
        = button("optionsButton", "Options", "Select Options", &ChatSharePage::optionsRequested);
    QPushButton *help = button("helpButton", "Help", "Help with Tovalen", &ChatSharePage::helpRequested);
    QPushButton *quit = button("quitButton", "Quit", "Close Tovalen", &ChatSharePage::quitRequested);
    // Start, Delete All, Save and the folder button sit on the left, and Options, Help and Quit on
    // the right, in the order added.
    m_toolBar->addLeft(refresh);
    m_toolBar->addLeft(deleteAll);
    m_toolBar->addLeft(save);
    m_toolBar->addLeft(receivedFolder);
    m_toolBar->addRight(options);
    m_toolBar->addRight(help);
    m_toolBar->addRight(quit);
}

void ChatSharePage::applyResizeRule(int windowWidth)
{
    m_share->applyResizeRule(windowWidth);
}

void ChatSharePage::setSendEnabled(bool enabled)
{
    m_conversation->setSendEnabled(enabled);
    // Both panes' send controls follow the same flag.
    m_share->setSendEnabled(enabled);
}
