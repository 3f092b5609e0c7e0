/*
 * Drives the cloud tab: connecting to the chosen service, showing its tree, details and preview,
 * and creating folders, uploading, downloading and deleting. Each action begins an operation, a
 * fresh QObject used as the context of its storage calls, and marks the tab busy; the final
 * callback clears busy and emits idle. cancelOperation deletes that context so late answers reach
 * no one. Display state is written into the shared CloudTabState and announced with changed(), and
 * a preview generation counter lets only the latest selection's details and preview land.
 */
#include "cloud/CloudBrowser.h"

#include "cloud/CloudLog.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudStorage.h"
#include "cloud/CloudTabState.h"
#include "common/Clock.h"
#include "common/DateTimeText.h"
#include "common/Errors.h"
#include "common/Prompter.h"
#include "data/AppState.h"
#include "data/DialogFilter.h"
#include "data/FileTypeCatalogue.h"
#include "oauth/OAuthSignIn.h"
#include "pictures/Picture.h"

#include <QDir>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// File dialog filters written as label | pattern pairs separated by '|'; qtDialogFilter converts
// them for the save dialog.
const QString kPictureFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");
const QString kGeneralFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|Txt | *.txt;|Htm | *.htm;*html;|All Files | *.*");

// The text after the last delimiter, trimmed. With no delimiter, lastIndexOf gives -1 and the
// whole text is kept; for example, "C:\docs\a.txt" split at '\' gives "a.txt".
QString afterLast(const QString &text, QChar delimiter)
{
    return text.mid(text.lastIndexOf(delimiter) + 1).trimmed();
}

} // namespace

// One choice of files to upload, shared by the callbacks of each file in turn.
struct UploadRun
{
    QStringList files;
    int next = 0;
    bool hasTarget = false;
    CloudItem target;
    // QPointer makes a storage or operation that has been deleted read as null instead of
    // dangling.
    QPointer<CloudStorage> storage;
    QPointer<QObject> operation;
};

CloudBrowser::CloudBrowser(const AppState &state, CloudServices &services, CloudLog &log, CloudTabState &tab,
    Clock &clock, Prompter &prompter, FileTypeCatalogue &catalogue, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_services(services)
    , m_log(log)
    , m_tab(tab)
    , m_clock(clock)
    , m_prompter(prompter)
    , m_catalogue(catalogue)
{
    // Connects the signals of every storage tag from Box through OneDrive, so any of them can end
    // a sign-in or report progress.
    for (int tag = CloudServices::Box; tag <= CloudServices::OneDrive; ++tag) {
        CloudStorage *s = m_services.storage(tag);
        connect(s, &CloudStorage::accessTokenReceived, this, [this, s] { onAccessTokenReceived(s); });
        connect(s, &CloudStorage::signInFailed, this, [this, s](const QString &message) {
            // A failure from a storage that is not the one signing in is ignored.
            if (s != m_signingIn)
                return;
            fail(message);
            Q_EMIT signInEnded();
        });
        connect(s, &CloudStorage::uploadProgress, this, &CloudBrowser::showUploadProgress);
    }
}

CloudBrowser::~CloudBrowser() = default;

CloudStorage *CloudBrowser::storage() const
{
    return m_services.storage(m_tab.service);
}

// Queued, so the work runs after the current callback has returned. An exception it throws is
// shown as an error instead of leaving the event loop.
void CloudBrowser::later(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            try {
                work();
            } catch (const TovalenError &e) {
                m_prompter.showError(e.message());
            } catch (const std::exception &e) {
                m_prompter.showError(QString::fromLocal8Bit(e.what()));
            }
        },
        Qt::QueuedConnection);
}

// Busy is cleared at once while the message waits in the queue, so the tab is usable again by the
// time the error shows.
void CloudBrowser::fail(const QString &error)
{
    setBusy(false);
    later([this, error] { m_prompter.showError(error); });
    Q_EMIT idle();
}

void CloudBrowser::setBusy(bool busy)
{
    m_tab.busy = busy;
    m_tab.changed();
}

