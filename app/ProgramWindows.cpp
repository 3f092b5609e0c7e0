/*
 * Creates the program's six windows in a fixed order and ties them together. The main window comes
 * first, since the help and options windows take its state, tables and chat share models. The mail
 * setup, contacts and photo windows follow; they are styled, then handed back to the main window.
 * startFailureText words a failed start, and the destructor removes the windows in the reverse
 * order of creation.
 */
#include "app/ProgramWindows.h"

#include "files/ui/PhotoWindow.h"
#include "help/ui/HelpWindow.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "options/ui/OptionsWindow.h"
#include "styles/ui/StyleApply.h"

ProgramWindows::ProgramWindows(
    Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber, MainWindow::LanFactory makeLan)
{
    mainWindow
        = std::make_unique<MainWindow>(prompter, clock, std::move(drawIdentityNumber), std::move(makeLan));
    helpWindow = std::make_unique<HelpWindow>(*mainWindow, prompter);
    optionsWindow = std::make_unique<OptionsWindow>(
        mainWindow->state(), mainWindow->tables(), *mainWindow, prompter, clock);
    optionsWindow->setPeerModel(mainWindow->chatShare().peerModel());
    optionsWindow->setKnownComputers(&mainWindow->chatShare().knownComputers());
    mailSetupWindow = std::make_unique<MailSetupWindow>();
    contactsWindow = std::make_unique<ContactsWindow>();
    photoWindow = std::make_unique<PhotoWindow>();
    // The mail windows dress like the main window each time they are shown;
    // the Photo window always wears "Air".
    for (QWidget *window : std::initializer_list<QWidget *> { mailSetupWindow.get(), contactsWindow.get() })
        followStyle(window, [main = mainWindow.get()] { return main->appliedStyle(); });
    // Applied once rather than through followStyle, so the Photo window does not change with the
    // main window's style.
    applyStyle(photoWindow.get(), 0);
    mainWindow->setWindows(helpWindow.get(), optionsWindow.get());
    mainWindow->chatShare().setPhotoWindow(photoWindow.get());
    mainWindow->mailTab().bindWindows(*mailSetupWindow, *contactsWindow);
}

QString ProgramWindows::startFailureText(const TovalenError &error)
{
    // Example: a StorageError with message M gives M, a blank line, "Tovalen will close now." and
    // " The file was not changed." StorageError is tested before FileError.
    QString text = error.message() + QStringLiteral("\n\nTovalen will close now.");
    if (dynamic_cast<const StorageError *>(&error))
        text += QStringLiteral(" The file was not changed.");
    else if (dynamic_cast<const FileError *>(&error))
        text += QStringLiteral(
            " Check that the program folder can be written to, or start Tovalen in another folder.");
    return text;
}

ProgramWindows::~ProgramWindows()
{
    // The secondary windows go first: they refer to the main window's state.
    photoWindow.reset();
    contactsWindow.reset();
    mailSetupWindow.reset();
    optionsWindow.reset();
    helpWindow.reset();
    // The main window is removed last, after every window built on it.
    mainWindow.reset();
}
