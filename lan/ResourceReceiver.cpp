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
#include "lan/MessageBox.h"
#include "lan/MessageCatalogue.h"
#include "lan/Notifier.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

Notifier::~Notifier() = default;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read the received data: %1").arg(file.errorString()));
    return file.readAll();
}

// Moves a complete received file to its final name without ever replacing a
// file there. Across file systems the copy goes to a temporary name first.
bool moveIntoPlace(const QString &from, const QString &to, QString *error)
{
    if (QFileInfo::exists(to)) {
        *error = QStringLiteral("\"%1\" already exists.").arg(to);
        return false;
    }
    if (QFile::rename(from, to))
        return true;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (QFileInfo::exists(to)) {
        out.cancelWriting();
        *error = QStringLiteral("\"%1\" already exists.").arg(to);
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

ResourceReceiver::ResourceReceiver(AppState &state, Table &users, Table &mailAccounts, SharePanel &share,
                                   Records &records, MessageBox &messages, Notifier &notifier, Clock &clock,
                                   Shell &shell, QObject *parent)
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
{
}

void ResourceReceiver::TetheringAppProfile1ResourceReceived(const tethering::RemoteResource &resource)
{
    switch (Catalogue::kindOf(resource.description)) {
    case Catalogue::Kind::Photo:
        receivePhoto(resource);
        break;
    case Catalogue::Kind::Text:
        receiveText(resource);
        break;
    case Catalogue::Kind::File:
        receiveFile(resource);
        break;
    case Catalogue::Kind::EMail:
        receiveAccount(resource);
        break;
    case Catalogue::Kind::None:
        break;
    }
}

bool ResourceReceiver::IsUserBlocked(const QString &userName)
{
    return m_users.locate(QStringLiteral("UserName"), userName)
        && m_users.field(QStringLiteral("UserActive")).toBool();
}

int ResourceReceiver::CountSameReceived(const QString &name) const
{
    int n = 0;
    for (int row = 0; row < m_share.fileCount(); ++row) {
        if (m_share.fileList.tag(row).startsWith(name))
            ++n;
    }
    return n;
}

bool ResourceReceiver::dropped(const QString &claimedSender, const tethering::RemoteResource &resource)
{
    if (m_state.BYPASSLIST_FLG)
        return false;
    return IsUserBlocked(claimedSender) || IsUserBlocked(userFromProfileText(resource.from.ProfileText));
}

void ResourceReceiver::PlayNotification()
{
    if (!m_state.AUDFILE_PATH.trimmed().isEmpty() && QFileInfo(m_state.AUDFILE_PATH).isFile())
        m_notifier.play(m_state.AUDFILE_PATH);
}

void ResourceReceiver::receivePhoto(const tethering::RemoteResource &resource)
{
    const QString rest = resource.description.mid(5);
    const Catalogue::PhotoHeader header = Catalogue::splitPhoto(rest);
    if (header.split) {
        m_state.WKFILENAME = header.name;
        m_state.WKREMOTE_USER = header.sender;
    }
    if (dropped(header.split ? header.sender : QString(), resource))
        return;

    QImageReader reader(resource.filePath);
    const QImage image = reader.read();
    m_share.setPicture(image, m_state.WKFILENAME + QStringLiteral(" - ") + m_state.WKREMOTE_USER);
    m_share.appendPictureLine(rest + dateTimeText(m_clock.now()) + QStringLiteral(" - Received"));
    m_records.AddThumbnail(m_state.WKFILENAME);
    PlayNotification();
    if (image.isNull())
        throw FileError(QStringLiteral("The picture received from %1 cannot be shown: %2")
                            .arg(m_state.WKREMOTE_USER, reader.errorString()));
}

void ResourceReceiver::receiveText(const tethering::RemoteResource &resource)
{
    const QString sender = resource.description.mid(4);
    if (m_messages.lineCount() >= 1)
        m_messages.appendLine(sender + QLatin1Char(':'));
    Memo3 = Catalogue::decodeLines(readAll(resource.filePath));
    for (const QString &line : std::as_const(Memo3))
        m_messages.appendLine(line);
}

QString ResourceReceiver::freeName(const QString &name) const
{
    // The run's own clash rule first, then never over a file already on disk.
    const int n = CountSameReceived(name);
    QString chosen = n > 0 ? name + QLatin1Char('@') + QString::number(n + 1) : name;
    for (int k = std::max(n + 2, 2); QFileInfo::exists(m_state.SENDFILE_PATH + chosen); ++k)
        chosen = name + QLatin1Char('@') + QString::number(k);
    return chosen;
}

void ResourceReceiver::receiveFile(const tethering::RemoteResource &resource)
{
    const QString rest = resource.description.mid(4);
    const Catalogue::FileHeader header = Catalogue::splitFile(rest);
    QString left = rest;
    if (header.split) {
        left = header.left;
        m_state.WKREMOTE_USER = header.sender;
    } else {
        // A description without a sender: the file is named by all of it and
        // comes from the user of the link.
        m_state.WKREMOTE_USER = userFromProfileText(resource.from.ProfileText);
    }
    if (dropped(m_state.WKREMOTE_USER, resource))
        return;

    QString name = Catalogue::bareFileName(left);
    if (name.isEmpty())
        name = QStringLiteral("received file");
    name = freeName(name);
    const QString target = m_state.SENDFILE_PATH + name;
    QString error;
    if (!moveIntoPlace(resource.filePath, target, &error))
        throw FileError(QStringLiteral("Cannot save the file received from %1 as \"%2\": %3")
                            .arg(m_state.WKREMOTE_USER, target, error));

    m_share.addFile(target, name, QStringLiteral("Received on ") + dateTimeText(m_clock.now()));
    m_state.WKFILENAME = name;
    m_records.AddHistory(QStringLiteral("R"));
    PlayNotification();
}

void ResourceReceiver::receiveAccount(const tethering::RemoteResource &resource)
{
    Memo5 = Catalogue::decodeLines(readAll(resource.filePath));
    AddReceivedAccount();
}

void ResourceReceiver::AddReceivedAccount()
{
    // Check everything before touching the table, so a bad payload changes nothing.
    if (Memo5.size() < 12)
        throw TovalenError(QStringLiteral("The mail account received has %1 lines instead of 12; nothing was changed.")
                               .arg(Memo5.size()));
    auto port = [this](int line, const char *field) -> std::optional<int> {
        const QString text = Memo5[line].trimmed();
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (!ok || text.startsWith(QLatin1Char('+')))
            throw TovalenError(QStringLiteral("The mail account received has %1 \"%2\", which is not a number; "
                                              "nothing was changed.")
                                   .arg(QString::fromLatin1(field), Memo5[line]));
        return value;
    };
    const std::optional<int> popPort = port(3, "POPPort");
    const std::optional<int> smtpPort = port(8, "SMTPPort");
    const QString name = Memo5[1].trimmed();

    Table &t = m_mailAccounts;
    // The view is closed after every received account; a second one in the same run opens it again.
    if (!t.isOpen())
        t.open(t.filePath());
    if (t.locate(QStringLiteral("AccountName"), name))
        t.edit();
    else
        t.append();
    t.setField(QStringLiteral("AccountName"), name);
    const char *fields[] = { "POPServer", "POPPort", "POPAccount", "POPPassword", "EMailAddress",
                             "SMTPServer", "SMTPPort", "SMTPType", "SMTPAccount", "SMTPPassword" };
    for (int i = 0; i < 10; ++i) {
        const QString &line = Memo5[2 + i];
        if (line.trimmed().isEmpty())
            continue;
        const QString field = QString::fromLatin1(fields[i]);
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