// Deleting the previous operation drops its pending callbacks, so only one operation's answers are
// ever delivered.
QObject *CloudBrowser::beginOperation()
{
    delete m_operation;
    m_operation = new QObject(this);
    setBusy(true);
    return m_operation;
}

// Does nothing when the tab is not busy. Raising the generation drops any pending detail or
// preview answers.
void CloudBrowser::cancelOperation()
{
    if (!m_tab.busy)
        return;
    // The operation's callbacks go with its context; the requests then end without calling anyone.
    delete m_operation;
    ++m_previewGeneration;
    m_uploading = false;
    for (int tag = CloudServices::Box; tag <= CloudServices::OneDrive; ++tag)
        m_services.storage(tag)->cancelRequests();
    m_tab.progressVisible = false;
    // A cancelled connect puts the tab back where it was before connecting, with the choice of
    // service and both buttons enabled.
    if (m_connecting) {
        if (m_signingIn) {
            m_signingIn->cancelSignIn();
            m_signingIn = nullptr;
            Q_EMIT signInEnded();
        }
        m_signedIn = false;
        tree.clear();
        m_selected.clear();
        m_connecting = false;
        m_tab.serviceChoiceEnabled = true;
        m_tab.connectEnabled = true;
        m_tab.disconnectEnabled = true;
    }
    setBusy(false);
    Q_EMIT idle();
}

void CloudBrowser::connectFailed(const QString &error)
{
    m_connecting = false;
    m_tab.serviceChoiceEnabled = true;
    m_tab.connectEnabled = true;
    m_tab.disconnectEnabled = true;
    fail(error);
}

// The storage's copy is preferred because askFileInfo refreshes it; the tree's copy is the
// fallback.
const CloudItem *CloudBrowser::selectedItem() const
{
    if (m_selected.isEmpty())
        return nullptr;
    if (const CloudStorage *s = storage()) {
        if (const CloudItem *i = s->item(m_selected))
            return i;
    }
    return tree.itemAt(tree.indexOf(m_selected));
}

// Uses the created time, else the modified time, and gives empty text when neither is valid.
QString CloudBrowser::createdText(const CloudItem &item) const
{
    const QDateTime t = item.created.isValid() ? item.created : item.modified;
    return t.isValid() ? dateTimeText(t) : QString();
}

void CloudBrowser::chooseService(int tag, bool checked)
{
    // The button that is unchecked reports first, the new choice last: only the choice counts.
    if (checked)
        m_tab.service = tag;
}

// Connecting -----------------------------------------------------------

void CloudBrowser::connectService()
{
    if (m_tab.busy)
        return;
    m_tab.serviceChoiceEnabled = false;
    // DisConnect gives the choice back, and ends a listing that takes too long.
    m_tab.disconnectEnabled = true;
    m_tab.changed();
    CloudStorage *s = storage();
    // Without an application key no sign-in can start, so only a notice is shown.
    if (!s || s->key().isEmpty()) {
        m_prompter.notify(QStringLiteral("Please provide a valid application ID for the Storage component"));
        return;
    }
    connectStorage(s);
}

// Runs the stored-token steps first. Ready means the tokens work and the drive is listed; any
// other outcome goes to the browser sign-in.
void CloudBrowser::connectStorage(CloudStorage *s)
{
    QObject *operation = beginOperation();
    m_connecting = true;
    OAuthSignInSteps steps;
    steps.loadTokens = [s] { s->loadTokens(); };
    steps.testTokens
        = [operation, s](OAuthSignInSteps::Answer done) { s->testTokens(operation, std::move(done)); };
    steps.refreshAccess
        = [operation, s](OAuthSignInSteps::Answer done) { s->refreshAccess(operation, std::move(done)); };
    steps.startSignIn = [s] { return s->startSignIn(); };
    signIn(operation, steps, [this, s](const OAuthSignInOutcome &outcome) {
        if (outcome.kind == OAuthSignInOutcome::Ready)
            connectedThroughTokens(s);
        else
            beginSignIn(s, outcome);
    });
}

