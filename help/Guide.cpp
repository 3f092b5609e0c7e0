/*
 * Holds the help guide as one raw text block and serves it line by line. guideLines splits it once
 * into a cached list, helpTopics maps each topic title to a half-open range of line indexes in
 * that list, and guidePage cuts out one topic's range by its 1-based page number. The ranges are
 * plain numbers, so adding or removing lines in the text shifts every following topic unless the
 * table is changed to match. aboutText builds the About box's text from TOVALEN_VERSION.
 */
#include "help/Guide.h"

#include "common/Version.h"

namespace {

// One line of the guide per line of text; blank lines space the page out.
const char *const kGuide = R"guide(Chat / Send Files

Welcome to Tovalen.
Tovalen lets the people on one local network
talk to each other and pass pictures and files
from one computer to another.
Every computer or device running Tovalen
on the same network finds the others by itself:
no servers, no addresses to type.
The tabs at the bottom of the window
each cover one part of the program, and "Help"
on every tab opens this guide at that part.

Getting Started
Open Options with the "Options" button
at the right of any tool bar.
On the "General" tab type your name
under "Local User": the others see it
next to your messages and files.
Press "Save" at the top of Options to keep it.
On the "Users" tab you list the people you know:
press "Add", pick a computer from the list below
or type a name, and press "Save".
Tick "Block User from Sending Files to Local User"
for anyone who may only send you text.

Choosing Who to Talk To
The list at the left of the "Chat / Share"
tool bar holds every copy of Tovalen found.
Press "Start" to look for them again.
Choose a person before you send anything.

Messages
Type in the lower box at the left
and press "Send Message".
Messages sent and received appear in the box
above, each with the name of its writer.
Its font, size and colour are set in Options.

Pictures
Press "Open" above the picture list to choose
a picture, then "Send" to send it.
Pictures you receive show in the picture box
and the picture list, and on "ThumbNails".
"Save" keeps the picture shown in the folder
chosen in Options and adds it to Favorites.
Double-click the picture box to see
the newest picture at full size.

Files
Press "Open" under the file list to choose files;
each is listed as "To Send".
Tick the files to send and press "Send".
The box under the list ticks or clears them all.
Received files are saved in the folder chosen
in Options, and a sound can announce them.
Double-click a file to open it: pictures show,
music and films play, text opens in the box.
"Favorite" adds the selected file to Favorites,
"Delete" takes it off the list and "Copy"
copies the ticked files to another folder.
ThumbNails

Every picture received while Tovalen runs
is shown here as a small picture.
Click one and press "Save" to keep it in the
folder chosen in Options and add it to Favorites.
"Delete All" clears the gallery.
Favorites

Favorites keeps the files you want to find again.
A file is added when you save a picture
or press "Favorite" on the "Chat / Share" tab.
Double-click an entry to open the file; tick
entries and press Delete to take them off.
History

History lists every file and picture you sent
or received, with the person, date and time.
Entries are added by themselves.
Double-click an entry to open the file.
Tick entries and press Delete to remove them;
"Delete All" clears the list. Files stay put.
Cloud

The "Cloud" tab reaches four online storage
services. Choose one and press "Connect".
The first time, your browser opens so that
you can sign in and let Tovalen use it.
The folder tree shows your folders and files;
a picture also shows a preview.
Upload several files at once, download files
and create folders. Every transfer is listed
under files received and sent, kept between runs.
Email

The "EMail" tab is a small mail program.
Setting Up
Press "Setup" to open the mail accounts window.
Enter the account's name, the incoming (POP3)
server, port, account name and password,
your address and the outgoing (SMTP) server,
port, log-in type, account name and password.
Press "Save" to store it and "OK" to use it.
Passwords are stored scrambled, never as typed.
The account list on the tool bar picks the
account to use. On the "EMail" tab of Options
you can give a From address and up to ten
To addresses for every new message.
Receiving
Press "Receive" to list the waiting messages;
click one to read it. Its attachments are
listed: select one and press "Save" to keep it.
"Delete" under the list deletes it on the server.
Writing
Press "New" to start; the button then reads
"Send". Fill in address, subject and text.
"Reply" and "Forward" start from the message
you are reading. "Add" attaches files; tick
"Zip Files on List in Zip File Above:" to pack
them into the zip file named above it.
"Addresses" opens your address book. The web
mail button reads your inbox through a web
mail account; sending still uses SMTP.
Options

Installing
Install Tovalen on every computer that should
take part and start it on each of them.
They find each other by themselves; press
"Start" on "Chat / Share" to look again and
choose a person in the list beside it.
The General Tab
Choose the folder for received files: type it
or double-click the box to pick it.
Choose a sound file to play when something
arrives, the font, size, style and colour of
the message box, and the person to choose at
start-up by clicking a known user.
"Local User" is the name the others see.
"Receive from Users Above" refuses files from
blocked users; "Allow All Users" takes them all.
The Users Tab
"Add" starts a new user: click a computer in
the lower list or type the name, tick the box
to block files, and press "Save". Click a user
to change it; select one and press "Delete".
The Styles Tab
Click a style to try it at once; press "Save"
to keep it for the next start.
The EMail Tab
Addresses for new messages, and how many
messages to read at a time from web mail.
About

Tovalen
Messages, pictures and files
across your own network.

Version 0.1
The first release of Tovalen: chat, pictures
and files between the computers of a network;
Favorites, History and thumbnails;
four online storage services with a log;
a small mail program with an address book;
thirty styles for the windows; and this guide.

Thank you for using Tovalen.
News, help and new versions are on the
Tovalen home page, opened by "About".
)guide";

} // namespace

