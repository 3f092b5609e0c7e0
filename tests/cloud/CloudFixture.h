#pragma once

#include "StandIn.h"
#include "cloud/CloudServices.h"
#include "tests/oauth/SignInBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

// Stand-in addresses and keys for each service tag (1 Box, 2 Dropbox, 3 Google Drive, 4 OneDrive).
namespace CloudFixture {

inline StandIn::Service serviceOf(int tag)
{
    // Tags start at 1 and the server's services at 0, so tag 3 becomes Service(2).
    return StandIn::Service(tag - 1);
}

inline quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick any free local port; the probe closes on return, leaving that
    // port unbound for the caller.
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// Dropbox matches the redirect address exactly, so its port is fixed in advance and registered.
inline quint16 registerDropboxPort(StandIn &server)
{
    const quint16 port = freePort();
    server.dropboxRedirects = { QStringLiteral("http://127.0.0.1:%1/").arg(port) };
    return port;
}

inline CloudServiceConfig config(StandIn &server, int tag, const QString &tokenFile, quint16 dropboxPort)
{
    const StandIn::Service s = serviceOf(tag);
    CloudServiceConfig c = CloudServices::defaults(tag);
    c.key = server.clientId(s);
    c.secret = server.clientSecret(s);
    c.tokenFile = tokenFile;
    c.oauth.authorizeUrl = server.authorizeUrl(s);
    c.oauth.tokenUrl = server.tokenUrl(s);
    c.oauth.redirectPort = tag == 2 ? dropboxPort : 0;
    c.apiUrl = server.apiUrl(s);
    c.contentUrl = server.contentUrl(s);
    // Twenty seconds per transfer.
    c.transferTimeoutMs = 20000;
    return c;
}

// Tovalen.ini in folder that points every service at the stand-in.
inline void writeIni(StandIn &server, const QString &folder, quint16 dropboxPort)
{
    // Each value goes under [Cloud] as the service's INI name plus a suffix, such as its name
    // followed by Key; QSettings writes the file when ini is destroyed at the end of the function.
    QSettings ini(folder + QStringLiteral("/Tovalen.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Cloud"));
    for (int tag = 1; tag <= 4; ++tag) {
        const StandIn::Service s = serviceOf(tag);
        const QString n = CloudServices::iniName(tag);
        ini.setValue(n + QStringLiteral("Key"), server.clientId(s));
        ini.setValue(n + QStringLiteral("Secret"), server.clientSecret(s));
        ini.setValue(n + QStringLiteral("AuthorizeUrl"), server.authorizeUrl(s).toString());
        ini.setValue(n + QStringLiteral("TokenUrl"), server.tokenUrl(s).toString());
        ini.setValue(n + QStringLiteral("ApiUrl"), server.apiUrl(s).toString());
        ini.setValue(n + QStringLiteral("ContentUrl"), server.contentUrl(s).toString());
        ini.setValue(n + QStringLiteral("RedirectPort"), tag == 2 ? dropboxPort : 0);
    }
}

using Browser = SignInBrowser;

} // namespace CloudFixture