void CloudBrowser::connectedThroughTokens(CloudStorage *s)
{
    // Uses the operation started in connectStorage, so cancelling during the listing drops this
    // callback.
    s->loadDriveList(m_operation, [this](Status listed) {
        if (!listed) {
            connectFailed(listed.error());
            return;
        }
        m_connecting = false;
        fillTree();
        expandAndColorTree();
        showConnected();
        setBusy(false);
        Q_EMIT idle();
    });
}

// Failed only reports the error. NotStarted disconnects before reporting. Otherwise the sign-in
// address is shown and opened, and the token arrives later through onAccessTokenReceived.
void CloudBrowser::beginSignIn(CloudStorage *s, const OAuthSignInOutcome &outcome)
{
    setBusy(false);
    m_signedIn = false;
    m_connecting = false;
    if (outcome.kind == OAuthSignInOutcome::Failed) {
        connectFailed(outcome.error);
        return;
    }
    if (outcome.kind == OAuthSignInOutcome::NotStarted) {
        disconnectService();
        connectFailed(outcome.error);
        return;
    }
    m_signingIn = s;
    // The second argument is true only for OneDrive.
    Q_EMIT signInStarted(outcome.address, s == m_services.storage(CloudServices::OneDrive));
    if (m_openUrl)
        m_openUrl(outcome.address);
    Q_EMIT idle();
}

// Only the storage that is signing in counts. Tokens are saved after the listing succeeds; if
// saving fails, the error is shown but the tab still shows the connection.
void CloudBrowser::onAccessTokenReceived(CloudStorage *s)
{
    if (s != m_signingIn)
        return;
    m_signedIn = true;
    m_connecting = true;
    s->loadDriveList(beginOperation(), [this, s](Status listed) {
        if (!listed) {
            connectFailed(listed.error());
            Q_EMIT signInEnded();
            return;
        }
        m_connecting = false;
        fillTree();
        m_selected.clear();
        Q_EMIT selectRequested(QString());
        try {
            s->saveTokens();
        } catch (const TovalenError &e) {
            fail(e.message());
        }
        showConnected();
        setBusy(false);
        Q_EMIT signInEnded();
        Q_EMIT idle();
    });
}

// False when no sign-in is under way.
bool CloudBrowser::acceptPastedAddress(const QString &address)
{
    return m_signingIn && m_signingIn->acceptPastedAddress(QUrl(address.trimmed()));
}

// Closing the sign-in before a token has arrived also disconnects, which gives the choice of
// service back.
void CloudBrowser::endSignIn()
{
    if (m_signingIn) {
        m_signingIn->cancelSignIn();
        m_signingIn = nullptr;
    }
    if (!m_signedIn)
        disconnectService();
}

void CloudBrowser::showConnected()
{
    m_tab.serviceChoiceEnabled = false;
    m_tab.connectEnabled = false;
    m_tab.disconnectEnabled = true;
    m_tab.addFolderEnabled = true;
    m_tab.downloadEnabled = true;
    m_tab.uploadEnabled = true;
    m_tab.deleteEnabled = true;
    m_tab.changed();
}

void CloudBrowser::disconnectService()
{
    // DisConnect during a listing or transfer ends it first.
    cancelOperation();
    // Stored tokens are removed only when clearTokensOnDisconnect is set; otherwise the next
    // connect can reuse them.
    if (clearTokensOnDisconnect) {
        if (CloudStorage *s = storage())
            s->clearTokens();
    }
    if (m_signingIn) {
        m_signingIn->cancelSignIn();
        m_signingIn = nullptr;
        Q_EMIT signInEnded();
    }
    m_tab.serviceChoiceEnabled = true;
    m_signedIn = false;
    tree.clear();
    m_selected.clear();
    m_tab.connectEnabled = true;
    m_tab.disconnectEnabled = false;
    m_tab.uploadEnabled = false;
    m_tab.downloadEnabled = false;
    m_tab.addFolderEnabled = false;
    m_tab.deleteEnabled = false;
    m_tab.size.clear();
    m_tab.created.clear();
    m_tab.fileName.clear();
    m_tab.changed();
}

// The tree -------------------------------------------------------------

