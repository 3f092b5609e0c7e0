#pragma once

#include "cloud/CloudItem.h"
#include "cloud/CloudTreeModel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct AppState;
class Clock;
class CloudLog;
class CloudServices;
class CloudStorage;
class CloudTabState;
struct OAuthSignInOutcome;
class FileTypeCatalogue;
class Prompter;

// The Cloud tab's logic: choosing and connecting a service, signing in,
// browsing the tree, and the transfers. Network work runs on the event loop;
// the tab's state says what is enabled and shown meanwhile.
class CloudBrowser : public QObject
{
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    CloudBrowser(const AppState &state, CloudServices &services, CloudLog &log, CloudTabState &tab,
        Clock &clock, Prompter &prompter, FileTypeCatalogue &catalogue, QObject *parent = nullptr);
    ~CloudBrowser() override;

    CloudTreeModel tree; // the folder tree

    // Opens the system browser at an address; tests follow it themselves.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The service chosen by the radio buttons; null for any other tag.
    CloudStorage *storage() const;
    // The node the tree shows as selected (empty: none).
    QString selectedId() const { return m_selected; }
    bool clearTokensOnDisconnect = false; // the "Clear Tokens" box
    // A sign-in delivered its tokens since the last Connect or DisConnect.
    bool signedIn() const { return m_signedIn; }

    // A radio button with this tag was checked or unchecked; only the checked one counts.
    void chooseService(int tag, bool checked);
    // Connects with the stored tokens, refreshed if need be, or starts a sign-in.
    void connectService();
    // Forgets the tree and the sign-in (and the tokens, when the box says so).
    void disconnectService();
    // The tree's selection moved to this node (empty: none).
    void selectItem(const QString &id);
    // The tool bar's operations on the selected node (uploads: the node selected when the files were chosen).
    void addFolder();
    void uploadFiles();
    void downloadSelected();
    void deleteSelected();
    // Hands the preview's picture to the Photo window.
    void openCloudPreview();
    void openPicturePreview();
    // Ends the operation that keeps the tab busy: its requests stop and nothing it would still do happens.
    void cancelOperation();
    // The sign-in window closed, whatever the outcome: a sign-in still waiting is given up.
    void endSignIn();
    // The final address of the sign-in, pasted by the user; false when it is not the answer.
    bool acceptPastedAddress(const QString &address);

    // Steps of the operations above.
    void showConnected();
    void showDetails(const QString &id);
    void expandAndColorTree();
    // The tree afresh from the service's drive list, its first node selected.
    void fillTree();

Q_SIGNALS:
    // The tree should select this node (empty: no node).
    void selectRequested(const QString &id);
    void expandAllRequested();
    // Show the sign-in window with the address to open; paste: offer the address field.
    void signInStarted(const QUrl &address, bool paste);
    void signInEnded();
    // The share panel and the Photo window take this picture.
    void photoRequested(const QImage &picture, const QString &caption);
    // An operation finished (tests wait for it).
    void idle();

private:
    void connectStorage(CloudStorage *s);
    void connectedThroughTokens(CloudStorage *s);
    // The stored tokens would not do: the browser sign-in, or what kept it from starting.
    void beginSignIn(CloudStorage *s, const OAuthSignInOutcome &outcome);
    void onAccessTokenReceived(CloudStorage *s);
    void uploadNext(std::shared_ptr<struct UploadRun> run);
    void showUploadProgress(const QString &fileName, qint64 position, qint64 total);
    void showPreview(const CloudItem &item, int generation);
    // Errors and notices from network callbacks are shown from the event loop, never inside them.
    void fail(const QString &error);
    void later(std::function<void()> work);
    void setBusy(bool busy);
    // The tab is busy with a new operation; the context its callbacks run with (Cancel deletes it).
    QObject *beginOperation();
    // A Connect that failed: the service choice, Connect and DisConnect are usable again.
    void connectFailed(const QString &error);
    const CloudItem *selectedItem() const;
    QString createdText(const CloudItem &item) const;

    const AppState &m_state;
    CloudServices &m_services;
    CloudLog &m_log;
    CloudTabState &m_tab;
    Clock &m_clock;
    Prompter &m_prompter;
    FileTypeCatalogue &m_catalogue;
    UrlOpener m_openUrl;
    QString m_selected;
    int m_previewGeneration = 0;
    QPointer<CloudStorage> m_signingIn;
    QPointer<QObject> m_operation;
    bool m_connecting = false;
    bool m_signedIn = false;
    bool m_uploading = false;
    std::unique_ptr<QTemporaryDir> m_previewDir;
};

// What Upload says when it has nowhere to put the files.
inline const QString kUploadNeedsConnect
    = QStringLiteral("Nothing was uploaded: press Connect first, then choose the folder to upload into.");
inline const QString kUploadNeedsFolder
    = QStringLiteral("Nothing was uploaded: choose the folder to upload into in the tree first.");
