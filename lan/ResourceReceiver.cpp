/*
 * Handles what peers send: pictures, text messages, files and mail accounts, told apart by the
 * kind of each description. admit screens an offer before transfer by kind, block list, size and
 * file name. receive then routes the content: pictures are decoded on a worker thread, and
 * anything that arrives while a picture waits is queued in m_waiting, so arrivals are handled in
 * order. Each handler accepts the sender's receipt only once the content is shown or stored, and
 * otherwise refuses it with a reason. A file on its way gets a share panel row with its progress;
 * the row gives way to the saved file, or becomes a "Not received" row, and only a limited number
 * of those rows are kept. Block decisions use the users table and a BlockedPeers group in
 * Tovalen.ini, which maps a manager identifier to the blocked name it used.
 */
#include "lan/ResourceReceiver.h"

#include "common/Clock.h"
#include "common/DateTimeText.h"
#include "common/Errors.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "data/Startup.h"
#include "data/Table.h"
#include "files/Records.h"
#include "files/SharePanel.h"
#include "files/ThumbnailModel.h"
#include "lan/MessageBox.h"
#include "lan/MessageCatalogue.h"
#include "lan/Notifier.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QSettings>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

Notifier::~Notifier() = default;

namespace {

const QString kNotTaken = QStringLiteral("The peer did not take the content.");
// Arrival rows have an empty tag and are recognized by these status prefixes.
const QString kReceivingPrefix = QStringLiteral("Receiving ");
const QString kNotReceivedPrefix = QStringLiteral("Not received: ");

// Text from a peer on one line of a row or the status bar: a line, not a page, and no line breaks.
QString oneLine(const QString &text, qsizetype most = 80)
{
    // Example: with most = 80, a 100-character text keeps its first 79 characters plus an
    // ellipsis. Control characters such as line breaks and tabs become spaces.
    QString line = text.size() > most ? text.left(most - 1) + QChar(0x2026) : text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return line;
}

// Throws FileError when the file cannot be opened or is larger than cap, and reads at most cap
// bytes.
QByteArray readAll(const QString &path, qint64 cap)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read the received data: %1").arg(file.errorString()));
    if (file.size() > cap)
        throw FileError(QStringLiteral("The received data is larger than %1 bytes.").arg(cap));
    return file.read(cap);
}

// A name held by anything, a dangling symbolic link included, is taken.
bool taken(const QString &path)
{
    // QFileInfo::exists follows links, so isSymLink is what catches a link whose target is gone.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Renames without ever replacing what is at `to` (not even a link).
bool renameNoReplace(const QString &from, const QString &to)
{
    // renameat2 with RENAME_NOREPLACE fails with EEXIST when anything is at the target. On failure
    // it returns false and leaves errno for the caller to read.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
               QFile::encodeName(to).constData(), RENAME_NOREPLACE)
        == 0;
}

// Moves a complete received file to its final name without ever replacing a
// file there. Across file systems the copy goes to a temporary name first.
bool moveIntoPlace(const QString &from, const QString &to, QString *error)
{
    // This is the move within one file system; the errno it leaves decides which branch below
    // runs.
    if (renameNoReplace(from, to))
        return true;
    if (errno == EEXIST) {
        *error = QStringLiteral("\"%1\" already exists.").arg(to);
        return false;
    }
    // EXDEV means the two paths are on different file systems, which the copy below handles; any
    // other error is reported as it is.
    if (errno != EXDEV) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // The temporary file goes in the target's directory, so the final rename stays within one file
    // system.
    QTemporaryFile out(QFileInfo(to).absolutePath() + QStringLiteral("/.receiving-XXXXXX"));
    if (!out.open()) {
        *error = out.errorString();
        return false;
    }
    QByteArray chunk;
    // Copies in 1 MiB chunks and flushes after each one, so a full disk is caught here. On an
    // early return, the QTemporaryFile removes its partial copy.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size() || !out.flush()) {
            *error = out.errorString();
            return false;
        }
    }
    // The final step keeps the no-replace rule, so a file that appeared at `to` during the copy
    // makes it fail.
    if (!renameNoReplace(out.fileName(), to)) {
        *error = errno == EEXIST ? QStringLiteral("\"%1\" already exists.").arg(to)
                                 : QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

// A resource without a receipt is not answered. An empty refusal accepts the resource; any other
// text refuses it with that text.
void answer(const tethering::RemoteResource &resource, const QString &refusal)
{
    if (!resource.receipt)
        return;
    if (refusal.isEmpty())
        resource.receipt->accept();
    else
        resource.receipt->refuse(refusal);
}

} // namespace