void CloudBrowser::fillTree()
{
    CloudStorage *s = storage();
    tree.rebuild(s ? s->driveList() : QVector<CloudItem>());
    m_selected = tree.idAt(tree.firstTopLevel());
    Q_EMIT selectRequested(m_selected);
    showDetails(m_selected);
}

void CloudBrowser::expandAndColorTree()
{
    Q_EMIT expandAllRequested();
    tree.setTopColor(QColor::fromRgba(m_state.fontColor));
}

void CloudBrowser::selectItem(const QString &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    showDetails(id);
}

// The generation taken here is checked by every later answer, so choosing another item before an
// answer arrives discards that answer.
void CloudBrowser::showDetails(const QString &id)
{
    const CloudItem *found = id.isEmpty() ? nullptr : selectedItem();
    if (!found)
        return;
    const CloudItem item = *found;
    const int generation = ++m_previewGeneration;
    CloudStorage *s = storage();
    auto show = [this, id, generation](const CloudItem &i) {
        if (generation != m_previewGeneration)
            return;
        m_tab.fileName = i.name;
        const QDateTime when = i.created.isValid() ? i.created : i.modified;
        const QLocale locale;
        m_tab.created = when.isValid() ? locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                + locale.toString(when.time(), QLocale::ShortFormat)
                                       : QString();
        m_tab.size = QString::number(i.size);
        m_tab.downloadEnabled = !i.isFolder;
        m_tab.previewVisible = false;
        m_tab.cloudPreview = QImage();
        m_tab.changed();
        // The preview runs only for names with a dot whose last section is PNG, JPG or JPEG in any
        // case; "photo.jpg", for example, gives ".JPG".
        const QString ext = QLatin1Char('.') + i.name.section(QLatin1Char('.'), -1).toUpper();
        if (i.name.contains(QLatin1Char('.'))
            && (ext == QLatin1String(".PNG") || ext == QLatin1String(".JPG")
                || ext == QLatin1String(".JPEG")))
            showPreview(i, generation);
    };
    // For Box files, the fresh details are asked for first and shown from the storage's updated
    // item.
    if (s && s == m_services.storage(CloudServices::Box) && !item.isFolder) {
        // Box lists few details: ask for the file's own first.
        s->loadFileInfo(item, this, [this, s, id, item, show, generation](Status loaded) {
            if (generation != m_previewGeneration)
                return;
            if (!loaded) {
                fail(loaded.error());
                return;
            }
            const CloudItem *fresh = s->item(id);
            show(fresh ? *fresh : item);
        });
        return;
    }
    show(item);
}

// Dropbox falls back to a download whenever its address is missing or its picture is empty; other
// services then show an empty preview.
void CloudBrowser::showPreview(const CloudItem &item, int generation)
{
    CloudStorage *s = storage();
    if (!s)
        return;
    const bool dropbox = s == m_services.storage(CloudServices::Dropbox);
    auto shown = [this, generation](const QImage &picture) {
        if (generation != m_previewGeneration)
            return;
        m_tab.cloudPreview = picture;
        // picturePreview keeps the last picture that could be read, while cloudPreview follows the
        // current item even when it is empty.
        if (!picture.isNull())
            m_tab.picturePreview = picture;
        m_tab.previewVisible = true;
        m_tab.changed();
    };
    // The file itself, into a private folder of this run: Box's way, and Dropbox's fallback.
    auto viaDownload = [this, s, item, shown] {
        // Files above kMaxPreviewBytes are not downloaded; the preview shows empty.
        if (item.size > CloudStorage::kMaxPreviewBytes) {
            shown(QImage());
            return;
        }
        // The temporary folder is made once and kept, and each preview overwrites the same file
        // "a.jpg".
        if (!m_previewDir)
            m_previewDir = std::make_unique<QTemporaryDir>();
        const QString path = m_previewDir->filePath(QStringLiteral("a.jpg"));
        s->download(item, path, this, [this, path, shown](Status downloaded) {
            if (!downloaded) {
                shown(QImage());
                return;
            }
            // Decoded off the window's thread; a picture that cannot be read leaves the preview empty.
            QtConcurrent::run([path] { return readPicture(path).valueOr(QImage()); }).then(this, shown);
        });
    };
    s->previewAddress(item, this, [this, s, shown, dropbox, viaDownload](Result<CloudStorage::Preview> p) {
        if (p && p->viaDownload) {
            viaDownload();
            return;
        }
        if (!p || !p->url.isValid()) {
            // An address that yields no picture leaves the preview empty.
            if (dropbox)
                viaDownload();
            else
                shown(QImage());
            return;
        }
        s->fetchPicture(*p, this, [shown, dropbox, viaDownload](Result<QImage> fetched) {
            const QImage picture = fetched.valueOr(QImage());
            if (picture.isNull() && dropbox)
                viaDownload();
            else
                shown(picture);
        });
    });
}

