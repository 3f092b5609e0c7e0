/*
 * Members are built in their declaration order in FilesCore, so each component is handed only
 * members that already exist; the share panel is default-built.
 */
#include "files/FilesCore.h"

#include "data/ProgramTables.h"

FilesCore::FilesCore(
    AppState &state, ProgramTables &tables, Clock &clock, Prompter &prompter, Shell &shell, FileViews &views)
    : catalogue(state)
    , opener(state, catalogue, share, views, shell, prompter)
    , records(state, tables.favorites, tables.history, clock, prompter, catalogue, opener, share, views)
    , panel(state, catalogue, opener, share, records, views, prompter)
{ }
