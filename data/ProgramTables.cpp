/*
 * Opens the program folder's tables under the root path and turns the options table's first row
 * into AppState fields. Each open step goes through openOrCreate() and then sets the table's index
 * field. The mail-account table gets its new-row values from an onNewRecord hook, set once in the
 * constructor. storedReceivedFolder() reads the settings on its own Table instance and leaves the
 * program's tables untouched.
 */
#include "data/ProgramTables.h"

#include "common/Errors.h"
#include "data/AppState.h"
#include "data/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

ProgramTables::ProgramTables()
    : users(Layouts::users())
    , options(Layouts::options())
    , favorites(Layouts::favorites())
    , history(Layouts::history())
    , cloudLog(Layouts::cloudLog())
    , mailAccounts(Layouts::mailAccounts())
    , addresses(Layouts::addresses())
{
    // The hook runs inside Table::append() after the table has entered insert mode, so its
    // setField() calls are accepted.
    mailAccounts.onNewRecord = initMailAccountRow;
}

bool ProgramTables::openOrCreate(Table &table, const AppState &state)
{
    // An existing file that is not a valid table makes open() throw, and nothing is created in its
    // place.
    const QString path = state.rootPath + state.pathDelimiter + table.layout().fileName;
    const bool existed = QFileInfo::exists(path);
    if (existed)
        table.open(path);
    else
        table.createEmpty(path);
    return existed;
}

void ProgramTables::openUsersTable(AppState &state)
{
    const bool existed = openOrCreate(users, state);
    users.setIndexField(QStringLiteral("UserName"));
    // A new file and an existing empty one both count as a first run; otherwise the cursor goes to
    // the first user in name order.
    if (!existed || users.isEmpty())
        state.firstRun = true;
    else
        users.first();
}

LoadedOptions ProgramTables::loadOptions(AppState &state)
{
    openOrCreate(options, state);
    options.setIndexField(QStringLiteral("LocalUser"));
    // The cursor rests on the settings row too, for those who read it there.
    options.first();
    const QList<TableRow> rows = options.rows();
    // Only the first row in LocalUser order is read; an empty table returns LoadedOptions with
    // hadRow false and leaves AppState as it was.
    return rows.isEmpty() ? LoadedOptions {} : loadSettingsRow(rows.first(), state);
}

bool ProgramTables::openFavoritesTable(const AppState &state)
{
    openOrCreate(favorites, state);
    favorites.setIndexField(QStringLiteral("ID"));
    return !favorites.isEmpty();
}

void ProgramTables::openHistoryTable(const AppState &state)
{
    openOrCreate(history, state);
    history.setIndexField(QStringLiteral("ID"));
}

void ProgramTables::openCloudLogTable(const AppState &state)
{
    openOrCreate(cloudLog, state);
    cloudLog.setIndexField(QStringLiteral("ID"));
}

bool ProgramTables::openMailAccountsTable(const AppState &state)
{
    // An already open table is not reopened, so its cursor and loaded rows survive a second call.
    if (!mailAccounts.isOpen())
        openOrCreate(mailAccounts, state);
    mailAccounts.setIndexField(QStringLiteral("AccountName"));
    return !mailAccounts.isEmpty();
}

void ProgramTables::openAddressTable(const AppState &state)
{
    // A freshly created table keeps whatever index field it already had.
    if (openOrCreate(addresses, state))
        addresses.setIndexField(QStringLiteral("ID"));
}

void ProgramTables::closeAll()
{
    for (Table *t : { &users, &options, &favorites, &history, &cloudLog, &mailAccounts, &addresses })
        t->close();
}

namespace {

bool blank(const QVariant &v)
{
    // Whitespace alone counts as blank here, unlike the null test that take() uses.
    return v.toString().trimmed().isEmpty();
}

} // namespace

