#pragma once

#include <QString>

// How an account's connections are protected. StartTls and SslTls both
// require TLS before any password is sent; None still uses STARTTLS/STLS when
// the server offers it, but lets the password go readable when it does not.
enum class MailSecurity { SslTls, StartTls, None };

// The names shown in the setup window and stored in Tovalen.ini.
QString mailSecurityName(MailSecurity security);
MailSecurity mailSecurityFromName(const QString &name, MailSecurity fallback);

// What one connection does: TLS from the first byte, and whether the
// password waits for TLS.
struct ConnectionSecurity
{
    bool implicitTls = false;
    bool requireTls = true;
};

// The well-known ports decide the form (995 and 465 implicit TLS; 110, 25
// and 587 STARTTLS), so an account whose POP3 and SMTP ports differ in kind
// keeps working; on any other port the choice decides.
ConnectionSecurity connectionSecurity(MailSecurity security, int port);

// The choice stored for the account named accountName (Tovalen.ini's
// MailSecurity group; EMailCfg.cds keeps its format). An account without one,
// stored before the choice existed or received from a peer, is SSL/TLS when
// its POP3 port is 995 (the SSL box was ticked) and STARTTLS otherwise.
MailSecurity storedMailSecurity(const QString &rootPath, const QString &accountName, int popPort);
bool storeMailSecurity(const QString &rootPath, const QString &accountName, MailSecurity security);
