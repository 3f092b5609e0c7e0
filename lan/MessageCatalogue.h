#pragma once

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

// The file-name part of a received name: no folders, no control or format characters (bidirectional
// overrides, zero-width marks), look-alike slashes made "_", never "." or "..", at most 255 bytes of UTF-8;
// empty when nothing usable is left.
QString bareFileName(const QString &name);
// Why a bare received name cannot be used, or empty: a leading "." (hidden files, the layer's staging
// names) or "-" (read as an option by command-line tools).
QString receivedNameProblem(const QString &bareName);
// name + suffix, with name shortened on a character boundary so that the whole fits in 255 bytes of UTF-8,
// the longest name the usual file systems take.
QString fitFileName(const QString &name, const QString &suffix = QString());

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