ResourceReceiver::ResourceReceiver(AppState &state, Table &users, Table &mailAccounts, SharePanel &share,
    Records &records, MessageBox &messages, Notifier &notifier, Clock &clock, Shell &shell, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_users(users)
    , m_mailAccounts(mailAccounts)
    , m_share(share)
    , m_records(records)
    , m_messages(messages)
    , m_notifier(notifier)
    , m_clock(clock)
    , m_shell(shell)
{ }

// Decoding of a picture starts at once. Other kinds are handled at once only when nothing is
// waiting; otherwise they queue behind the waiting items, and their empty future tells
// handleWaiting that they are not pictures.
void ResourceReceiver::receive(const tethering::RemoteResource &resource)
{
    if (Catalogue::kindOf(resource.description) == Catalogue::Kind::Photo)
        receivePhoto(resource);
    else if (m_waiting.empty())
        handle(resource);
    else
        m_waiting.push_back({ resource, {}, {}, {} });
}

// The refusal text for each kind is set before its handler runs, so a thrown error is answered
// with that text plus the error's message. The error also ends the status figure and the arrival
// row, and is then thrown on to the caller.
void ResourceReceiver::handle(const tethering::RemoteResource &resource)
{
    QString refusal;
    try {
        switch (Catalogue::kindOf(resource.description)) {
        case Catalogue::Kind::Text:
            refusal = QStringLiteral("The peer could not show the message.");
            receiveText(resource);
            break;
        case Catalogue::Kind::File:
            refusal = QStringLiteral("The peer could not save the file.");
            receiveFile(resource);
            break;
        case Catalogue::Kind::EMail:
            refusal = QStringLiteral("The peer could not store the mail account.");
            receiveAccount(resource);
            break;
        case Catalogue::Kind::None:
        case Catalogue::Kind::Photo: // receive() takes pictures
            answer(resource, kNotTaken);
            break;
        }
    } catch (const TovalenError &e) {
        answer(resource, refusal + QLatin1Char(' ') + e.message());
        arrivalEnded(kNotReceivedPrefix + e.message());
        endArrivalRow(arrivalKey(resource.from, resource.description), kNotReceivedPrefix + e.message());
        throw;
    }
}

// Returns the sender named in the description: for text it is everything after the first four
// characters, and for pictures and files it is given only when the header splits. Accounts name no
// sender.
QString ResourceReceiver::claimedSender(const QString &description) const
{
    switch (Catalogue::kindOf(description)) {
    case Catalogue::Kind::Photo: {
        const Catalogue::PhotoHeader h = Catalogue::splitPhoto(description.mid(5));
        return h.split ? h.sender : QString();
    }
    case Catalogue::Kind::Text:
        return description.mid(4);
    case Catalogue::Kind::File: {
        const Catalogue::FileHeader h = Catalogue::splitFile(description.mid(4));
        return h.split ? h.sender : QString();
    }
    default:
        return {};
    }
}

// Returns empty to take the offer, or otherwise the refusal. The checks run in this order: unknown
// kind, block list, size cap for the kind, then the file name.
QString ResourceReceiver::admit(const tethering::RemoteProfile &from, const QString &description, qint64 size)
{
    const Catalogue::Kind kind = Catalogue::kindOf(description);
    if (kind == Catalogue::Kind::None)
        return kNotTaken;
    // A blocked sender learns no more than that it was not taken.
    if (blocked(claimedSender(description), from))
        return kNotTaken;
    switch (kind) {
    case Catalogue::Kind::Text:
    case Catalogue::Kind::EMail:
        if (size > kTextCap)
            return QStringLiteral("A message or mail account may be at most 1 MiB.");
        break;
    case Catalogue::Kind::Photo:
        if (size > kPictureCap)
            return QStringLiteral("A picture may be at most 64 MiB.");
        break;
    case Catalogue::Kind::File: {
        const Catalogue::FileHeader h = Catalogue::splitFile(description.mid(4));
        // Without a sender in the header, the whole rest of the description is checked as the
        // name, just as receiveFile will use it.
        const QString problem
            = Catalogue::receivedNameProblem(Catalogue::bareFileName(h.split ? h.left : description.mid(4)));
        if (!problem.isEmpty())
            return problem;
        break;
    }
    case Catalogue::Kind::None:
        break;
    }
    return {};
}

// True only when locate finds the name and the UserActive field then reads true.
bool ResourceReceiver::isUserBlocked(const QString &userName)
{
    return m_users.locate(QStringLiteral("UserName"), userName)
        && m_users.field(QStringLiteral("UserActive")).toBool();
}

// Counts share rows whose tag starts with the name, so rows tagged "a.txt@2" also count toward
// "a.txt". Received files carry their saved name as their tag.
int ResourceReceiver::countSameReceived(const QString &name) const
{
    int n = 0;
    for (int row = 0; row < m_share.fileCount(); ++row) {
        if (m_share.fileList.tag(row).startsWith(name))
            ++n;
    }
    return n;
}

// Checks in order: the bypass flag, the link's user (whose manager identifier is then remembered),
// the claimed sender, and finally the name remembered for the manager. Example: a peer blocked as
// "ann" that now calls itself "bob" passes the first two checks, but BlockedPeers maps its manager
// to "ann", so it is still blocked.
bool ResourceReceiver::blocked(const QString &claimedSender, const tethering::RemoteProfile &from)
{
    if (m_state.bypassBlockList)
        return false;
    const QString linkUser = userFromProfileText(from.profileText);
    if (!linkUser.isEmpty() && isUserBlocked(linkUser)) {
        rememberBlocked(from.managerIdentifier, linkUser);
        return true;
    }
    if (!claimedSender.isEmpty() && isUserBlocked(claimedSender))
        return true;
    // A blocked peer that took another name is still the same peer.
    const QString known = blockedName(from.managerIdentifier);
    return !known.isEmpty() && isUserBlocked(known);
}

// Remembers the managers of blocked users as soon as they are listed, so a later change of name
// does not get them through.
void ResourceReceiver::notePeers(const QList<tethering::RemoteProfile> &profiles)
{
    for (const tethering::RemoteProfile &profile : profiles) {
        const QString user = userFromProfileText(profile.profileText);
        if (!user.isEmpty() && isUserBlocked(user))
            rememberBlocked(profile.managerIdentifier, user);
    }
}

QString ResourceReceiver::iniPath() const
{
    return m_state.rootPath + QStringLiteral("/Tovalen.ini");
}

void ResourceReceiver::rememberBlocked(const QString &managerIdentifier, const QString &userName)
{
    // An empty identifier is skipped, and so is an unchanged entry, which saves a write to the ini
    // file.
    if (managerIdentifier.isEmpty() || blockedName(managerIdentifier) == userName)
        return;
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("BlockedPeers"));
    ini.setValue(managerIdentifier, userName);
}

