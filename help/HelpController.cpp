/*
 * Tracks which guide topic is selected and which page is shown, and tells the window through
 * pageChanged and selectedTopicChanged. Topics count from 0 and pages from 1, so each step that
 * shows a topic's page passes topic + 1. The selection starts at -1, so nothing is selected before
 * start.
 */
#include "help/HelpController.h"

#include "common/Prompter.h"
#include "common/Shell.h"

HelpController::HelpController(Shell &shell, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
    , m_prompter(prompter)
{
    QStringList titles;
    for (const HelpTopic &topic : helpTopics())
        titles << topic.title;
    m_topics.setStringList(titles);
}

void HelpController::start()
{
    m_started = true;
    setSelectedTopic(0);
}

void HelpController::openFittingPage()
{
    // Help from Options gets the Options page once, after which the flag is cleared. Otherwise the
    // active tab picks the page, and any unlisted tab gets page 1.
    int page = 1;
    if (m_optionsPageNext) {
        page = 7;
    } else {
        switch (m_shell.activeTab()) {
        case Shell::EMailTab:
            page = 6;
            break;
        case Shell::CloudTab:
            page = 5;
            break;
        case Shell::HistoryTab:
            page = 4;
            break;
        case Shell::FavoritesTab:
            page = 3;
            break;
        case Shell::ThumbNailsTab:
            page = 2;
            break;
        default:
            page = 1;
            break;
        }
    }
    m_optionsPageNext = false;
    showPage(page);

    const int tab = m_shell.activeTab();
    m_shell.setActiveTab(Shell::ChatShareTab);
    m_shell.setActiveTab(tab);
}

void HelpController::showPage(int n)
{
    m_page = n;
    m_lines = guidePage(n);
    Q_EMIT pageChanged(n);
}

void HelpController::openTopic(int topic)
{
    if (topic < 0 || topic >= kTopicCount)
        return;
    setSelectedTopic(topic);
    showPage(topic + 1);
    // The program's own About box rather than a web address it does not control.
    if (topic == kAboutTopic)
        m_prompter.about(QStringLiteral("About Tovalen"), aboutText());
}

void HelpController::nextTopic()
{
    if (m_selected >= kTopicCount - 1)
        return;
    setSelectedTopic(m_selected + 1);
    // m_selected already holds the new topic here, so its page is m_selected + 1: from topic 2,
    // Next selects 3 and shows page 4.
    showPage(m_selected + 1);
}

void HelpController::previousTopic()
{
    if (m_selected <= 0)
        return;
    setSelectedTopic(m_selected - 1);
    showPage(m_selected + 1);
}

void HelpController::setSelectedTopic(int topic)
{
    // An unchanged topic emits nothing, which stops the window's list and this controller from
    // re-signalling each other.
    if (topic == m_selected)
        return;
    m_selected = topic;
    Q_EMIT selectedTopicChanged(topic);
}
