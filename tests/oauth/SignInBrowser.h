#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>

// A browser: follows the authorization page's redirect to the program's listener.
class SignInBrowser : public QObject
{
public:
    int opened = 0;
    QByteArray lastPage;
    void open(const QUrl &address)
    {
        ++opened;
        QNetworkReply *r = m_network.get(QNetworkRequest(address));
        connect(r, &QNetworkReply::finished, this, [this, r] {
            lastPage = r->readAll();
            r->deleteLater();
        });
    }

private:
    QNetworkAccessManager m_network;
};
