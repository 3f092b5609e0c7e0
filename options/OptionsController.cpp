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
#include "styles/Styles.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <vector>

namespace {

const QString kEntrySeparator = QStringLiteral(" - ");

QString flagText(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

QString toField(int i)
{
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

void OptionsController::FormShow()
{
    FillUserLists();
    fields.Edit1 = m_state.sendFilePath;
    fields.Edit2 = m_state.soundFilePath;
    Q_EMIT tabRequested(GeneralTab);
    CMBCOLORChange(m_state.fontColor);
    // Showing the permission is not choosing it: the setting stays as it is.
    fields.RDUSER2 = m_state.bypassBlockList;

    Table &options = m_tables.Options;
    if (options.recordCount() > 0) {
        options.first();
        fields.Edit5 = options.text(QStringLiteral("FromEMail"));
        for (int i = 0; i < int(fields.ToEMail.size()); ++i)
            fields.ToEMail[i] = options.text(toField(i));
    }
    // The automatic To fill and the GMail count act at once and may have been
    // changed for this run without a Save: the boxes show what is in force,
    // and showing them changes nothing.
    fields.CHKTOEMAIL = m_state.useDefaultRecipients;
    fields.SpinBox1 = m_state.gmailReadCount;
    fields.LanPassword.clear();
    m_lanPasswordIsDefault = m_shell.lanPasswordIsDefault();
    Q_EMIT styleRequested(Styles::isValid(m_state.styleIndex) ? m_state.styleIndex : -1);

    if (m_state.firstRun) {
        Q_EMIT tabRequested(UsersTab);
        AddBtnClick();
    }
}

void OptionsController::FillUserLists()
{
    QStringList users;
    QStringList startup;
    Table &table = m_tables.Users;
    for (table.first(); !table.eof(); table.next()) {
        const QString name = table.text(QStringLiteral("UserName"));
        const QString flag = flagText(table.field(QStringLiteral("UserActive")).toBool());
        users << name + kEntrySeparator + flag + kEntrySeparator + QString::number(table.id());
        startup << name + kEntrySeparator + flag + kEntrySeparator
                + table.text(QStringLiteral("DateCreated"));
    }
    m_userEntries.setStringList(users);
    m_startupEntries.setStringList(startup);

    fields.Edit1 = m_state.sendFilePath;
    fields.Edit4 = m_state.remoteUser;
    fields.Edit6 = m_state.localUser;
    fields.Edit2 = m_state.soundFilePath;
    fields.CMBFONT = m_state.fontName;
    fields.CMBSIZE = QString::number(m_state.fontSize);
    fields.CMBCOLOR = m_state.fontColor;
    fields.CHKBOLD = m_state.fontBold;
    fields.CHKITALIC = m_state.fontItalic;
}

void OptionsController::SaveBtnClick(Tab activeTab, int selectedStyle)
{
    switch (activeTab) {
    case StylesTab:
        if (Styles::isValid(selectedStyle))
            m_state.styleIndex = selectedStyle;
        SaveOptionsRow();
        return;
    case UsersTab:
        if (ValidateUser())
            SaveUser();
        return;
    case GeneralTab:
    case EMailTab:
        break;
    }

    // Nothing is taken from a tab that holds something the program cannot use.
    if (!validateGeneral())
        return;
    // A blank folder would name the root of the file system; it stands for
    // the program's own "Files" folder.
    if (fields.Edit1.trimmed().isEmpty()) {
        m_state.sendFilePath = m_state.filesPath;
    } else {
        if (!fields.Edit1.endsWith(m_state.pathDelimiter))
            fields.Edit1 += m_state.pathDelimiter;
        m_state.sendFilePath = fields.Edit1;
    }
    // Kept trimmed: a path with trailing blanks names no file here.
    const QString sound = fields.Edit2.trimmed();
    m_state.soundFilePath = !sound.isEmpty() && QFileInfo(sound).isFile() ? sound : m_state.rootPath;
    m_state.fontName = fields.CMBFONT;
    m_state.fontSize = fields.CMBSIZE.trimmed().toInt();
    m_state.fontColor = fields.CMBCOLOR;
    m_state.fontBold = fields.CHKBOLD;
    m_state.fontItalic = fields.CHKITALIC;
    m_state.localUser = fields.Edit6;
    m_state.remoteUser = fields.Edit4;
    SaveOptionsRow();
    if (!fields.LanPassword.isEmpty()) {
        // Stored, then the running program is told; the box never shows it again.
        const QString password = fields.LanPassword;
        fields.LanPassword.clear();
        m_shell.storeLanPassword(password);
        m_lanPasswordIsDefault = m_shell.lanPasswordIsDefault();
    }
}

bool OptionsController::refuse(const QString &message, const QString &control)
{
    m_prompter.notify(message);
    Q_EMIT focusRequested(control);
    return false;
}

bool OptionsController::validateGeneral()
{
    const QString folder = fields.Edit1.trimmed();
    if (!folder.isEmpty() && !QFileInfo(fields.Edit1).isDir())
        return refuse(
            QStringLiteral("The folder \"%1\" does not exist. Received files need an existing folder: "
                           "choose one (double-click the box), or leave the box empty for the "
                           "program's \"Files\" folder.")
                .arg(fields.Edit1),
            QStringLiteral("Edit1"));
    bool isNumber = false;
    const int size = fields.CMBSIZE.trimmed().toInt(&isNumber);
    if (!isNumber || size < kSmallestFontSize || size > kLargestFontSize)
        return refuse(QStringLiteral("The font size must be a whole number from %1 to %2.")
                          .arg(kSmallestFontSize)
                          .arg(kLargestFontSize),
            QStringLiteral("CMBSIZE"));
    struct Limited
    {
        const QString &text;
        const char *field;
        const char *what;
        const char *control;
    };
    const TableLayout &layout = m_tables.Options.layout();
    std::vector<Limited> limited { { fields.CMBFONT, "Font", "font name", "CMBFONT" },
        { fields.Edit4, "StrRemoteUser", "start-up remote user", "Edit4" },
        { fields.Edit6, "LocalUser", "local user name", "Edit6" },
        { fields.Edit5, "FromEMail", "From address", "Edit5" } };
    static const char *const toEdits[]
        = { "Edit7", "Edit16", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit15" };
    for (int i = 0; i < int(fields.ToEMail.size()); ++i)
        limited.push_back({ fields.ToEMail[i], "ToEMail1", "To address", toEdits[i] });
    for (const Limited &l : limited) {
        const int most = layout.textSize(QString::fromLatin1(l.field));
        if (l.text.size() > most)
            return refuse(QStringLiteral("The %1 can be at most %2 characters long; this one has %3.")
                              .arg(QString::fromLatin1(l.what))
                              .arg(most)
                              .arg(l.text.size()),
                QString::fromLatin1(l.control));
    }
    const qsizetype password = fields.LanPassword.size();
    if (password > 0 && (password < kShortestLanPassword || password > kLongestLanPassword))
        return refuse(QStringLiteral("The LAN password must have %1 to %2 characters.")
                          .arg(kShortestLanPassword)
                          .arg(kLongestLanPassword),
            QStringLiteral("EditLanPassword"));
    return true;
}

void OptionsController::SaveOptionsRow()
{
    Table &row = m_tables.Options;
    if (row.recordCount() > 0) {
        row.first();
        row.edit();
    } else {
        row.append();
    }
    row.setField(QStringLiteral("LocalUser"), m_state.localUser);
    row.setField(QStringLiteral("StrRemoteUser"), m_state.remoteUser);
    row.setField(QStringLiteral("StyleIndx"), m_state.styleIndex);
    row.setField(QStringLiteral("SaveFileFldr"), m_state.sendFilePath);
    row.setField(QStringLiteral("SavAudioFile"), m_state.soundFilePath);
    row.setField(QStringLiteral("Font"), m_state.fontName);
    row.setField(QStringLiteral("FontSize"), m_state.fontSize);
    row.setField(QStringLiteral("FontBold"), m_state.fontBold);
    row.setField(QStringLiteral("FontItalic"), m_state.fontItalic);
    // Stored as the signed 32-bit number, the form the loader reads back.
    row.setField(QStringLiteral("FontColor"), qint64(qint32(m_state.fontColor)));
    row.setField(QStringLiteral("LastUpdated"), dateTimeText(m_clock.now()));
    row.setField(QStringLiteral("ByPassList"), m_state.bypassBlockList);
    row.setField(QStringLiteral("FromEMail"), fields.Edit5);
    for (int i = 0; i < int(fields.ToEMail.size()); ++i)
        row.setField(toField(i), fields.ToEMail[i]);
    row.setField(QStringLiteral("UseEMail"), fields.CHKTOEMAIL);
    row.setField(QStringLiteral("NumGMailRead"), fields.SpinBox1);
    row.post();

    m_shell.applyMessageFont();
    m_shell.SetGridColor();
}

bool OptionsController::ValidateUser()
{
    if (fields.Edit3.trimmed().isEmpty())
        return refuse(kBlankUserMessage, QStringLiteral("Edit3"));
    const int most = m_tables.Users.layout().textSize(QStringLiteral("UserName"));
    if (fields.Edit3.size() > most)
        return refuse(QStringLiteral("The user name can be at most %1 characters long; this one has %2.")
                          .arg(most)
                          .arg(fields.Edit3.size()),
            QStringLiteral("Edit3"));
    return true;
}

bool OptionsController::SaveUser()
{
    Table &users = m_tables.Users;
    users.setIndexField(QStringLiteral("UserName"));
    // The name as typed, letter case and blanks included: "bob" is not "Bob".
    const bool added = !users.locate(QStringLiteral("UserName"), fields.Edit3);
    if (added)
        users.append();
    else
        users.edit();
    users.setField(QStringLiteral("UserName"), fields.Edit3);
    users.setField(QStringLiteral("UserActive"), fields.CHKUSER);
    users.setField(QStringLiteral("DateCreated"), dateTimeText(m_clock.now()));
    users.post();
    FillUserLists();
    return added;
}

void OptionsController::AddBtnClick()
{
    fields.CHKUSER = false;
    Q_EMIT focusRequested(QStringLiteral("Edit3"));
}

bool OptionsController::entryId(int row, qint64 &id) const
{
    const QStringList entries = m_userEntries.stringList();
    if (row < 0 || row >= entries.size())
        return false;
    const std::optional<qint64> found = entryRowId(entries[row]);
    if (found)
        id = *found;
    return found.has_value();
}

void OptionsController::DeleteUser(int row)
{
    const QStringList entries = m_userEntries.stringList();
    if (row < 0 || row >= entries.size())
        return;
    if (!m_prompter.askYesNo(
            QStringLiteral("Do You Want to Delete - ") + entries[row] + QStringLiteral(" ?")))
        return;
    qint64 id = 0;
    if (!entryId(row, id) || !m_tables.Users.locateId(id))
        return;
    m_tables.Users.deleteCurrent();
    FillUserLists();
}

void OptionsController::ListBox2Click(int row)
{
    qint64 id = 0;
    if (!entryId(row, id) || !m_tables.Users.locateId(id))
        return;
    fields.Edit3 = m_tables.Users.text(QStringLiteral("UserName"));
    fields.CHKUSER = m_tables.Users.field(QStringLiteral("UserActive")).toBool();
}

void OptionsController::ListBox3Click(int row)
{
    const QStringList entries = m_startupEntries.stringList();
    if (row < 0 || row >= entries.size())
        return;
    const int at = entries[row].indexOf(kEntrySeparator);
    if (at >= 0)
        fields.Edit4 = entries[row].left(at);
}

void OptionsController::ListBox5Click(const QString &entry)
{
    fields.Edit3 = userFromProfileText(entry);
}

void OptionsController::ListBox1Click(int index, bool stylesTabActive)
{
    if (!stylesTabActive || !Styles::isValid(index))
        return;
    // A preview: the stored index changes only on Save.
    m_shell.SetStyle(index);
}

void OptionsController::Edit1DblClick()
{
    QString folder
        = m_prompter.chooseFolder(QStringLiteral("Save Received Files in Folder"), m_state.sendFilePath);
    if (folder.isEmpty())
        return;
    folder = QDir::toNativeSeparators(folder);
    // Shown without its last delimiter; Save puts it back.
    if (folder.size() > 1 && folder.endsWith(m_state.pathDelimiter))
        folder.chop(m_state.pathDelimiter.size());
    fields.Edit1 = folder;
}

void OptionsController::Edit2DblClick()
{
    const QStringList chosen = m_prompter.openFiles(QStringLiteral("Use This Audio File to Notify"),
        QStringLiteral("Audio Files (*.wav *.mp3 *.mp4 *.wma)"), false);
    if (!chosen.isEmpty())
        fields.Edit2 = QDir::toNativeSeparators(chosen.first());
}

void OptionsController::HelpBtnClick()
{
    m_state.helpOpenedFromOptions = true;
    m_shell.showHelp();
}

void OptionsController::GetUsersClick()
{
    m_shell.FindList();
}

void OptionsController::CMBCOLORClick()
{
    if (const std::optional<quint32> chosen
        = m_prompter.chooseColor(QStringLiteral("Font Color"), m_state.fontColor))
        CMBCOLORChange(*chosen);
}

void OptionsController::CMBCOLORChange(quint32 color)
{
    fields.CMBCOLOR = color;
    m_state.fontColor = color;
    m_shell.applyMessageColor();
}

void OptionsController::RDUSER1Click()
{
    fields.RDUSER2 = false;
    m_state.bypassBlockList = false;
}

void OptionsController::RDUSER2Click()
{
    fields.RDUSER2 = true;
    m_state.bypassBlockList = true;
}

void OptionsController::CHKTOEMAILChange(bool checked)
{
    fields.CHKTOEMAIL = checked;
    m_state.useDefaultRecipients = checked;
}

void OptionsController::SpinBox1Change(double value)
{
    fields.SpinBox1 = int(std::lround(value));
    m_state.gmailReadCount = fields.SpinBox1;
}