QString ResourceReceiver::blockedName(const QString &managerIdentifier) const
{
    // An empty identifier, or a manager that was never blocked, gives an empty name.
    if (managerIdentifier.isEmpty())
        return {};
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("BlockedPeers"));
    return ini.value(managerIdentifier).toString();
}

void ResourceReceiver::playNotification()
{
    // Plays only when the path is not blank and names a regular file.
    if (!m_state.soundFilePath.trimmed().isEmpty() && QFileInfo(m_state.soundFilePath).isFile())
        m_notifier.play(m_state.soundFilePath);
}

// Returns the file or picture name and the sender, each cut to one line. The sender falls back to
// the link's user. Text and accounts return empty names, which makes callers skip progress for
// them.
ResourceReceiver::ShownNames ResourceReceiver::shownNames(
    const tethering::RemoteProfile &from, const QString &description)
{
    QString name;
    QString sender;
    switch (Catalogue::kindOf(description)) {
    case Catalogue::Kind::File: {
        const Catalogue::FileHeader h = Catalogue::splitFile(description.mid(4));
        name = Catalogue::bareFileName(h.split ? h.left : description.mid(4));
        if (name.isEmpty())
            name = QStringLiteral("received file");
        sender = h.split ? h.sender : QString();
        break;
    }
    case Catalogue::Kind::Photo: {
        const Catalogue::PhotoHeader h = Catalogue::splitPhoto(description.mid(5));
        name = h.split ? h.name : QStringLiteral("a picture");
        sender = h.split ? h.sender : QString();
        break;
    }
    default: // text and accounts are small: they are there before anyone could read a figure
        return {};
    }
    if (sender.isEmpty())
        sender = userFromProfileText(from.profileText);
    return { oneLine(name), oneLine(sender) };
}

