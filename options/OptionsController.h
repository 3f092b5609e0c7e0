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
    QString Edit1; // folder for received files
    QString Edit2; // notification sound
    QString CMBFONT;
    QString CMBSIZE;
    bool CHKBOLD = false;
    bool CHKITALIC = false;
    quint32 CMBCOLOR = 0xFF00FFFF;
    QString Edit4; // start-up remote user
    QString Edit6; // local user
    QString LanPassword; // a new LAN password; empty keeps the one in use
    bool RDUSER2 = false; // "Allow All Users"; RDUSER1 otherwise
    // "Users"
    QString Edit3;
    bool CHKUSER = false;
    // "EMail"
    QString Edit5;
    std::array<QString, 10> ToEMail; // ToEMail1..10: Edit7, Edit16, Edit8, Edit9 ... Edit14, Edit15
    bool CHKTOEMAIL = false;
    int SpinBox1 = 10;
};

// The Options window's logic: the settings in memory, the settings row and
// the known users.
class OptionsController : public QObject
{
    Q_OBJECT
public:
    enum Tab { GeneralTab, UsersTab, StylesTab, EMailTab };

    OptionsController(AppState &state, ProgramTables &tables, Shell &shell, Prompter &prompter, Clock &clock,
        QObject *parent = nullptr);

    OptionsFields fields;

    QStringListModel *userEntries() { return &m_userEntries; } // ListBox2
    QStringListModel *startupEntries() { return &m_startupEntries; } // ListBox3
    QStringListModel *styleNames() { return &m_styleNames; } // ListBox1

    // Each showing reloads the fields and picks the tab to open on.
    void FormShow();
    void FillUserLists();
    // Save on the given tab; selectedStyle is the style list's selection, -1 for none.
    void SaveBtnClick(Tab activeTab, int selectedStyle);
    void SaveOptionsRow();
    bool ValidateUser();
    // True when a row was added rather than changed.
    bool SaveUser();
    void AddBtnClick();
    void DeleteUser(int row);
    void ListBox2Click(int row);
    void ListBox3Click(int row);
    void ListBox5Click(const QString &entry);
    void ListBox1Click(int index, bool stylesTabActive);
    void Edit1DblClick();
    void Edit2DblClick();
    void HelpBtnClick();
    void GetUsersClick();
    // The colour dialog for the message box's text.
    void CMBCOLORClick();
    // The LAN password in use is the program's default: any copy can connect.
    bool lanPasswordIsDefault() const { return m_lanPasswordIsDefault; }

    // Acting on the settings at once.
    void CMBCOLORChange(quint32 color);
    void RDUSER1Click();
    void RDUSER2Click();
    void CHKTOEMAILChange(bool checked);
    void SpinBox1Change(double value);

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
