#pragma once

#include "app/ProgramWindows.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"

#include <QtTest>
#include <memory>

// One run of the program's six windows in the current folder, with scripted
// dialogs, a fixed clock and a fixed identity number.
struct AppRun
{
    FakePrompter prompter;
    FakeClock clock;
    std::unique_ptr<ProgramWindows> app;

    explicit AppRun(int number = 42, MainWindow::LanFactory makeLan = {})
    {
        app = std::make_unique<ProgramWindows>(
            prompter, clock, [number] { return number; }, std::move(makeLan));
    }
    MainWindow &main() { return *app->mainWindow; }
    void show()
    {
        main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&main()));
    }
    // E-mail Setup, opened as the user does, with the EMail tab's Setup button.
    MailSetupWindow &openMailSetup()
    {
        control<QPushButton>(&main().mailTab().page(), "setupButton")->click();
        MailSetupWindow &w = *app->mailSetupWindow;
        if (!QTest::qWaitFor([&] { return w.isVisible(); }, 5000))
            qWarning("setup window did not show");
        return w;
    }
};