// Returns a reference to the cached list, so callers share one copy rather than splitting again.
const QStringList &guideLines()
{
    // Built on first call and kept for the program's life; C++ runs a function-local static's
    // initialization once, even with concurrent callers.
    static const QStringList lines = [] {
        // Splitting on newlines gives one entry per text line, blank lines included, since blank
        // lines count in the topic ranges.
        QStringList all = QString::fromUtf8(kGuide).split(QLatin1Char('\n'));
        // The text ends with a newline before the closing delimiter, so the split leaves one empty
        // last entry; dropping it keeps the list to the text's real lines.
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }();
    return lines;
}

// The table is static too, so titles and ranges are built on first call and returned by reference.
const std::array<HelpTopic, kTopicCount> &helpTopics()
{
    // Each entry is title, first line index, and one past the last index. Each range starts where
    // the one before ends, so the pages cover the list without gaps or overlaps.
    static const std::array<HelpTopic, kTopicCount> topics { {
        { QStringLiteral("Chat / Send Files"), 0, 61 },
        { QStringLiteral("ThumbNails"), 61, 68 },
        { QStringLiteral("Favorites"), 68, 75 },
        { QStringLiteral("History"), 75, 83 },
        { QStringLiteral("Cloud"), 83, 94 },
        { QStringLiteral("Email"), 94, 124 },
        { QStringLiteral("Options"), 124, 153 },
        { QStringLiteral("About"), 153, 170 },
    } };
    return topics;
}

QStringList guidePage(int page)
{
    // Pages count from 1, so 0, negative numbers and anything past the topic count give an empty
    // list.
    if (page < 1 || page > kTopicCount)
        return {};
    // Page n uses topic n − 1: page 2 is ThumbNails with range 61 to 68, giving mid(61, 7), the
    // seven lines at indexes 61 to 67.
    const HelpTopic &topic = helpTopics()[page - 1];
    // The count passed to mid is last − first, because last is one past the page's end.
    return guideLines().mid(topic.first, topic.last - topic.first);
}

QString aboutText()
{
    // %1 takes TOVALEN_VERSION, which must expand to a string literal because QStringLiteral takes
    // it directly.
    return QStringLiteral(
        "Tovalen\nVersion %1\n\nMessages, pictures and files between the computers of a local network.")
        .arg(QStringLiteral(TOVALEN_VERSION));
}