// The newline keeps the manager identifier apart from the description.
QString ResourceReceiver::arrivalKey(const tethering::RemoteProfile &from, const QString &description)
{
    // A link carries one incoming stream at a time.
    return from.managerIdentifier + QLatin1Char('\n') + description;
}

// Received files have a non-empty tag, so they never count as arrival rows; rows out of range do
// not count either.
bool ResourceReceiver::isArrivalRow(const SharePanel &share, int row)
{
    if (row < 0 || row >= share.fileCount() || !share.fileList.tag(row).isEmpty())
        return false;
    const QString status = share.status(row);
    return status.startsWith(kReceivingPrefix) || status.startsWith(kNotReceivedPrefix);
}

// The stored row goes stale when rows above it are removed, so it is checked first and then
// searched for from the top. The first row with an empty tag, the same name and a "Receiving"
// status is taken, and its index is stored. Returns -1 when the row is gone.
int ResourceReceiver::arrivalRow(size_t index)
{
    Arrival &arrival = m_arrivals[index];
    auto holdsIt = [&](int row) {
        return row >= 0 && row < m_share.fileCount() && m_share.fileList.tag(row).isEmpty()
            && m_share.fileList.text(row) == arrival.name && m_share.status(row).startsWith(kReceivingPrefix);
    };
    if (holdsIt(arrival.row))
        return arrival.row;
    // Rows above it were taken off the list.
    for (int row = 0; row < m_share.fileCount(); ++row) {
        if (holdsIt(row)) {
            arrival.row = row;
            return row;
        }
    }
    return -1;
}

