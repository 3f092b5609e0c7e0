#pragma once

#include "data/Startup.h"
#include "tests/support/ProgramFixture.h"

// A fresh program folder with the users and settings tables open, as the
// Options window finds them at start.
struct OptionsProgram : ProgramFixture
{
    OptionsProgram()
    {
        createWorkingFolders(state);
        tables.openUsersTable(state);
        tables.loadOptions(state);
    }
};
