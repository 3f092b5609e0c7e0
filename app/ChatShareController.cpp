/*
 * Builds and wires the Chat / Share tab. The share panel and files core exist from construction.
 * The LAN layer, message box, notifier, peer link, sender and receiver exist only after startLan,
 * so the accessors and slots that use them need startLan first. Page signals reach the cores
 * through connectGuarded with the prompter. Files handed in from outside go through offerFiles: it
 * appends them to the share list and asks the user for a peer, polling until one is listed and
 * queueing offers that come while the question is open.
 */
#include "app/ChatShareController.h"

#include "app/ChatSharePage.h"
#include "app/LanKnownComputers.h"
#include "common/DateTimeText.h"
#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "files/FilesCore.h"
#include "files/PictureFiles.h"
#include "files/ui/SharePane.h"
#include "files/ui/ShareViews.h"
#include "lan/MessageBox.h"
#include "lan/MessageSender.h"
#include "lan/OfflineLan.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/ui/ConversationPane.h"
#include "lan/ui/NotificationPlayer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

// How long files handed over at the start wait for the first peer to be found.
constexpr int kFirstPeerWaitMs = 15000;
// The gap between looks at the peer list while offered files wait for a first peer.
constexpr int kLookAgainMs = 500;

} // namespace

ChatShareController::ChatShareController(AppState &state, ProgramTables &tables, Clock &clock,
    Prompter &prompter, Shell &shell, ChatSharePage &page, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_tables(tables)
    , m_clock(clock)
    , m_prompter(prompter)
    , m_shell(shell)
    , m_page(page)
{
    ConversationPane *conversation = &page.conversation();
    // The views are a QObject child of this controller; the callback they get writes text into the
    // conversation pane's message field.
    m_views = new ShareViews(
        page.share(), [conversation](const QString &text) { conversation->setMessageText(text); }, prompter,
        this);
    // The files core is built over those views, so m_views must exist first.
    m_files = std::make_unique<FilesCore>(state, tables, clock, prompter, shell, *m_views);
    // The default opener asks the desktop to open the folder as a local-file URL; being a public
    // member, it can be replaced.
    openFolder = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    connectSharePanel();
    connectGuarded(&page, &ChatSharePage::openReceivedFolderRequested, this, prompter,
        &ChatShareController::openReceivedFolder);
}

ChatShareController::~ChatShareController()
{
    // These work on the layer, the message box and the files core: they go first.
    m_receiver.reset();
    m_sender.reset();
    m_link.reset();
}

void ChatShareController::setPhotoWindow(PhotoWindow *photo)
{
    m_views->setPhotoWindow(photo);
}

void ChatShareController::buildFileTypeTables()
{
    m_files->catalogue.buildTables();
}

void ChatShareController::connectSharePanel()
{
    SharePane *pane = &m_page.share();
    SharePanel *share = &m_files->share;
    // The pane shows the share panel's three list models directly; the picture is pushed now and
    // again on every pictureChanged.
    pane->setModels(&share->pictureList, &share->fileList, &share->statusList);
    connect(share, &SharePanel::pictureChanged, pane, [share, pane] { pane->setPicture(share->picture()); });
    pane->setPicture(share->picture());

    SharePanelController &panel = m_files->panel;
    Records &records = m_files->records;
    // A shorthand: every pane request below runs its handler through connectGuarded with the
    // prompter.
    auto on = [this, pane](
                  auto signal, auto handler) { connectGuarded(pane, signal, this, m_prompter, handler); };
    on(&SharePane::openPictureRequested, [&panel] { panel.openPicture(); });
    on(&SharePane::savePictureRequested, [&panel] { panel.savePanelPicture(); });
    on(&SharePane::pictureDoubleClicked, [&panel] { panel.showPhoto(); });
    on(&SharePane::pictureRowOpened, [&panel](int row) { panel.openListedPicture(row); });
    on(&SharePane::openFilesRequested, [&panel] { panel.chooseFiles(); });
    // A file still arriving, or one that never did, has nothing on disk to open.
    on(&SharePane::fileRowOpened, [&panel, share](int row) {
        if (!ResourceReceiver::isArrivalRow(*share, row))
            panel.openFile(row);
    });
    on(&SharePane::deleteFilesRequested, [&panel] { panel.deleteTickedFiles(); });
    on(&SharePane::copyFilesRequested, [&panel] { panel.copyTickedFiles(); });
    on(&SharePane::favoriteRequested,
        [&records, pane] { records.addTickedToFavorites(pane->selectedFileRow()); });
    on(&SharePane::playRequested, [&panel] { panel.resumeMedia(); });
    on(&SharePane::stopRequested, [&panel] { panel.stopMedia(); });
    on(&SharePane::selectAllToggled, [&panel](bool checked) { panel.tickAllFiles(checked); });
    on(&SharePane::filesDropped, [&panel](const QStringList &paths) { panel.addFiles(paths); });
}

void ChatShareController::startLan(const LanFactory &makeLan)
{
    // Without a factory an OfflineLan is used, so every later member still has a layer to hold.
    if (makeLan)
        m_lan = makeLan(m_state);
    else
        m_lan = std::make_unique<OfflineLan>();
    m_knownComputers = std::make_unique<LanKnownComputers>(*m_lan);
    m_messageBox = std::make_unique<MessageBox>(m_page.conversation().messageDocument());
    m_notifier = std::make_unique<NotificationPlayer>();
    // Each object is made after what it is given: the link needs the layer, the sender needs the
    // link and the files core, and the receiver needs the message box and notifier.
    m_link = std::make_unique<PeerLink>(m_state, *m_lan);
    m_sender = std::make_unique<MessageSender>(
        m_state, *m_lan, *m_link, m_files->share, m_files->records, m_clock, m_prompter, m_shell);
    m_receiver = std::make_unique<ResourceReceiver>(m_state, m_tables.users, m_tables.mailAccounts,
        m_files->share, m_files->records, *m_messageBox, *m_notifier, m_clock, m_shell);
    // The conversation's peer list shows the link's model, which lives until the link is reset.
    m_page.conversation().setPeerModel(&m_link->peers);
    connect(m_receiver.get(), &ResourceReceiver::arrived, this, &ChatShareController::arrived);
    connect(m_notifier.get(), &NotificationPlayer::playbackFailed, this,
        [this](const QString &message) { m_shell.setStatusText(message); });
    // Connections come last, once every object they reference exists.
    connectConversation();
    connectLan();
}

void ChatShareController::connectConversation()
{
    ConversationPane *conversation = &m_page.conversation();
    SharePane *pane = &m_page.share();
    connectGuarded(conversation, &ConversationPane::peerChosen, this, m_prompter,
        [this](int row) { m_link->choosePeer(row); });
    connect(m_link.get(), &PeerLink::chosenChanged, conversation, &ConversationPane::showChosenPeer);
    connect(m_link.get(), &PeerLink::sendButtonsEnabled, &m_page, &ChatSharePage::setSendEnabled);
    connectGuarded(conversation, &ConversationPane::addAddressRequested, this, m_prompter,
        &ChatShareController::addPeerAddress);
    connectGuarded(conversation, &ConversationPane::sendMessageRequested, this, m_prompter,
        &ChatShareController::sendMessage);
    connectGuarded(
        pane, &SharePane::sendPictureRequested, this, m_prompter, [this] { m_sender->sendPhoto(); });
    connectGuarded(pane, &SharePane::sendFilesRequested, this, m_prompter, &ChatShareController::sendFiles);
    connect(m_sender.get(), &MessageSender::messageDelivered, this, &ChatShareController::showSentMessage);
    connectGuarded(conversation, &ConversationPane::deleteKeyPressed, this, m_prompter,
        [this, conversation] { m_messageBox->keepOnly(conversation->selectedMessageText()); });
    connectGuarded(
        &m_page, &ChatSharePage::refreshPeersRequested, this, m_prompter, &ChatShareController::findPeers);
}

void ChatShareController::connectLan()
{
    // QApplication keeps override cursors on a stack, so each busy true pushes one and each false
    // pops one; the two must come in pairs.
    connect(m_sender.get(), &MessageSender::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // Received items arrive queued, outside the link's own signals; their errors still go to a box that
    // does not wait, so no nested event loop runs while the link may go away.
    connectGuardedNetwork(m_lan.get(), &LanLayer::resourceReceived, this, m_prompter,
        [this](const tethering::RemoteResource &resource) { m_receiver->receive(resource); });
    // Received pictures and files are worked off the window's thread; a failure there arrives later.
    connect(m_receiver.get(), &ResourceReceiver::failed, this,
        [this](const QString &message) { m_prompter.showErrorNonModal(message); });
    // The layer gets the received-files folder now; the filter below keeps it in step afterwards.
    m_lan->setIncomingFolder(m_state.sendFilePath);
    m_lan->setStreamFilter(
        [this](const tethering::RemoteProfile &from, const QString &description, qint64 size) {
            // The received-files folder may have changed in Options: stage where the file will be kept.
            if (m_state.sendFilePath != m_incomingFolder) {
                m_incomingFolder = m_state.sendFilePath;
                m_lan->setIncomingFolder(m_incomingFolder);
            }
            QString refusal;
            // The receiver decides whether the stream is admitted and gives refusal text; that
            // text goes back to the layer as it is.
            guardedNetwork(m_prompter, [&] { refusal = m_receiver->admit(from, description, size); });
            return refusal;
        });
    // Recorded here, so the filter's first call compares against the folder just given to the
    // layer.
    m_incomingFolder = m_state.sendFilePath;
    connect(m_lan.get(), &LanLayer::receiveProgress, m_receiver.get(), &ResourceReceiver::showProgress);
    connect(m_lan.get(), &LanLayer::receiveAbandoned, m_receiver.get(), &ResourceReceiver::showAbandoned);
    connect(m_lan.get(), &LanLayer::endProfilesDiscovery, this,
        [this] { m_receiver->notePeers(m_lan->remoteProfiles()); });
    connect(m_lan.get(), &LanLayer::pairingSuspended, this,
        [this](const QString &message) { m_shell.setStatusText(message); });
    connect(m_lan.get(), &LanLayer::knownManagersFull, this, [this] {
        m_shell.setStatusText(LanKnownComputers::refusalNotice(m_lan->knownManagersUnreadable()));
    });
}

void ChatShareController::joinLan()
{
    // The layer is enabled with the profile text before peer discovery starts.
    m_lan->enable(m_state.profileText);
    findPeers();
}

void ChatShareController::findPeers()
{
    m_link->findPeers();
}

void ChatShareController::setLanPassword(const QString &password)
{
    m_lan->setPassword(password);
}

void ChatShareController::addPeerAddress()
{
    const std::optional<QString> text = m_prompter.inputText(QStringLiteral("Add by address"),
        QStringLiteral("Host name or IP address of a computer running Tovalen, optionally followed by :port"),
        QString());
    // A cancelled dialog or a blank entry does nothing; any problem text the link returns is shown
    // to the user.
    if (!text || text->trimmed().isEmpty())
        return;
    if (const QString problem = m_link->addPeerAddress(*text); !problem.isEmpty())
        m_prompter.notify(problem);
}

void ChatShareController::sendMessage()
{
    const QString text = m_page.conversation().composedText();
    // An empty field gives an empty list, since splitting an empty string would give one empty
    // line.
    m_sender->sendMessage(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

void ChatShareController::showSentMessage(const QString &to, const QStringList &lines, const QDateTime &when)
{
    // The sender's own lines, headed so that they never pass for a peer's.
    m_messageBox->appendLine(QStringLiteral("Me to %1 at %2:").arg(to, dateTimeText(when)));
    for (const QString &line : lines)
        m_messageBox->appendLine(line);
    // What was typed after pressing Send stays to be sent.
    ConversationPane &conversation = m_page.conversation();
    // Compared whole: sending "hi" and then typing "hi there" before delivery leaves the field as
    // it is.
    if (conversation.composedText() == lines.join(QLatin1Char('\n')))
        conversation.clearComposedText();
}

void ChatShareController::sendFiles()
{
    m_sender->sendTickedFiles(m_page.share().selectedFileRow());
}

void ChatShareController::openReceivedFolder()
{
    // Read now: the folder may have changed in Options since the start.
    const QString folder = QDir::cleanPath(m_state.sendFilePath);
    // cleanPath of an empty setting stays empty, and then nothing is opened.
    if (folder.isEmpty())
        return;
    // A missing folder is made first; the user is told only if that fails.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        m_shell.setStatusText(
            QStringLiteral("The received files folder %1 does not exist and cannot be made.").arg(folder));
        return;
    }
    // A missing opener and one that returns false both end with the folder's path in the status
    // bar.
    if (!openFolder || !openFolder(folder))
        m_shell.setStatusText(
            QStringLiteral("No program on this computer opened the received files folder; it is %1.")
                .arg(folder));
}

QList<int> ChatShareController::addFilesToSend(const QStringList &paths)
{
    QList<int> rows;
    for (const QString &path : paths) {
        // Each path's row is taken as the file count just before it is added. With 3 files listed,
        // two new paths get rows 3 and 4, which holds while addFiles appends one row per path.
        rows << m_files->share.fileCount();
        m_files->panel.addFiles({ path });
    }
    return rows;
}

void ChatShareController::offerFiles(const QStringList &paths)
{
    QStringList files, leftOut;
    // Folders and missing paths are left out and reported by name; only regular files go on.
    for (const QString &path : paths) {
        if (QFileInfo(path).isFile())
            files << path;
        else
            leftOut << QFileInfo(path).fileName();
    }
    // The tab is shown even when nothing is left to add, so the status note is seen.
    m_shell.setActiveTab(Shell::ChatShareTab);
    if (!leftOut.isEmpty())
        m_shell.setStatusText(
            QStringLiteral("Only files can be sent; left out: %1").arg(leftOut.join(QStringLiteral(", "))));
    if (files.isEmpty())
        return;
    const QList<int> rows = addFilesToSend(files);
    // While a peer question is open, the new rows wait their turn in m_waitingOffers rather than
    // opening a second question.
    if (m_askingPeer) {
        m_waitingOffers.append(rows);
        return;
    }
    // The first offer waits up to 15 seconds for a peer to appear.
    askPeerFor(rows, QDeadlineTimer(kFirstPeerWaitMs));
}

void ChatShareController::askPeerFor(const QList<int> &rows, QDeadlineTimer lookUntil)
{
    // With nobody listed, look again every 500 ms until the deadline, then leave the files in the
    // list with a status note.
    if (m_link->peers.count() == 0) {
        if (!lookUntil.hasExpired()) {
            QTimer::singleShot(kLookAgainMs, this, [this, rows, lookUntil] { askPeerFor(rows, lookUntil); });
            return;
        }
        m_shell.setStatusText(
            QStringLiteral("No peer was found to send the files to; they wait in the list for Send Files."));
        return;
    }
    QStringList names;
    // Names and profiles are copied now because the model may change while the choice is open.
    QList<tethering::RemoteProfile> listed;
    for (int row = 0; row < m_link->peers.count(); ++row) {
        names << m_link->peers.text(row);
        listed << m_link->peers.profile(row);
    }
    // The flag spans the chooseOne call, so offerFiles, if it runs meanwhile, queues its rows
    // instead of asking again.
    m_askingPeer = true;
    const std::optional<int> picked = m_prompter.chooseOne(
        QStringLiteral("Send with Tovalen"), QStringLiteral("Send %1 file(s) to:").arg(rows.size()), names);
    m_askingPeer = false;
    // A cancelled choice or an index outside the copied list sends nothing.
    if (picked && *picked >= 0 && *picked < listed.size()) {
        // The list may have been rebuilt while the user looked at it: the peer picked, wherever it is now.
        int row = -1;
        // Finds the picked profile by equality in the current list, stopping at the first match.
        for (int r = 0; r < m_link->peers.count() && row < 0; ++r)
            if (m_link->peers.profile(r) == listed.at(*picked))
                row = r;
        if (row < 0) {
            m_shell.setStatusText(QStringLiteral("%1 left the network; the files were not sent.")
                                      .arg(userFromProfileText(names.at(*picked))));
        } else {
            m_link->choosePeer(row);
            // The found row becomes the link's chosen peer, and the rows go to the sender under
            // the remoteUser setting.
            m_sender->sendFileRows(rows, m_link->chosenProfile(), m_state.remoteUser);
        }
    }
    // One queued offer is taken per question answered, on the next event-loop turn. Its deadline
    // is already expired, so it asks at once or reports that no peer was found, without waiting.
    if (!m_waitingOffers.isEmpty()) {
        const QList<int> next = m_waitingOffers.takeFirst();
        QTimer::singleShot(0, this, [this, next] { askPeerFor(next, QDeadlineTimer(0)); });
    }
}

void ChatShareController::sendAccount(const Catalogue::Account &account)
{
    m_sender->sendAccount(account);
}

void ChatShareController::showPicture(const QString &path)
{
    // The caption is the file name, " - " and the local user, for example "cat.jpg - " followed by
    // that user.
    const QImage picture = loadPicture(path);
    m_files->share.setPicture(
        picture, QFileInfo(path).fileName() + QStringLiteral(" - ") + m_state.localUser);
    m_files->share.setPicturePath(path);
    m_shell.setActiveTab(Shell::ChatShareTab);
}

void ChatShareController::showPhoto(const QImage &picture, const QString &caption)
{
    m_files->share.setPictureImage(picture);
    m_views->showPhoto(picture, caption);
}

void ChatShareController::applyMessageColor()
{
    // The stock colour is what every user has who never chose one; on the styles' light boxes it would
    // not read, so the box then wears the style's own text colour, which does.
    if (m_state.fontColor == AppState().fontColor)
        m_page.conversation().useStyleMessageColor();
    else
        m_page.conversation().setMessageColor(QColor::fromRgba(m_state.fontColor));
}

void ChatShareController::applyMessageFont()
{
    QFont font = m_page.conversation().messageFont();
    font.setFamily(m_state.fontName);
    // A size of zero or less keeps the pane's current point size.
    if (m_state.fontSize > 0)
        font.setPointSize(m_state.fontSize);
    // The Options window edits both flags, so a cleared one must show too.
    font.setBold(m_state.fontBold);
    font.setItalic(m_state.fontItalic);
    m_page.conversation().setMessageFont(font);
    // The colour is applied again after the font is set.
    applyMessageColor();
}

KnownComputers &ChatShareController::knownComputers()
{
    // Valid only after startLan, which creates the known computers.
    return *m_knownComputers;
}

QAbstractItemModel *ChatShareController::peerModel()
{
    // Valid only after startLan, which creates the link that owns this model.
    return &m_link->peers;
}