void ResourceReceiver::showProgress(
    const tethering::RemoteProfile &from, const QString &description, qint64 received, qint64 total)
{
    // Unknown totals and out-of-range counts are ignored. Percent is rounded down: 512 of 2048
    // gives 25.
    if (total <= 0 || received < 0 || received > total)
        return;
    const ShownNames shown = shownNames(from, description);
    // Text and accounts have no shown name and stop here.
    if (shown.name.isEmpty())
        return;
    const int percent = int(received * 100 / total);

    // A file has a row while it arrives; the row tells how far it is as often as a sender's row does.
    if (Catalogue::kindOf(description) == Catalogue::Kind::File) {
        const QString key = arrivalKey(from, description);
        const QString status
            = QStringLiteral("Receiving %1% of \"%2\" from %3").arg(percent).arg(shown.name, shown.sender);
        const auto it = std::find_if(
            m_arrivals.begin(), m_arrivals.end(), [&](const Arrival &a) { return a.key == key; });
        // The first report adds a row at the bottom of the panel, whose index is fileCount - 1.
        // When kMostArrivalRows arrivals already have rows, this one gets no row, but the status
        // bar below still shows its progress.
        if (it == m_arrivals.end()) {
            if (m_arrivals.size() < kMostArrivalRows) {
                m_share.addFile(shown.name, QString(), status);
                Arrival arrival { key, shown.name, m_share.fileCount() - 1, {} };
                // The timer starts when the row is created, so the row's next update waits a full
                // interval.
                arrival.shown.start();
                m_arrivals.push_back(std::move(arrival));
            }
        } else if (!it->shown.isValid() || it->shown.elapsed() >= kProgressEveryMs) {
            if (const int row = arrivalRow(size_t(it - m_arrivals.begin())); row >= 0) {
                m_share.setStatus(row, status);
                it->shown.start();
            }
        }
    }

    if (m_progressShown.isValid() && m_progressShown.elapsed() < kProgressEveryMs)
        return;
    m_progressShown.start();
    // Tells arrivalEnded that the status bar now holds a figure to replace.
    m_progressOnStatus = true;
    const QLocale locale;
    m_shell.setStatusText(QStringLiteral("Receiving \"%1\" from %2: %3 of %4 (%5%)")
                              .arg(shown.name, shown.sender, locale.formattedDataSize(received),
                                  locale.formattedDataSize(total))
                              .arg(percent));
}

void ResourceReceiver::showAbandoned(
    const tethering::RemoteProfile &from, const QString &description, const QString &reason)
{
    const ShownNames shown = shownNames(from, description);
    if (shown.name.isEmpty())
        return;
    // The reason is cut to 200 characters on one line before it goes to the row and the status
    // bar.
    const QString why = oneLine(reason, 200);
    endArrivalRow(arrivalKey(from, description), kNotReceivedPrefix + why);
    // Said even when no figure was shown yet: nothing of it will come.
    m_progressOnStatus = false;
    // Invalidated so the next arrival's first figure shows at once.
    m_progressShown.invalidate();
    m_shell.setStatusText(
        QStringLiteral("\"%1\" from %2 was not received: %3").arg(shown.name, shown.sender, why));
}

// Used once a file is saved: its progress row is removed, because the saved file gets a row of its
// own.
void ResourceReceiver::dropArrivalRow(const tethering::RemoteResource &resource)
{
    const QString key = arrivalKey(resource.from, resource.description);
    const auto it
        = std::find_if(m_arrivals.begin(), m_arrivals.end(), [&](const Arrival &a) { return a.key == key; });
    if (it == m_arrivals.end())
        return;
    if (const int row = arrivalRow(size_t(it - m_arrivals.begin())); row >= 0)
        m_share.removeFile(row);
    m_arrivals.erase(it);
}

// Turns the arrival row into a "Not received" row and remembers its name. The arrival entry is
// dropped even when its row is already gone.
void ResourceReceiver::endArrivalRow(const QString &key, const QString &status)
{
    const auto it
        = std::find_if(m_arrivals.begin(), m_arrivals.end(), [&](const Arrival &a) { return a.key == key; });
    if (it == m_arrivals.end())
        return;
    const QString name = it->name;
    const int row = arrivalRow(size_t(it - m_arrivals.begin()));
    m_arrivals.erase(it);
    if (row < 0)
        return;
    m_share.setStatus(row, status);
    m_notReceivedRows.push_back(name);
    // Past kMostNotReceivedRows, the first row with an empty tag, the oldest name and the "Not
    // received" prefix is removed.
    if (m_notReceivedRows.size() <= kMostNotReceivedRows)
        return;
    // The oldest such row makes room.
    const QString oldest = m_notReceivedRows.front();
    m_notReceivedRows.pop_front();
    for (int r = 0; r < m_share.fileCount(); ++r) {
        if (m_share.fileList.tag(r).isEmpty() && m_share.fileList.text(r) == oldest
            && m_share.status(r).startsWith(kNotReceivedPrefix)) {
            m_share.removeFile(r);
            return;
        }
    }
}

