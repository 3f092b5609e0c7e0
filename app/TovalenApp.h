#pragma once

#include "app/TovalenM.h"
#include "common/Errors.h"

#include <memory>

class THelpWin1;
class TSetOptn1;
class TEMailSet1;
class TEMailAddr1;
class TPhotoFm1;

// The six windows of a run, created in their order and alive until the end.
class TovalenApp
{
public:
    // Throws what the main window's creation throws.
    TovalenApp(Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber = {},
        TTovalen1::LanFactory makeLan = {});
    ~TovalenApp();

    // What the user is told when the start fails and the program closes:
    // a table file is left as it was; a folder could not be made.
    static QString startFailureText(const TovalenError &error);

    std::unique_ptr<TTovalen1> Tovalen1;
    std::unique_ptr<THelpWin1> HelpWin1;
    std::unique_ptr<TSetOptn1> SetOptn1;
    std::unique_ptr<TEMailSet1> EMailSet1;
    std::unique_ptr<TEMailAddr1> EMailAddr1;
    std::unique_ptr<TPhotoFm1> PhotoFm1;
};
