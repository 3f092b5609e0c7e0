#include "data/ProgramTables.h"

#include "data/AppState.h"

#include <QFileInfo>

ProgramTables::ProgramTables()
    : Users(Layouts::ConfigUsers())
    , Options(Layouts::Options())
    , Favorites(Layouts::Favorites())
    , History(Layouts::History())
    , CloudLog(Layouts::DrvAudt())
    , MailAccounts(Layouts::EMailCfg())
    , Addresses(Layouts::EMailAddr())
{
    MailAccounts.onNewRecord = initMailAccountRow;
}

bool ProgramTables::openOrCreate(Table &table, const AppState &state)
{
    const QString path = state.rootPath + state.pathDelimiter + table.layout().fileName;
    const bool existed = QFileInfo::exists(path);
    if (existed)
        table.open(path);
    else
        table.createEmpty(path);
    return existed;
}

void ProgramTables::OpenUsersTable(AppState &state)
{
    const bool existed = openOrCreate(Users, state);
    Users.setIndexField(QStringLiteral("UserName"));
    if (!existed || Users.isEmpty())
        state.firstRun = true;
    else
        Users.first();
}

LoadedOptions ProgramTables::LoadOptions(AppState &state)
{
    openOrCreate(Options, state);
    Options.setIndexField(QStringLiteral("LocalUser"));
    Options.first();
    if (Options.isEmpty())
        return {};
    return loadSettingsRow(Options, state);
}

bool ProgramTables::OpenFavoritesTable(const AppState &state)
{
    openOrCreate(Favorites, state);
    Favorites.setIndexField(QStringLiteral("ID"));
    return !Favorites.isEmpty();
}

void ProgramTables::OpenHistoryTable(const AppState &state)
{
    openOrCreate(History, state);
    History.setIndexField(QStringLiteral("ID"));
}

void ProgramTables::OpenCloudLogTable(const AppState &state)
{
    openOrCreate(CloudLog, state);
    CloudLog.setIndexField(QStringLiteral("ID"));
}

bool ProgramTables::OpenMailAccountsTable(const AppState &state)
{
    if (!MailAccounts.isOpen())
        openOrCreate(MailAccounts, state);
    MailAccounts.setIndexField(QStringLiteral("AccountName"));
    return !MailAccounts.isEmpty();
}

void ProgramTables::OpenAddressTable(const AppState &state)
{
    if (openOrCreate(Addresses, state))
        Addresses.setIndexField(QStringLiteral("ID"));
}

void ProgramTables::closeAll()
{
    for (Table *t : { &Users, &Options, &Favorites, &History, &CloudLog, &MailAccounts, &Addresses })
        t->close();
}

namespace {

bool blank(const QVariant &v)
{
    return v.toString().trimmed().isEmpty();
}

} // namespace

LoadedOptions loadSettingsRow(const Table &options, AppState &state)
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
    const QString folder = options.text(QStringLiteral("SaveFileFldr"));
    if (!folder.trimmed().isEmpty())
        state.sendFilePath = folder;
    const QString sound = options.text(QStringLiteral("SavAudioFile"));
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
    take("FontColor", [&](const QVariant &v) { state.fontColor = quint32(v.toLongLong() & 0xFFFFFFFFLL); });
    take("ByPassList", [&](const QVariant &v) { state.bypassBlockList = v.toBool(); });
    take("UseEMail", [&](const QVariant &v) { state.useDefaultRecipients = v.toBool(); });
    const QVariant gmail = options.field(QStringLiteral("NumGMailRead"));
    if (!blank(gmail))
        state.gmailReadCount = gmail.toInt();
    if (state.useDefaultRecipients) {
        for (int i = 1; i <= 10; ++i)
            out.defaultRecipients << options.text(QStringLiteral("ToEMail%1").arg(i));
    }
    return out;
}

QString fillDefaultRecipients(const QString &toText, const QStringList &addresses)
{
    QString text = toText;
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
