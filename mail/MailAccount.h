#pragma once

#include "mail/MailSecurity.h"

#include <QString>

// The connection settings the EMail tab uses: filled by choosing an account
// or by OK in the accounts window. Passwords are held plain, in memory only.
struct MailAccount
{
    QString popServer;
    int popPort = 0;
    QString popUser;
    QString popPassword;
    QString smtpServer;
    int smtpPort = 0;
    QString smtpUser;
    QString smtpPassword;
    // 0 "None", 1 "Simple Login"; other values leave the SMTP setting as it was.
    int authType = 0;
    // Both connections' protection; see connectionSecurity() for the ports.
    MailSecurity security = MailSecurity::StartTls;
};