void ResourceReceiver::arrivalEnded(const QString &line)
{
    // The last figure would stay on the status bar as if the arrival were still on its way.
    if (!m_progressOnStatus)
        return;
    m_progressOnStatus = false;
    m_progressShown.invalidate();
    m_shell.setStatusText(line);
}

// Finds the picture's names and checks the block list here, then decodes on the thread pool. The
// resource waits in m_waiting until handleWaiting shows it.
void ResourceReceiver::receivePhoto(const tethering::RemoteResource &resource)
{
    const QString rest = resource.description.mid(5);
    const Catalogue::PhotoHeader header = Catalogue::splitPhoto(rest);
    if (header.split) {
        m_state.transferFile = header.name;
        m_state.transferPeer = header.sender;
    }
    if (blocked(header.split ? header.sender : QString(), resource.from)) {
        answer(resource, kNotTaken);
        return;
    }

    // The resource's file stays until its receipt is answered, and the receipt is held here meanwhile.
    QFuture<Decoded> decoding = QtConcurrent::run([path = resource.filePath] {
        Decoded d;
        Result<QImage> picture = readPicture(path, PictureOrigin::Outside);
        if (picture) {
            d.picture = std::move(picture).value();
            d.small = ThumbnailModel::smallPicture(d.picture);
        } else {
            d.error = picture.error();
        }
        return d;
    });
    // Queued even when nothing else waits, so it keeps its place among later arrivals. The names
    // are copied because m_state's transfer fields may change before decoding ends.
    m_waiting.push_back({ resource, decoding, m_state.transferFile, m_state.transferPeer });
    auto *watcher = new QFutureWatcher<Decoded>(this);
    // The watcher deletes itself after it has fired once.
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher] {
        watcher->deleteLater();
        handleWaiting();
    });
    watcher->setFuture(decoding);
}

void ResourceReceiver::handleWaiting()
{
    // Drains from the front and stops at the first picture still decoding, so a picture that
    // finished later in the queue waits for the earlier ones. Non-pictures have no future and are
    // handled at once.
    while (!m_waiting.empty()) {
        if (m_waiting.front().decoding.isValid() && !m_waiting.front().decoding.isFinished())
            return;
        // Taken off first: a handler that runs the event loop never sees it handled twice.
        const Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        try {
            if (next.decoding.isValid())
                showPhoto(next);
            else
                handle(next.resource);
        } catch (const TovalenError &e) {
            // An error from a queued item becomes the failed signal instead of leaving the
            // watcher's slot, and the loop goes on with the next item.
            Q_EMIT failed(e.message());
        }
    }
}

// The names saved when the picture arrived are restored first. The panel, the picture line, the
// thumbnail and the sound come before the decode-error check; an error then refuses the receipt
// and throws.
void ResourceReceiver::showPhoto(const Waiting &photo)
{
    const Decoded decoded = photo.decoding.result();
    m_state.transferFile = photo.file;
    m_state.transferPeer = photo.peer;
    const QString rest = photo.resource.description.mid(5);
    m_share.setPicture(decoded.picture, m_state.transferFile + QStringLiteral(" - ") + m_state.transferPeer);
    m_share.appendPictureLine(rest + dateTimeText(m_clock.now()) + QStringLiteral(" - Received"));
    m_records.addThumbnail(m_state.transferFile, decoded.small);
    playNotification();
    if (!decoded.error.isEmpty()) {
        const QString message = QStringLiteral("The picture received from %1 cannot be shown: %2")
                                    .arg(m_state.transferPeer, decoded.error);
        arrivalEnded(message);
        answer(photo.resource, QStringLiteral("The peer could not show the picture. ") + message);
        throw FileError(message);
    }
    answer(photo.resource, {});
    arrivalEnded(QStringLiteral("Received \"%1\" from %2").arg(m_state.transferFile, m_state.transferPeer));
    Q_EMIT arrived(int(Catalogue::Kind::Photo), m_state.transferPeer, m_state.transferFile);
}

