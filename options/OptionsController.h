#pragma once

#include <QObject>
#include <QString>
#include <QStringListModel>
#include <array>

struct AppState;
class Clock;
class ProgramTables;
class Prompter;
class Shell;

// What the Options window's fields hold. The window copies its controls in
// here before each operation and shows the result afterwards, so every rule
// of the window lives in the controller and is tested without widgets.
struct OptionsFields
{
    // "General"
    QString receivedFilesFolder;
    QString notificationSound; // the sound file's path
    QString fontName;
    QString fontSize; // as typed
    bool bold = false;
    bool italic = false;
    quint32 fontColor = 0xFF00FFFF;
    QString remoteUser; // the start-up remote user
    QString localUser;
    QString lanPassword; // a new LAN password; empty keeps the one in use
    bool bypassBlockList = false; // "Allow All Users"; otherwise only the users listed receive
    // "Users"
    QString userName;
    bool userBlocked = false; // may send text but no files
    // "EMail"
    QString fromAddress;
    std::array<QString, 10> defaultRecipients; // ToEMail1..10
    bool useDefaultRecipients = false; // they fill the To box
    int gmailReadCount = 10;
};

// The Options window's logic: the settings in memory, the settings row and
// the known users.
class OptionsController : public QObject
{
    Q_OBJECT
public:
    enum Tab { GeneralTab, UsersTab, StylesTab, EMailTab, ComputersTab };

    OptionsController(AppState &state, ProgramTables &tables, Shell &shell, Prompter &prompter, Clock &clock,
        QObject *parent = nullptr);

    OptionsFields fields;

    QStringListModel *userEntries() { return &m_userEntries; }
    QStringListModel *startupEntries() { return &m_startupEntries; }
    QStringListModel *styleNames() { return &m_styleNames; }

    // Each showing reloads the fields and picks the tab to open on.
    void reload();
    void fillUserLists();
    // Save on the given tab; selectedStyle is the style list's selection, -1 for none.
    void save(Tab activeTab, int selectedStyle);
    void saveSettingsRow();
    bool validateUser();
    // True when a row was added rather than changed.
    bool saveUser();
    // Clears the block box and asks for the name.
    void beginNewUser();
    void deleteUser(int row);
    // The user of this row into the name and block boxes.
    void loadUser(int row);
    // The user of this start-up entry becomes the start-up remote user.
    void chooseStartupUser(int row);
    // A peer's profile text gives the user name.
    void choosePeer(const QString &entry);
    void previewStyle(int index, bool stylesTabActive);
    void chooseReceivedFilesFolder();
    void chooseNotificationSound();
    void showHelp();
    void fillPeerList();
    // The colour dialog for the message box's text.
    void chooseFontColor();
    // The LAN password in use is the program's default: any copy can connect.
    bool lanPasswordIsDefault() const { return m_lanPasswordIsDefault; }

    // Acting on the settings at once.
    void setFontColor(quint32 color);
    void receiveFromListedUsers();
    void receiveFromAllUsers();
    void setUseDefaultRecipients(bool checked);
    void setGmailReadCount(double value);
    // "Start at login": the desktop's autostart entry for this program and program folder is written or
    // removed at once. Throws FileError when that fails; startsAtLogin() then still tells the truth.
    void setStartAtLogin(bool on);
    bool startsAtLogin() const;

Q_SIGNALS:
    void tabRequested(int tab);
    void focusRequested(const QString &control);
    // The style list shows the saved style as chosen.
    void styleRequested(int index);

private:
    // Checks what the General and EMail tabs hold before anything is taken;
    // a refusal says what is allowed and puts the focus where it is.
    bool validateGeneral();
    bool refuse(const QString &message, const QString &control);
    // The ID at the end of a user entry, after its last "-".
    bool entryId(int row, qint64 &id) const;

    AppState &m_state;
    ProgramTables &m_tables;
    Shell &m_shell;
    Prompter &m_prompter;
    Clock &m_clock;
    QStringListModel m_userEntries;
    QStringListModel m_startupEntries;
    QStringListModel m_styleNames;
    bool m_lanPasswordIsDefault = false;
};

// The shortest and longest LAN password the window takes.
inline constexpr int kShortestLanPassword = 4;
inline constexpr int kLongestLanPassword = 64;

inline const QString kBlankUserMessage
    = QStringLiteral("User Name Cannot be Blank. Please Enter a User Name or Device Name.");
