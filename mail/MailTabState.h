#pragma once

#include <QString>

// What the EMail tab is doing: reading received mail, writing a draft, or
// showing that a new message went out (the next press of New/Send returns to
// reading).
enum class MailMode { Reading, Composing, Sent };

// What the draft being written is; a sent reply or forward goes straight back to reading.
enum class DraftKind { New, Reply, Forward };

// The EMail tab's working fields, shared by its reader, composer and GMail
// reader and by the accounts window; nothing of it is stored.
struct MailTabState
{
    // The address of the account in use, the From of what is sent.
    QString fromEmail;
    MailMode mode = MailMode::Reading;
    DraftKind draftKind = DraftKind::New;
    // GMail mode: Receive, the list and the attachments go through the web-mail service.
    bool useGmail = false;
};
