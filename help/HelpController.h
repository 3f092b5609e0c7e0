#pragma once

#include "help/Guide.h"

#include <QObject>
#include <QStringListModel>

class Prompter;
class Shell;

// Which page of the guide the Help window shows, and the topic list's steps.
class HelpController : public QObject
{
    Q_OBJECT
public:
    HelpController(Shell &shell, Prompter &prompter, QObject *parent = nullptr);

    // The topic list, one entry per topic.
    QStringListModel *topics() { return &m_topics; }
    int selectedTopic() const { return m_selected; }
    int page() const { return m_page; }
    QStringList pageLines() const { return m_lines; }

    // Once, when the window is made: the first topic is selected.
    void start();
    bool started() const { return m_started; }
    // Help was asked for from the Options window: its page is the one that
    // fits, at the window's next showing.
    void openOptionsPageNext() { m_optionsPageNext = true; }
    bool optionsPageNext() const { return m_optionsPageNext; }
    // The page that fits what the user is doing, then the main window's tab
    // round trip so that its tab-change handling runs for the tab shown.
    void openFittingPage();
    void showPage(int n);
    // Shows the topic's page; the last topic also shows the About box.
    void openTopic(int topic);
    void nextTopic();
    void previousTopic();
    // The user moved the selection in the topic list.
    void setSelectedTopic(int topic);

Q_SIGNALS:
    void pageChanged(int page);
    void selectedTopicChanged(int topic);

private:
    Shell &m_shell;
    Prompter &m_prompter;
    QStringListModel m_topics;
    int m_selected = -1;
    int m_page = 0;
    QStringList m_lines;
    bool m_started = false;
    bool m_optionsPageNext = false;
};
