#pragma once

#include "data/Table.h"

#include <QString>
#include <QStringList>

struct AppState;

// What loading the settings row found, for the window to apply.
struct LoadedOptions
{
    bool hadRow = false;
    bool soundFileExists = false; // soundFilePath names a file that exists
    QStringList defaultRecipients; // ToEMail1..10 as stored, when UseEMail is set
};

// The seven tables of the program folder and the steps that open them.
// Each step builds the file's path, creates an empty table when no file
// exists, opens it and sets its index field. A file that exists but is not a
// valid table makes the step throw StorageError naming the file; the file is
// left untouched.
class ProgramTables
{
public:
    ProgramTables();

    void openUsersTable(AppState &state);
    LoadedOptions loadOptions(AppState &state);
    // True when the table has rows (the Favorites list is then filled).
    bool openFavoritesTable(const AppState &state);
    void openHistoryTable(const AppState &state);
    void openCloudLogTable(const AppState &state);
    // True when the table has rows (the account list is then filled).
    bool openMailAccountsTable(const AppState &state);
    void openAddressTable(const AppState &state);

    void closeAll();

    Table users; // ConfigUsers.cds
    Table options; // Options.cds
    Table favorites; // Favorites.cds
    Table history; // History.cds
    Table cloudLog; // DrvAudt.cds
    Table mailAccounts; // EMailCfg.cds
    Table addresses; // EMailAddr.cds

private:
    // Returns true when the file existed before.
    bool openOrCreate(Table &table, const AppState &state);
};

// The settings row of the options table into memory, by the loading rules.
LoadedOptions loadSettingsRow(const TableRow &options, AppState &state);

// The received-files folder the program folder's settings name (the default when none is stored or the
// table cannot be read), with a trailing separator; read without changing anything, for tovalen-cli.
QString storedReceivedFolder(const QString &programFolder);

// The To box after the default recipients (ToEMail1..10, blanks skipped) were
// added: the first replaces the text, later ones are appended, each followed by ";".
QString fillDefaultRecipients(const QString &toText, const QStringList &addresses);

// New rows of the mail-account table start with the usual ports and log-in type.
void initMailAccountRow(Table &accounts);
