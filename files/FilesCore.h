#pragma once

#include "data/FileTypeCatalogue.h"
#include "files/FileOpener.h"
#include "files/Records.h"
#include "files/SharePanel.h"
#include "files/SharePanelController.h"

struct AppState;
class Clock;
class FileViews;
class ProgramTables;
class Prompter;
class Shell;

// The files and media side of the main window: the catalogue, the share
// panel with its controller, and the records. The main window owns one.
class FilesCore
{
public:
    FilesCore(AppState &state, ProgramTables &tables, Clock &clock, Prompter &prompter, Shell &shell,
        FileViews &views);

    FileTypeCatalogue catalogue;
    SharePanel share;
    FileOpener opener;
    Records records;
    SharePanelController panel;
};
