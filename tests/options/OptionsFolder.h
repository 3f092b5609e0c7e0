#pragma once

#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "tests/support/TempProgramFolder.h"

#include <memory>

// A fresh program folder with the users and settings tables open, as the
// Options window finds them at start.
inline void openFreshOptionsFolder(std::unique_ptr<TempProgramFolder> &folder, AppState &state,
                                   std::unique_ptr<ProgramTables> &tables)
{
    folder = std::make_unique<TempProgramFolder>();
    state.setDefaults(folder->path());
    createWorkingFolders(state);
    tables = std::make_unique<ProgramTables>();
    tables->openUsersTable(state);
    tables->loadOptions(state);
}
