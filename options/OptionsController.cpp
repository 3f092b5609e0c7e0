/*
 * Holds the Options window's editable values in fields and moves them between the running state,
 * the options and users tables, and the shell. reload() fills fields from state and from the first
 * options row, and signals which tab and style to show. save() then acts on the tab that was
 * active. The Styles tab stores the style index, the Users tab adds or updates one user, and the
 * other tabs validate and copy the general settings back before writing the options row. Font
 * colour, the block-list bypass, default recipients and the GMail read count take effect in state
 * at once, without Save. A validation failure notifies the user, asks for focus on the offending
 * control and stops the save.
 */
#include "options/OptionsController.h"

#include "common/Clock.h"
#include "common/DateTimeText.h"
#include "common/Errors.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "common/TextUtil.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "options/LoginStart.h"
#include "styles/Styles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <vector>

namespace {

// Joins the parts of each user-list entry; chooseStartupUser cuts the name at its first
// occurrence.
const QString kEntrySeparator = QStringLiteral(" - ");

QString flagText(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

QString toField(int i)
{
    // Fields are numbered from 1: index 0 gives ToEMail1.
    return QStringLiteral("ToEMail%1").arg(i + 1);
}

} // namespace

OptionsController::OptionsController(
    AppState &state, ProgramTables &tables, Shell &shell, Prompter &prompter, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_tables(tables)
    , m_shell(shell)
    , m_prompter(prompter)
    , m_clock(clock)
{
    m_styleNames.setStringList(Styles::names());
}

void OptionsController::reload()
{
    fillUserLists();
    fields.receivedFilesFolder = m_state.sendFilePath;
    fields.notificationSound = m_state.soundFilePath;
    Q_EMIT tabRequested(GeneralTab);
    // setFontColor also writes the colour back to state and applies it, so the stored colour is
    // applied again.
    setFontColor(m_state.fontColor);
    // Showing the permission is not choosing it: the setting stays as it is.
    fields.bypassBlockList = m_state.bypassBlockList;

    // Without an options row, the From and To boxes keep whatever they held.
    if (const QList<TableRow> rows = m_tables.options.rows(); !rows.isEmpty()) {
        fields.fromAddress = rows.first().text(QStringLiteral("FromEMail"));
        for (int i = 0; i < int(fields.defaultRecipients.size()); ++i)
            fields.defaultRecipients[i] = rows.first().text(toField(i));
    }
    // The automatic To fill and the GMail count act at once and may have been
    // changed for this run without a Save: the boxes show what is in force,
    // and showing them changes nothing.
    fields.useDefaultRecipients = m_state.useDefaultRecipients;
    fields.gmailReadCount = m_state.gmailReadCount;
    fields.lanPassword.clear();
    m_lanPasswordIsDefault = m_shell.lanPasswordIsDefault();
    // -1 is sent in place of a stored index that is not a valid style.
    Q_EMIT styleRequested(Styles::isValid(m_state.styleIndex) ? m_state.styleIndex : -1);

    // On a first run the window switches to the Users tab and readies a new user after the General
    // tab was requested.
    if (m_state.firstRun) {
        Q_EMIT tabRequested(UsersTab);
        beginNewUser();
    }
}

void OptionsController::fillUserLists()
{
    QStringList users;
    QStringList startup;
    for (const TableRow &row : m_tables.users.rows()) {
        const QString name = row.text(QStringLiteral("UserName"));
        // UserActive is shown as True or False.
        const QString flag = flagText(row.field(QStringLiteral("UserActive")).toBool());
        // The user list ends in the row id, which entryId reads back to find the row; the start-up
        // list ends in the creation date instead.
        users << name + kEntrySeparator + flag + kEntrySeparator + QString::number(row.id());
        startup << name + kEntrySeparator + flag + kEntrySeparator + row.text(QStringLiteral("DateCreated"));
    }
    m_userEntries.setStringList(users);
    m_startupEntries.setStringList(startup);

    // These are refilled from state here as well, so each user save also puts the state's values
    // back into the General boxes.
    fields.receivedFilesFolder = m_state.sendFilePath;
    fields.remoteUser = m_state.remoteUser;
    fields.localUser = m_state.localUser;
    fields.notificationSound = m_state.soundFilePath;
    fields.fontName = m_state.fontName;
    fields.fontSize = QString::number(m_state.fontSize);
    fields.fontColor = m_state.fontColor;
    fields.bold = m_state.fontBold;
    fields.italic = m_state.fontItalic;
}

void OptionsController::save(Tab activeTab, int selectedStyle)
{
    // Styles and Users save only their own tab; the other three fall through to the general save.
    switch (activeTab) {
    case StylesTab:
        // An invalid selection keeps the stored index, but the settings row is still written.
        if (Styles::isValid(selectedStyle))
            m_state.styleIndex = selectedStyle;
        saveSettingsRow();
        return;
    case UsersTab:
        if (validateUser())
            saveUser();
        return;
    case GeneralTab:
    case EMailTab:
    case ComputersTab:
        break;
    }

    // Nothing is taken from a tab that holds something the program cannot use.
    if (!validateGeneral())
        return;
    // A blank folder would name the root of the file system; it stands for
    // the default received-files folder.
    if (fields.receivedFilesFolder.trimmed().isEmpty()) {
        m_state.sendFilePath = m_state.filesPath;
    } else {
        // E.g. with delimiter "/", /home/a/Files is stored as /home/a/Files/.
        if (!fields.receivedFilesFolder.endsWith(m_state.pathDelimiter))
            fields.receivedFilesFolder += m_state.pathDelimiter;
        m_state.sendFilePath = fields.receivedFilesFolder;
    }
    // Kept trimmed: a path with trailing blanks names no file here.
    const QString sound = fields.notificationSound.trimmed();
    // A sound path that names no existing file falls back to rootPath.
    m_state.soundFilePath = !sound.isEmpty() && QFileInfo(sound).isFile() ? sound : m_state.rootPath;
    m_state.fontName = fields.fontName;
    // Validated just before, so toInt gives the checked number here.
    m_state.fontSize = fields.fontSize.trimmed().toInt();
    m_state.fontColor = fields.fontColor;
    m_state.fontBold = fields.bold;
    m_state.fontItalic = fields.italic;
    m_state.localUser = fields.localUser;
    m_state.remoteUser = fields.remoteUser;
    saveSettingsRow();
    // An empty box means "keep the current password".
    if (!fields.lanPassword.isEmpty()) {
        // Stored, then the running program is told; the box never shows it again.
        const QString password = fields.lanPassword;
        fields.lanPassword.clear();
        m_shell.storeLanPassword(password);
        // Asked again after storing, since the new password may or may not be the default.
        m_lanPasswordIsDefault = m_shell.lanPasswordIsDefault();
    }
}

bool OptionsController::refuse(const QString &message, const QString &control)
{
    // Always returns false, so the validators can return its result directly.
    m_prompter.notify(message);
    Q_EMIT focusRequested(control);
    return false;
}

bool OptionsController::validateGeneral()
{
    const QString folder = fields.receivedFilesFolder.trimmed();
    // Emptiness is judged on the trimmed text, but existence on the text as typed, blanks
    // included.
    if (!folder.isEmpty() && !QFileInfo(fields.receivedFilesFolder).isDir())
        return refuse(
            QStringLiteral("The folder \"%1\" does not exist. Received files need an existing folder: "
                           "choose one (double-click the box), or leave the box empty for the "
                           "default folder, %2.")
                .arg(fields.receivedFilesFolder, QDir::toNativeSeparators(m_state.filesPath)),
            QStringLiteral("receivedFilesEdit"));
    bool isNumber = false;
    const int size = fields.fontSize.trimmed().toInt(&isNumber);
    // toInt fails on text such as "12pt", and the range check then refuses any size outside the
    // two limits.
    if (!isNumber || size < kSmallestFontSize || size > kLargestFontSize)
        return refuse(QStringLiteral("The font size must be a whole number from %1 to %2.")
                          .arg(kSmallestFontSize)
                          .arg(kLargestFontSize),
            QStringLiteral("fontSizeCombo"));
    struct Limited
    {
        // References into fields, valid only while this function runs.
        const QString &text;
        const char *field;
        const char *what;
        const char *control;
    };
    const TableLayout &layout = m_tables.options.layout();
    std::vector<Limited> limited { { fields.fontName, "Font", "font name", "fontCombo" },
        { fields.remoteUser, "StrRemoteUser", "start-up remote user", "remoteUserEdit" },
        { fields.localUser, "LocalUser", "local user name", "localUserEdit" },
        { fields.fromAddress, "FromEMail", "From address", "fromEdit" } };
    static const char *const recipientEdits[]
        = { "recipientEdit1", "recipientEdit2", "recipientEdit3", "recipientEdit4", "recipientEdit5",
              "recipientEdit6", "recipientEdit7", "recipientEdit8", "recipientEdit9", "recipientEdit10" };
    for (int i = 0; i < int(fields.defaultRecipients.size()); ++i)
        limited.push_back({ fields.defaultRecipients[i], "ToEMail1", "To address", recipientEdits[i] });
    for (const Limited &l : limited) {
        // textSize gives the column's limit; e.g. a 30-character column refuses a 31-character
        // name with "at most 30 characters long; this one has 31".
        const int most = layout.textSize(QString::fromLatin1(l.field));
        if (l.text.size() > most)
            return refuse(QStringLiteral("The %1 can be at most %2 characters long; this one has %3.")
                              .arg(QString::fromLatin1(l.what))
                              .arg(most)
                              .arg(l.text.size()),
                QString::fromLatin1(l.control));
    }
    const qsizetype password = fields.lanPassword.size();
    // An empty password passes, since it means no change.
    if (password > 0 && (password < kShortestLanPassword || password > kLongestLanPassword))
        return refuse(QStringLiteral("The LAN password must have %1 to %2 characters.")
                          .arg(kShortestLanPassword)
                          .arg(kLongestLanPassword),
            QStringLiteral("lanPasswordEdit"));
    return true;
}

void OptionsController::saveSettingsRow()
{
    Table &row = m_tables.options;
    // Only the first row is used: it is edited, or a row is appended when the table is empty.
    if (row.recordCount() > 0) {
        row.first();
        row.edit();
    } else {
        row.append();
    }
    row.setField(QStringLiteral("LocalUser"), m_state.localUser);
    row.setField(QStringLiteral("StrRemoteUser"), m_state.remoteUser);
    row.setField(QStringLiteral("StyleIndx"), m_state.styleIndex);
    // The default is stored blank, so that it follows the desktop's download folder; only a chosen folder
    // is written out.
    row.setField(QStringLiteral("SaveFileFldr"),
        m_state.sendFilePath == m_state.filesPath ? QString() : m_state.sendFilePath);
    row.setField(QStringLiteral("SavAudioFile"), m_state.soundFilePath);
    row.setField(QStringLiteral("Font"), m_state.fontName);
    row.setField(QStringLiteral("FontSize"), m_state.fontSize);
    row.setField(QStringLiteral("FontBold"), m_state.fontBold);
    row.setField(QStringLiteral("FontItalic"), m_state.fontItalic);
    // Stored as the signed 32-bit number, the form the loader reads back.
    row.setField(QStringLiteral("FontColor"), qint64(qint32(m_state.fontColor)));
    row.setField(QStringLiteral("LastUpdated"), dateTimeText(m_clock.now()));
    row.setField(QStringLiteral("ByPassList"), m_state.bypassBlockList);
    // From and To are taken from fields, not state, so the E-Mail boxes are stored as they stand.
    row.setField(QStringLiteral("FromEMail"), fields.fromAddress);
    for (int i = 0; i < int(fields.defaultRecipients.size()); ++i)
        row.setField(toField(i), fields.defaultRecipients[i]);
    row.setField(QStringLiteral("UseEMail"), fields.useDefaultRecipients);
    row.setField(QStringLiteral("NumGMailRead"), fields.gmailReadCount);
    row.post();

    // The shell re-applies the message font and grid colour after each settings write.
    m_shell.applyMessageFont();
    m_shell.applyGridColor();
}

bool OptionsController::validateUser()
{
    if (fields.userName.trimmed().isEmpty())
        return refuse(kBlankUserMessage, QStringLiteral("userNameEdit"));
    const int most = m_tables.users.layout().textSize(QStringLiteral("UserName"));
    if (fields.userName.size() > most)
        return refuse(QStringLiteral("The user name can be at most %1 characters long; this one has %2.")
                          .arg(most)
                          .arg(fields.userName.size()),
            QStringLiteral("userNameEdit"));
    return true;
}

bool OptionsController::saveUser()
{
    Table &users = m_tables.users;
    users.setIndexField(QStringLiteral("UserName"));
    // The name as typed, letter case and blanks included: "bob" is not "Bob".
    const bool added = !users.locate(QStringLiteral("UserName"), fields.userName);
    // A name not found adds a new row; a found one is edited in place.
    if (added)
        users.append();
    else
        users.edit();
    users.setField(QStringLiteral("UserName"), fields.userName);
    users.setField(QStringLiteral("UserActive"), fields.userBlocked);
    // DateCreated is rewritten on every save, for an existing user too.
    users.setField(QStringLiteral("DateCreated"), dateTimeText(m_clock.now()));
    users.post();
    // Refreshed so the new or changed entry shows in both lists.
    fillUserLists();
    return added;
}

void OptionsController::beginNewUser()
{
    fields.userBlocked = false;
    Q_EMIT focusRequested(QStringLiteral("userNameEdit"));
}

bool OptionsController::entryId(int row, qint64 &id) const
{
    // The row id is read from the entry's text, so row must index the current list.
    const QStringList entries = m_userEntries.stringList();
    if (row < 0 || row >= entries.size())
        return false;
    const std::optional<qint64> found = entryRowId(entries[row]);
    if (found)
        id = *found;
    return found.has_value();
}

void OptionsController::deleteUser(int row)
{
    const QStringList entries = m_userEntries.stringList();
    if (row < 0 || row >= entries.size())
        return;
    // The question shows the whole entry, name, flag and id included.
    if (!m_prompter.askYesNo(
            QStringLiteral("Do You Want to Delete - ") + entries[row] + QStringLiteral(" ?")))
        return;
    qint64 id = 0;
    // The row is found again by its id; an entry whose id cannot be read, or whose row is gone,
    // deletes nothing.
    if (!entryId(row, id) || !m_tables.users.locateId(id))
        return;
    m_tables.users.deleteCurrent();
    fillUserLists();
}

void OptionsController::loadUser(int row)
{
    qint64 id = 0;
    if (!entryId(row, id) || !m_tables.users.locateId(id))
        return;
    fields.userName = m_tables.users.text(QStringLiteral("UserName"));
    fields.userBlocked = m_tables.users.field(QStringLiteral("UserActive")).toBool();
}

void OptionsController::chooseStartupUser(int row)
{
    const QStringList entries = m_startupEntries.stringList();
    if (row < 0 || row >= entries.size())
        return;
    // The name is the text before the first separator: "bob - True - ..." gives "bob"; an entry
    // without a separator leaves the remote user as it was.
    const int at = entries[row].indexOf(kEntrySeparator);
    if (at >= 0)
        fields.remoteUser = entries[row].left(at);
}

void OptionsController::choosePeer(const QString &entry)
{
    fields.userName = userFromProfileText(entry);
}

void OptionsController::previewStyle(int index, bool stylesTabActive)
{
    // Previews only while the Styles tab is active and the index names a style.
    if (!stylesTabActive || !Styles::isValid(index))
        return;
    // A preview: the stored index changes only on Save.
    m_shell.applyStyle(index);
}

void OptionsController::chooseReceivedFilesFolder()
{
    QString folder
        = m_prompter.chooseFolder(QStringLiteral("Save Received Files in Folder"), m_state.sendFilePath);
    // An empty answer means the choice was cancelled.
    if (folder.isEmpty())
        return;
    folder = QDir::toNativeSeparators(folder);
    // Shown without its last delimiter; Save puts it back.
    if (folder.size() > 1 && folder.endsWith(m_state.pathDelimiter))
        folder.chop(m_state.pathDelimiter.size());
    fields.receivedFilesFolder = folder;
}

void OptionsController::chooseNotificationSound()
{
    const QStringList chosen = m_prompter.openFiles(QStringLiteral("Use This Audio File to Notify"),
        QStringLiteral("Audio Files (*.wav *.mp3 *.mp4 *.wma)"), false);
    // Only the first chosen file is used.
    if (!chosen.isEmpty())
        fields.notificationSound = QDir::toNativeSeparators(chosen.first());
}

void OptionsController::showHelp()
{
    m_shell.showOptionsHelp();
}

void OptionsController::fillPeerList()
{
    m_shell.fillPeerList();
}

void OptionsController::chooseFontColor()
{
    if (const std::optional<quint32> chosen
        = m_prompter.chooseColor(QStringLiteral("Font Color"), m_state.fontColor))
        setFontColor(*chosen);
}

void OptionsController::setFontColor(quint32 color)
{
    // Takes effect at once in state and on screen; Save only stores it.
    fields.fontColor = color;
    m_state.fontColor = color;
    m_shell.applyMessageColor();
}

void OptionsController::receiveFromListedUsers()
{
    // Takes effect in state at once; it is stored with the next settings write.
    fields.bypassBlockList = false;
    m_state.bypassBlockList = false;
}

void OptionsController::receiveFromAllUsers()
{
    fields.bypassBlockList = true;
    m_state.bypassBlockList = true;
}

void OptionsController::setUseDefaultRecipients(bool checked)
{
    fields.useDefaultRecipients = checked;
    m_state.useDefaultRecipients = checked;
}

void OptionsController::setGmailReadCount(double value)
{
    // lround rounds halves away from zero: 2.5 gives 3.
    fields.gmailReadCount = int(std::lround(value));
    m_state.gmailReadCount = fields.gmailReadCount;
}

void OptionsController::setStartAtLogin(bool on)
{
    // The running program's own path: a copy started from the build folder or an unpacked archive starts
    // from there at login too.
    const Status done = on ? LoginStart::turnOn(QCoreApplication::applicationFilePath(), m_state.rootPath)
                           : LoginStart::turnOff();
    // A failure is thrown as FileError for the caller to report.
    if (!done)
        throw FileError(done.error());
}

bool OptionsController::startsAtLogin() const
{
    // The file is checked on each call, so an entry removed outside the program shows as off.
    return LoginStart::isOn();
}
