#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>

// The user guide: 170 lines, eight topics, each shown as one page.
inline constexpr int kTopicCount = 8;
inline constexpr int kAboutTopic = kTopicCount - 1;

struct HelpTopic
{
    QString title; // as the topic list shows it
    int first; // first line of its page
    int last; // one past its last line
};

const QStringList &guideLines();
const std::array<HelpTopic, kTopicCount> &helpTopics();
// The lines of page 1 to 8 (topic 0 to 7); nothing for any other number.
QStringList guidePage(int page);

// The project's home page, opened by the "About" topic.
// What the About box says: the program and its version.
QString aboutText();