void ResourceReceiver::receiveText(const tethering::RemoteResource &resource)
{
    // The sender is everything after the first four characters of the description.
    const QString sender = resource.description.mid(4);
    if (blocked(sender, resource.from)) {
        answer(resource, kNotTaken);
        return;
    }
    // readAll throws when the data is larger than kTextCap; handle then refuses the receipt.
    lastMessageLines = Catalogue::decodeLines(readAll(resource.filePath, kTextCap));
    // A "sender:" heading line goes before the message only when the box already has lines.
    if (m_messages.lineCount() >= 1)
        m_messages.appendLine(sender + QLatin1Char(':'));
    for (const QString &line : std::as_const(lastMessageLines))
        m_messages.appendLine(line);
    answer(resource, {});
    Q_EMIT arrived(int(Catalogue::Kind::Text), sender, lastMessageLines.join(QLatin1Char(' ')));
}

// Example: two rows tagged with names starting "a.txt" give n = 2, so the suffix "@3" is tried
// first. If that name is taken on disk, "@4", "@5" and so on follow. With n = 0 the name is tried
// as it is, then "@2".
QString ResourceReceiver::freeName(const QString &name) const
{
    // The run's own clash rule first, then never over anything already on disk.
    const int n = countSameReceived(name);
    QString chosen = n > 0 ? Catalogue::fitFileName(name, QLatin1Char('@') + QString::number(n + 1)) : name;
    for (int k = std::max(n + 2, 2); taken(m_state.sendFilePath + chosen); ++k)
        chosen = Catalogue::fitFileName(name, QLatin1Char('@') + QString::number(k));
    return chosen;
}

// Takes the sender from the header, or otherwise from the link's user, then checks the block list
// and the name. The file is moved to a free name in sendFilePath before the receipt is accepted. A
// thrown error reaches handle, which refuses the receipt and marks the row "Not received".
void ResourceReceiver::receiveFile(const tethering::RemoteResource &resource)
{
    const QString rest = resource.description.mid(4);
    const Catalogue::FileHeader header = Catalogue::splitFile(rest);
    QString left = rest;
    if (header.split) {
        left = header.left;
        m_state.transferPeer = header.sender;
    } else {
        // A description without a sender: the file is named by all of it and
        // comes from the user of the link.
        m_state.transferPeer = userFromProfileText(resource.from.profileText);
    }
    if (blocked(header.split ? header.sender : QString(), resource.from)) {
        answer(resource, kNotTaken);
        endArrivalRow(arrivalKey(resource.from, resource.description),
            kNotReceivedPrefix + QStringLiteral("the sender is blocked."));
        return;
    }

    QString name = Catalogue::bareFileName(left);
    if (name.isEmpty())
        name = QStringLiteral("received file");
    if (const QString problem = Catalogue::receivedNameProblem(name); !problem.isEmpty())
        throw FileError(problem);
    name = freeName(name);
    // The name is appended to sendFilePath directly, with no separator added.
    const QString target = m_state.sendFilePath + name;
    QString error;
    if (!moveIntoPlace(resource.filePath, target, &error))
        throw FileError(QStringLiteral("Cannot save the file received from %1 as \"%2\": %3")
                            .arg(m_state.transferPeer, target, error));
    // The sender hears "done" only now that the file is under its final name.
    answer(resource, {});

    // The progress row goes first; the saved file then gets a row tagged with its name, which
    // countSameReceived counts later.
    dropArrivalRow(resource);
    m_share.addFile(target, name, QStringLiteral("Received on ") + dateTimeText(m_clock.now()));
    arrivalEnded(QStringLiteral("Received \"%1\" from %2").arg(name, m_state.transferPeer));
    m_state.transferFile = name;
    m_records.addHistory(QStringLiteral("R"));
    playNotification();
    Q_EMIT arrived(int(Catalogue::Kind::File), m_state.transferPeer, name);
}

