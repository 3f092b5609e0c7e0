#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

struct AppState;
class AuthorizeWindow;
class Clock;
class CloudBrowser;
class CloudLog;
class CloudPage;
class CloudServices;
class CloudStorage;
class CloudTabState;
class FileTypeCatalogue;
class Prompter;
class Table;
class QImage;
class QUrl;

// The Cloud tab's controller: it owns the four services with their network
// access, the tab's state, the transfer log, the browser logic and the sign-in
// window, and hands the page's requests to them. What reaches beyond the tab
// (the share panel's picture, the window caption) leaves as a signal.
class CloudController : public QObject
{
    Q_OBJECT
public:
    CloudController(const AppState &state, Table &logTable, Clock &clock, Prompter &prompter,
        FileTypeCatalogue &catalogue, CloudPage &page, QObject *parent = nullptr);
    ~CloudController() override;

    // The services' keys, secrets and addresses from Tovalen.ini, once the program folder is known.
    void configure();
    // The transfer log's lists afresh from its table.
    void fillLogLists();
    // How the sign-in's address reaches a browser (the system browser unless a test says otherwise).
    void setUrlOpener(std::function<void(const QUrl &)> opener);

    // The service chosen on the page; null for none.
    CloudStorage *storage() const;
    CloudPage &page() { return m_page; }
    CloudServices &services() { return *m_services; }
    CloudTabState &state() { return *m_tab; }
    CloudLog &log() { return *m_log; }
    CloudBrowser &browser() { return *m_browser; }
    AuthorizeWindow *authorizeWindow() const;

Q_SIGNALS:
    // The share panel and the Photo window take this picture.
    void photoRequested(const QImage &picture, const QString &caption);
    // The main window's caption: the name of a log entry whose picture cannot be read.
    void captionRequested(const QString &caption);

private:
    void connectPage();
    void connectSignIn();

    const AppState &m_state;
    CloudPage &m_page;
    Prompter &m_prompter;
    std::unique_ptr<CloudServices> m_services;
    std::unique_ptr<CloudTabState> m_tab;
    std::unique_ptr<CloudLog> m_log;
    std::unique_ptr<CloudBrowser> m_browser;
    // A window of the page's, gone with it.
    QPointer<AuthorizeWindow> m_authorize;
};