void CloudBrowser::openCloudPreview()
{
    Q_EMIT photoRequested(m_tab.cloudPreview, m_tab.fileName);
}

void CloudBrowser::openPicturePreview()
{
    Q_EMIT photoRequested(m_tab.picturePreview, m_tab.fileName);
}

// Transfers ------------------------------------------------------------

void CloudBrowser::addFolder()
{
    if (m_tab.busy)
        return;
    const std::optional<QString> value
        = m_prompter.inputText(QStringLiteral("Name"), QStringLiteral("Name for new folder"), QString());
    if (!value || value->isEmpty())
        return;
    CloudStorage *s = storage();
    if (!s)
        return;
    const CloudItem *selected = selectedItem();
    // A copy of the selected folder is taken; when a file or nothing is selected, the folder is
    // created at the top.
    std::optional<CloudItem> parent;
    if (selected && selected->isFolder)
        parent = *selected;
    // The tree is rebuilt from the storage's list once the folder exists.
    s->createFolder(parent ? &*parent : nullptr, *value, beginOperation(), [this](Status created) {
        if (!created) {
            fail(created.error());
            return;
        }
        fillTree();
        expandAndColorTree();
        setBusy(false);
        Q_EMIT idle();
    });
}

void CloudBrowser::uploadFiles()
{
    if (m_tab.busy)
        return;
    // Files go into the folder chosen in the tree: without one there is nowhere to put them, so say so before
    // asking which files.
    if (!storage() || !selectedItem()) {
        // The notice differs depending on whether the user has signed in.
        m_prompter.notify(m_signedIn ? kUploadNeedsFolder : kUploadNeedsConnect);
        return;
    }
    const QStringList files
        = m_prompter.openFiles(QStringLiteral("Open"), qtDialogFilter(DialogFilters::AllFiles), true);
    if (files.isEmpty())
        return;
    auto run = std::make_shared<UploadRun>();
    run->files = files;
    run->storage = storage();
    // Every file of one choice goes to the node selected at the start.
    if (const CloudItem *selected = selectedItem()) {
        run->hasTarget = true;
        run->target = *selected;
    }
    run->operation = beginOperation();
    uploadNext(run);
}

// Uploads the chosen files one after another; each file's callback starts the next, and the run
// ends busy when the list is done.
void CloudBrowser::uploadNext(std::shared_ptr<UploadRun> run)
{
    if (run->next >= run->files.size()) {
        setBusy(false);
        Q_EMIT idle();
        return;
    }
    const QString path = run->files[run->next++];
    // The displayed and logged name is the part after the state's path delimiter.
    const QString name = afterLast(QDir::toNativeSeparators(path), m_state.pathDelimiterChar);
    m_tab.progressValue = 0;
    m_tab.progressVisible = true;
    m_tab.changed();
    auto finish = [this, run, path, name](bool handed) {
        m_tab.progressVisible = false;
        m_tab.progressText = QStringLiteral("Uploading File - ") + name;
        m_tab.changed();
        if (handed) {
            m_log.addEntry(QStringLiteral("U"), name,
                QStringLiteral("Uploaded ") + name + QStringLiteral(" on ") + dateTimeText(m_clock.now()),
                path, QStringLiteral("Uploaded"));
        }
        uploadNext(run);
    };
    // With no target, or with the storage gone, the file is skipped without logging and the next
    // one runs.
    if (!run->hasTarget || !run->storage) {
        finish(false);
        return;
    }
    m_uploading = true;
    run->storage->upload(&run->target, path, run->operation, [this, finish](Result<CloudItem> uploaded) {
        m_uploading = false;
        if (!uploaded) {
            // The failed file is not logged, and nothing after it runs.
            fail(uploaded.error());
            return;
        }
        try {
            fillTree();
            expandAndColorTree();
            finish(true);
        } catch (const TovalenError &e) {
            fail(e.message());
        }
    });
}

