#pragma once

#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TempProgramFolder.h"

#include <QByteArray>
#include <QString>

// What the program's controllers are built over, without its windows: a fresh program folder made current,
// the settings defaulted for it, the tables (none open: each test opens those it needs), a fixed clock,
// scripted dialogs and a main window that only records. Tests add the controllers they exercise.
struct ProgramFixture
{
    ProgramFixture();

    // A file of the given bytes in the program folder; its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;

    TempProgramFolder folder;
    AppState state;
    ProgramTables tables;
    FakeClock clock;
    FakePrompter prompter;
    FakeShell shell;
};