LoadedOptions loadSettingsRow(const TableRow &options, AppState &state)
{
    LoadedOptions out;
    out.hadRow = true;
    // An empty field among the numbers and switches keeps its default; the
    // Options window never writes one, but a damaged row should not zero them.
    auto take = [&](const char *name, auto apply) {
        const QVariant v = options.field(QString::fromLatin1(name));
        if (!v.isNull())
            apply(v);
    };
    state.localUser = options.text(QStringLiteral("LocalUser"));
    state.remoteUser = options.text(QStringLiteral("StrRemoteUser"));
    take("StyleIndx", [&](const QVariant &v) { state.styleIndex = v.toInt(); });
    state.sendFilePath = QDir::toNativeSeparators(
        receivedFolderFromSetting(options.text(QStringLiteral("SaveFileFldr")), state.rootPath));
    const QString sound = options.text(QStringLiteral("SavAudioFile"));
    // A blank sound setting keeps the start-up sound path and leaves soundFileExists false.
    if (!sound.trimmed().isEmpty()) {
        state.soundFilePath = sound;
        out.soundFileExists = QFileInfo(sound).isFile();
    }
    state.fontName = options.text(QStringLiteral("Font"));
    // A size out of range (stored by an older version) would make the message box unusable.
    take("FontSize", [&](const QVariant &v) {
        if (v.toInt() >= kSmallestFontSize && v.toInt() <= kLargestFontSize)
            state.fontSize = v.toInt();
    });
    take("FontBold", [&](const QVariant &v) { state.fontBold = v.toBool(); });
    take("FontItalic", [&](const QVariant &v) { state.fontItalic = v.toBool(); });
    // Only the low 32 bits are kept, so a stored -1 becomes 0xFFFFFFFF.
    take("FontColor", [&](const QVariant &v) { state.fontColor = quint32(v.toLongLong() & 0xFFFFFFFFLL); });
    take("ByPassList", [&](const QVariant &v) { state.bypassBlockList = v.toBool(); });
    take("UseEMail", [&](const QVariant &v) { state.useDefaultRecipients = v.toBool(); });
    const QVariant gmail = options.field(QStringLiteral("NumGMailRead"));
    if (!blank(gmail))
        state.gmailReadCount = gmail.toInt();
    // ToEMail1 to ToEMail10 are read as stored, blanks included; fillDefaultRecipients() is the
    // step that skips the blanks.
    if (state.useDefaultRecipients) {
        for (int i = 1; i <= 10; ++i)
            out.defaultRecipients << options.text(QStringLiteral("ToEMail%1").arg(i));
    }
    return out;
}

QString fillDefaultRecipients(const QString &toText, const QStringList &addresses)
{
    QString text = toText;
    // Replacement is tied to position 0, not to the first non-blank entry: with ["", "b@x"] and
    // the text "old", the result is "oldb@x;".
    for (int i = 0; i < addresses.size(); ++i) {
        if (addresses[i].trimmed().isEmpty())
            continue;
        // The first default replaces the box's text; the others are appended.
        if (i == 0)
            text = addresses[i] + QLatin1Char(';');
        else
            text += addresses[i] + QLatin1Char(';');
    }
    return text;
}

void initMailAccountRow(Table &accounts)
{
    accounts.setField(QStringLiteral("POPPort"), 110);
    accounts.setField(QStringLiteral("SMTPPort"), 25);
    accounts.setField(QStringLiteral("SMTPType"), QStringLiteral("Simple Login"));
}

QString storedReceivedFolder(const QString &programFolder)
{
    const QString path = programFolder + QStringLiteral("/") + Layouts::options().fileName;
    QString stored;
    if (QFileInfo::exists(path)) {
        // Read only: nothing is written, so a running program may hold the same file.
        try {
            // This is a separate Table instance on its own connection, closed before returning;
            // only the first row's SaveFileFldr is taken.
            Table options(Layouts::options());
            options.open(path);
            if (const QList<TableRow> rows = options.rows(); !rows.isEmpty())
                stored = rows.first().text(QStringLiteral("SaveFileFldr"));
            options.close();
        } catch (const TovalenError &) {
            // An unreadable settings table gives the default, as the program does with no row.
        }
    }
    // An empty stored value, whether from a missing file, an empty table or a read error, gives
    // the default folder.
    return receivedFolderFromSetting(stored, programFolder);
}