// The bar follows every transfer, but the text changes only during uploads.
void CloudBrowser::showUploadProgress(const QString &, qint64 position, qint64 total)
{
    m_tab.progressValue = position;
    m_tab.progressMax = total;
    if (m_uploading)
        m_tab.progressText = QString::number(position) + QStringLiteral(" of ") + QString::number(total)
            + QStringLiteral(" uploaded");
    m_tab.changed();
}

void CloudBrowser::downloadSelected()
{
    if (m_tab.busy)
        return;
    const CloudItem *selected = selectedItem();
    CloudStorage *s = storage();
    if (!selected || selected->isFolder || !s)
        return;
    const CloudItem item = *selected;
    m_catalogue.classifyFile(item.name);
    // The save filter follows m_state.fileKind, which is read right after the catalogue classifies
    // the name.
    const QString saveFilter = m_state.fileKind == FileKind::Picture ? kPictureFilter : kGeneralFilter;
    // The service's name becomes a bare name: nothing it holds can leave the chosen folder.
    // The second filter entry first; "jpg" for a name typed without an extension.
    const QString path = m_prompter.saveFileWith(QStringLiteral("Save"), qtDialogFilter(saveFilter),
        m_state.sendFilePath + bareName(item.name), 1, QStringLiteral("jpg"));
    if (path.isEmpty())
        return;
    m_tab.progressValue = 0;
    m_tab.progressVisible = true;
    m_tab.changed();
    s->download(item, path, beginOperation(), [this, item, path](Status downloaded) {
        if (!downloaded) {
            fail(downloaded.error());
            return;
        }
        m_tab.progressVisible = false;
        m_tab.progressText.clear();
        setBusy(false);
        // The notice and the log entry are queued, so they run after this download callback has
        // returned.
        later([this, item, path] {
            m_prompter.notify(QStringLiteral("File ") + item.name + QStringLiteral(" downloaded"));
            const QString name = afterLast(QDir::toNativeSeparators(path), m_state.pathDelimiterChar);
            m_log.addEntry(QStringLiteral("D"), name,
                name + QStringLiteral(" Downloaded on ") + createdText(item), path,
                QStringLiteral("DownLoaded"));
            Q_EMIT idle();
        });
    });
}

void CloudBrowser::deleteSelected()
{
    if (m_tab.busy)
        return;
    const CloudItem *selected = selectedItem();
    CloudStorage *s = storage();
    if (!selected || !s)
        return;
    const CloudItem item = *selected;
    if (!m_prompter.askYesNo(QStringLiteral("Are you sure to delete item:") + item.name))
        return;
    // What the log needs is taken before the item goes.
    const QString name = afterLast(item.name, m_state.pathDelimiterChar);
    const QString created = createdText(item);
    // The service's path is logged as it is shown.
    const QString path = shownName(item.path);
    // The item is removed from the tree only after the service confirms the deletion; a selection
    // that pointed at it is cleared.
    s->deleteItem(item, beginOperation(), [this, item, name, created, path](Status deleted) {
        if (!deleted) {
            fail(deleted.error());
            return;
        }
        tree.removeItem(item.id);
        if (m_selected == item.id)
            m_selected.clear();
        // A failure to log is shown through fail, which also clears busy and emits idle.
        try {
            m_log.addEntry(QStringLiteral("X"), name, name + QStringLiteral(" Deleted ") + created, path,
                QStringLiteral("Deleted"));
        } catch (const TovalenError &e) {
            fail(e.message());
            return;
        }
        setBusy(false);
        Q_EMIT idle();
    });
}
