#pragma once

#include "common/Errors.h"

// A mail failure: connecting, logging in, a server's refusal, a message or
// zip file that cannot be read or written. The message is shown as it stands
// and never holds a password.
class MailError : public TovalenError
{
public:
    using TovalenError::TovalenError;
};
