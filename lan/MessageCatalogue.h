#pragma once

#include "common/FileNames.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

// The four kinds of message that travel between copies, with their
// descriptions and payloads in both directions.
namespace Catalogue {

enum class Kind { None, Photo, Text, File, EMail };

// By prefix: "Photo", "Text", "File"; only "EMail" must match whole.
Kind kindOf(const QString &description);

QString textDescription(const QString &localUser);
QString photoDescription(const QString &pictureTag);
// "File" + the name after the path's last delimiter + " - " + user.
QString fileDescription(const QString &path, QChar delimiter, const QString &localUser);
inline const QString kAccountDescription = QStringLiteral("EMail");

// Lines, each followed by CR LF, as UTF-8 without a byte-order mark.
QByteArray encodeLines(const QStringList &lines);
// A byte-order mark selects UTF-8 or UTF-16; otherwise UTF-8. Line ends may
// be CR LF, LF or CR; a final line end does not make an empty last line.
QStringList decodeLines(const QByteArray &bytes);

// A received picture's description after "Photo": name " - " sender.
struct PhotoHeader
{
    bool split = false; // false: there was no " - "
    QString name;
    QString sender;
};
PhotoHeader splitPhoto(const QString &rest);

// A received file's description after "File": everything up to its last "-",
// and the sender from two characters after it.
struct FileHeader
{
    bool split = false; // false: there was no "-"
    QString left;
    QString sender;
};
FileHeader splitFile(const QString &rest);

// Received names are cleaned as every received name is.
using ::bareFileName;
using ::fitFileName;
using ::receivedNameProblem;

// A mail account as it travels: the marker line and eleven values.
struct Account
{
    QString accountName, popServer;
    int popPort = 110;
    QString popAccount, popPassword, emailAddress, smtpServer;
    int smtpPort = 25;
    QString smtpType, smtpAccount, smtpPassword;
};
inline const QString kAccountMarker = QStringLiteral("|##|");
QStringList accountLines(const Account &account);

} // namespace Catalogue
