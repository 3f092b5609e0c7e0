#pragma once

#include "app/MainWindow.h"
#include "common/Errors.h"

#include <memory>

class HelpWindow;
class OptionsWindow;
class MailSetupWindow;
class ContactsWindow;
class PhotoWindow;

// The six windows of a run, created in their order and alive until the end.
class ProgramWindows
{
public:
    // Throws what the main window's creation throws.
    ProgramWindows(Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber = {},
        MainWindow::LanFactory makeLan = {});
    ~ProgramWindows();

    // What the user is told when the start fails and the program closes:
    // a table file is left as it was; a folder could not be made.
    static QString startFailureText(const TovalenError &error);

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<HelpWindow> helpWindow;
    std::unique_ptr<OptionsWindow> optionsWindow;
    std::unique_ptr<MailSetupWindow> mailSetupWindow;
    std::unique_ptr<ContactsWindow> contactsWindow;
    std::unique_ptr<PhotoWindow> photoWindow;
};
