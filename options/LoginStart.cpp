/*
 * Turns start-at-login on and off by writing or removing an XDG autostart desktop entry in the
 * user's config folder. turnOn builds the entry with entryText, which quotes each Exec argument
 * with execArgument. entryText adds the program folder only when it is not the default. The entry
 * is written through QSaveFile, and isOn only checks that the file exists. Escaping happens in two
 * layers: Exec quoting first, then the string-value escapes. So a backslash inside quotes ends up
 * as four.
 */
#include "options/LoginStart.h"

#include "data/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace LoginStart {

namespace {

// Characters that make an Exec argument need quotes in a freedesktop.org desktop entry file.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The escapes of a string value, applied after the Exec quoting.
QString escapedValue(const QString &text)
{
    // Only backslash, newline, tab and carriage return are escaped; quotes and every other
    // character pass through unchanged.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString entryPath()
{
    // GenericConfigLocation honours XDG_CONFIG_HOME, as the desktop does when it reads the entries.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/org.tovalen.Tovalen.desktop");
}

bool isOn()
{
    return QFileInfo(entryPath()).isFile();
}

QString execArgument(const QString &argument)
{
    // An empty argument is quoted, so it still stands as an argument of its own: "".
    bool quoted = argument.isEmpty();
    for (const QChar c : argument)
        quoted = quoted || kReserved.contains(c);
    QString arg;
    if (quoted) {
        arg += QLatin1Char('"');
        for (const QChar c : argument) {
            // Inside quotes only these four characters take a backslash: a$b becomes "a\$b", and
            // after escapedValue "a\\$b".
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = argument;
    }
    // A "%" would start a field code.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The string-value escapes come last, so they also double the backslashes the quoting added.
    return escapedValue(arg);
}

QString entryText(const QString &program, const QString &programFolder)
{
    QString exec = execArgument(program);
    // The default folder adds no argument, so the entry starts the program as the menu does.
    if (!isDefaultProgramFolder(programFolder))
        exec += QLatin1Char(' ') + execArgument(programFolder);
    // arg substitutes into the template only, so the doubled "%" inside exec is kept as it is.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tovalen\n"
                          "Comment=Starts Tovalen when you log in\n"
                          "Exec=%1\n"
                          "Icon=org.tovalen.Tovalen\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

Status turnOn(const QString &program, const QString &programFolder)
{
    const QString path = entryPath();
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // fails here.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return Failure { QStringLiteral("The folder %1 could not be made.")
                             .arg(QDir::toNativeSeparators(QFileInfo(path).path())) };
    // Written whole or not at all: the desktop never reads half an entry.
    QSaveFile file(path);
    // A failure in any of the three steps returns a Failure; an uncommitted QSaveFile discards its
    // temporary file, so any earlier entry stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(program, programFolder).toUtf8()) < 0
        || !file.commit())
        return Failure { QStringLiteral("The login entry %1 could not be written: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()) };
    return {};
}

Status turnOff()
{
    QFile file(entryPath());
    // A missing entry already counts as off, so turnOff succeeds without touching anything.
    if (!file.exists() || file.remove())
        return {};
    return Failure { QStringLiteral("The login entry %1 could not be removed: %2")
                         .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()) };
}

} // namespace LoginStart
