/*
 * Builds the run's main window and its five companion windows, gives the companions to the main
 * window, and destroys them in a set order. The main window comes first because the Help and
 * Options windows are built from its state, tables and peer model. The two mail windows follow the
 * main window's applied style, and the Photo window gets style index 0. startFailureText turns a
 * start error into the message shown before closing.
 */
#include "app/TovalenApp.h"

#include "files/ui/PhotoFm.h"
#include "help/ui/HelpWin.h"
#include "lan/PeerLink.h"
#include "mail/ui/EMailAddr.h"
#include "mail/ui/EMailSetup.h"
#include "options/ui/SetOptions.h"
#include "styles/ui/StyleApply.h"

TovalenApp::TovalenApp(
    Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber, TTovalen1::LanFactory makeLan)
{
    Tovalen1
        = std::make_unique<TTovalen1>(prompter, clock, std::move(drawIdentityNumber), std::move(makeLan));
    HelpWin1 = std::make_unique<THelpWin1>(Tovalen1->state(), *Tovalen1, prompter);
    SetOptn1 = std::make_unique<TSetOptn1>(Tovalen1->state(), Tovalen1->tables(), *Tovalen1, prompter, clock);
    SetOptn1->setPeerModel(&Tovalen1->peerLink().peers);
    EMailSet1 = std::make_unique<TEMailSet1>();
    EMailAddr1 = std::make_unique<TEMailAddr1>();
    PhotoFm1 = std::make_unique<TPhotoFm1>();
    // The mail windows dress like the main window each time they are shown;
    // the Photo window always wears "Air".
    for (QWidget *window : std::initializer_list<QWidget *> { EMailSet1.get(), EMailAddr1.get() })
        followStyle(window, [main = Tovalen1.get()] { return main->appliedStyle(); });
    applyStyle(PhotoFm1.get(), 0);
    Tovalen1->setWindows(HelpWin1.get(), SetOptn1.get(), EMailSet1.get(), EMailAddr1.get(), PhotoFm1.get());
}

QString TovalenApp::startFailureText(const TovalenError &error)
{
    QString text = error.message() + QStringLiteral("\n\nTovalen will close now.");
    // At most one hint is added, and StorageError is tested first. Any other TovalenError gets
    // only its message and the closing sentence.
    if (dynamic_cast<const StorageError *>(&error))
        text += QStringLiteral(" The file was not changed.");
    else if (dynamic_cast<const FileError *>(&error))
        text += QStringLiteral(
            " Check that the program folder can be written to, or start Tovalen in another folder.");
    return text;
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
