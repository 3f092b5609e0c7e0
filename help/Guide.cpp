#include "help/Guide.h"

namespace {

// One line of the guide per line of text; blank lines space the page out.
const char *const kGuide = R"guide(Chat / Send Files

Welcome to Tovalen.
Tovalen lets the people on one local network talk to each other
and pass pictures and files from one computer to another.
Every computer or device that runs Tovalen on the same network
finds the others by itself: there are no servers and no addresses to type.
Each tab at the bottom of the window covers one part of the program,
and the "Help" button on every tab opens this guide at the matching page.

Getting Started
Open Options with the "Options" button at the right of any tool bar.
On the "General" tab type your name under "Local User".
This is the name the others see next to your messages and files.
Press "Save" at the top of the Options window to keep it.
On the "Users" tab you keep the list of people you know.
Press "Add", pick a name from the list of computers found on the network
or type one, and press "Save".
Tick "Block User from Sending Files to Local User"
for anyone who may only send you text.

Choosing Who to Talk To
The list at the left of the "Chat / Share" tool bar holds every copy
of Tovalen found on the network.
Press "Start" to look for them again, for instance after
somebody has just started Tovalen on another computer.
Choose a person in the list before you send anything.

Messages
Type your message in the lower box at the left
and press "Send Message".
What you send and what you receive appear in the upper box,
each message with the name of the person who wrote it.
The font, size and colour of that box are set in Options.
A new colour shows at once; font and size show after "Save".

Pictures
Press "Open" above the picture list to choose a picture.
It appears in the picture box; press "Send" to send it.
Pictures you receive appear in the same box and in the picture list,
and are collected on the "ThumbNails" tab.
Press "Save" to keep the picture shown in the folder
chosen in Options; it is added to your Favorites too.
Double-click the picture box to see the newest picture at full size.

Files
Press "Open" under the file list to choose one or more files.
Each appears in the list as "To Send".
Tick the files you want to send and press "Send".
The tick box under the list ticks or clears every file at once.
Files you receive are saved in the folder chosen in Options
and listed with the date and time they arrived.
A sound can tell you when something arrives:
choose the sound file on the "General" tab of Options.
Double-click a file in the list to open it:
pictures show in the picture box, music and films play,
and text files open in the message box.
"Favorite" adds the selected file to your Favorites.
"Delete" takes the selected file off the list.
"Copy" copies the ticked files to another folder.

ThumbNails

Every picture received while Tovalen is running
is shown here as a small picture.
Click one and press "Save" to keep it in the folder chosen in Options;
the saved picture is added to your Favorites.
"Delete All" clears the gallery.
Favorites

Favorites keeps the files you want to find again quickly.
A file is added when you save a picture
or press "Favorite" on the "Chat / Share" tab.
Double-click an entry to open the file.
Tick entries and press the Delete key to remove them from the list.
History

History lists every file and picture you sent or received,
with the person and the date and time; entries are added by themselves.
Double-click an entry to open the file.
Tick entries and press the Delete key to remove them;
"Delete All" clears the whole list.
The files themselves stay where they are.
Cloud

The "Cloud" tab reaches four online storage services.
Choose a service with the buttons on the tab and press "Connect".
The first time, your browser opens so that you can sign in
and allow Tovalen to use your storage.
The folder tree shows your folders and files;
select a file to see its details and, for a picture, a preview.
You can upload several files at once, download files and create folders.
Every upload and download is written to the lists
of files received and sent, kept between runs.
Email

The "EMail" tab is a small mail program of its own.
Setting Up
Press "Setup" to open the mail accounts window.
Enter a name for the account, the incoming (POP3) server,
port, account name and password,
your e-mail address and the outgoing (SMTP) server,
port, log-in type, account name and password.
Press "Save" to store the account and "OK" to use it.
Passwords are stored scrambled, never as typed.
The account list on the "EMail" tool bar chooses the account to use.
On the "EMail" tab of Options you can enter a From address
and up to ten To addresses to fill in every new message.
Receiving
Press "Receive" to list the messages waiting on the server.
Click a message in the list to read it.
Its attachments appear in the attachments list;
select one and press "Save" to keep it.
"Delete" under the list removes the selected message from the server.
Writing
Press "New" to start a message; the button then reads "Send".
Fill in the address, subject and text and press "Send".
"Reply" and "Forward" start from the message you are reading.
Add attachments with "Add" beside the attachments list.
Tick "Zip Files on List in Zip File Above:" to pack them
into one zip file, named in the box above the tick box.
"Addresses" opens your address book.
The web mail button reads your inbox through a web mail account
after you sign in once in your browser; sending still uses SMTP.
Options

Installing
Install Tovalen on every computer of the network that should take part,
and start it on each of them.
The computers find each other by themselves;
press "Start" on the "Chat / Share" tab to look again,
and choose a person in the list beside it.
The General Tab
Choose the folder for files you receive:
type it or double-click the box to pick it.
Choose a sound file to play when something arrives,
the font, size, style and colour of the message box,
and the person to choose at start-up
by clicking a name in the list of known users.
"Local User" is the name the others see.
"Receive from Users Above" refuses files and pictures
from blocked users; "Allow All Users" accepts everybody.
The Users Tab
"Add" starts a new user: click a computer in the lower list
or type the name, tick the box to block files, and press "Save".
Click a user in the upper list to change it;
select one and press "Delete" to remove it.
The Styles Tab
Click a style to try it on the windows at once;
press "Save" to keep it for the next start.
The EMail Tab
Sender and recipient addresses for new messages,
and how many messages to read at a time from a web mail account.
About

Tovalen
Messages, pictures and files across your own network.

Version 0.1
The first release of Tovalen:
chat, pictures and files between the computers of a network,
Favorites, History and thumbnails,
four online storage services with a log of every transfer,
a complete small mail program with an address book,
thirty styles for the windows,
and this guide.

Thank you for using Tovalen.
News, help and new versions are on the Tovalen home page,
which opens in your browser when you choose "About".
)guide";

} // namespace

const QStringList &GuideLines()
{
    static const QStringList lines = [] {
        QStringList all = QString::fromUtf8(kGuide).split(QLatin1Char('\n'));
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }();
    return lines;
}

const std::array<HelpTopic, kTopicCount> &HelpTopics()
{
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

QStringList GuidePage(int page)
{
    if (page < 1 || page > kTopicCount)
        return {};
    const HelpTopic &topic = HelpTopics()[page - 1];
    return GuideLines().mid(topic.first, topic.last - topic.first);
}
