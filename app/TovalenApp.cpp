#include "app/TovalenApp.h"

#include "files/ui/PhotoFm.h"
#include "help/ui/HelpWin.h"
#include "mail/ui/EMailAddr.h"
#include "mail/ui/EMailSetup.h"
#include "options/ui/SetOptions.h"

TovalenApp::TovalenApp(Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber)
{
    Tovalen1 = std::make_unique<TTovalen1>(prompter, clock, std::move(drawIdentityNumber));
    HelpWin1 = std::make_unique<THelpWin1>(Tovalen1->state());
    SetOptn1 = std::make_unique<TSetOptn1>();
    EMailSet1 = std::make_unique<TEMailSet1>();
    EMailAddr1 = std::make_unique<TEMailAddr1>();
    PhotoFm1 = std::make_unique<TPhotoFm1>();
    Tovalen1->setWindows(HelpWin1.get(), SetOptn1.get(), EMailSet1.get(), EMailAddr1.get(), PhotoFm1.get());
}

TovalenApp::~TovalenApp()
{
    // The secondary windows go first: they refer to the main window's state.
    PhotoFm1.reset();
    EMailAddr1.reset();
    EMailSet1.reset();
    SetOptn1.reset();
    HelpWin1.reset();
    Tovalen1.reset();
}