void ResourceReceiver::receiveAccount(const tethering::RemoteResource &resource)
{
    // Accounts name no sender, so only the link's user and the remembered manager are checked.
    if (blocked(QString(), resource.from)) {
        answer(resource, kNotTaken);
        return;
    }
    lastAccountLines = Catalogue::decodeLines(readAll(resource.filePath, kTextCap));
    m_accountSender = userFromProfileText(resource.from.profileText);
    addReceivedAccount();
    // The receipt is accepted only after the account is stored; an error from addReceivedAccount
    // reaches handle, which refuses it.
    answer(resource, {});
}

void ResourceReceiver::addReceivedAccount()
{
    // Check everything before touching the table, so a bad payload changes nothing.
    if (lastAccountLines.size() < 12)
        throw TovalenError(
            QStringLiteral("The mail account received has %1 lines instead of 12; nothing was changed.")
                .arg(lastAccountLines.size()));
    // A blank port gives no value, and the field is then left unset. Otherwise the text must be a
    // decimal from 1 to 65535 with no leading "+", which toInt would accept. For example, " 995 "
    // gives 995 and "0" throws.
    auto port = [this](int line, const char *field) -> std::optional<int> {
        const QString text = lastAccountLines[line].trimmed();
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (!ok || text.startsWith(QLatin1Char('+')) || value < 1 || value > 65535)
            throw TovalenError(QStringLiteral("The mail account received has %1 \"%2\", which is not a port "
                                              "number from 1 to 65535; nothing was changed.")
                                   .arg(QString::fromLatin1(field), lastAccountLines[line]));
        return value;
    };
    // Both ports are checked before the table is opened, so a bad port leaves the table unchanged.
    const std::optional<int> popPort = port(3, "POPPort");
    const std::optional<int> smtpPort = port(8, "SMTPPort");
    QString name = lastAccountLines[1].trimmed();

    Table &t = m_mailAccounts;
    // The view is closed after every received account; a second one in the same run opens it again.
    if (!t.isOpen())
        t.open(t.filePath());
    // An account from the network never changes one the user has: its servers would then receive the
    // user's stored passwords. It is kept beside it under a name that says where it came from.
    if (t.locate(QStringLiteral("AccountName"), name)) {
        // Example: "Work" received from "ann" becomes "Work (from ann)", then "Work (from ann) 2",
        // "Work (from ann) 3" and so on until the name is free. With no sender known it becomes
        // "Work (received)".
        const QString base = m_accountSender.isEmpty()
            ? name + QStringLiteral(" (received)")
            : name + QStringLiteral(" (from ") + m_accountSender + QLatin1Char(')');
        name = base;
        for (int n = 2; t.locate(QStringLiteral("AccountName"), name); ++n)
            name = base + QLatin1Char(' ') + QString::number(n);
    }
    t.append();
    t.setField(QStringLiteral("AccountName"), name);
    const char *fields[] = { "POPServer", "POPPort", "POPAccount", "POPPassword", "EMailAddress",
        "SMTPServer", "SMTPPort", "SMTPType", "SMTPAccount", "SMTPPassword" };
    for (int i = 0; i < 10; ++i) {
        const QString &line = lastAccountLines[2 + i];
        // A blank line leaves its field as append left it.
        if (line.trimmed().isEmpty())
            continue;
        const QString field = QString::fromLatin1(fields[i]);
        // The port values are read only for non-blank lines, for which the port check returned a
        // number; they are stored as numbers.
        if (i == 1)
            t.setField(field, *popPort);
        else if (i == 6)
            t.setField(field, *smtpPort);
        else
            t.setField(field, line);
    }
    t.setField(QStringLiteral("LastUpdated"), dateTimeText(m_clock.now()));
    t.post();
    t.close();
    m_shell.setStatusText(QStringLiteral("EMail Account - ") + name + QStringLiteral(" Added to Tovalen"));
}
