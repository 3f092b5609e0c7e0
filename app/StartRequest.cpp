/*
 * Turns the command line into a StartRequest: a help or version text, a parse error, or a program
 * folder plus files to send. Help, then version, are checked before any positional name, so either
 * wins over the other arguments.
 */
#include "app/StartRequest.h"

#include "common/Version.h"
#include "data/ProgramFolder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

StartRequest parseStartRequest(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tovalen: messages, pictures and files between computers "
                                                    "of a local network."));
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption send(QStringLiteral("send"),
        QStringLiteral(
            "Every name after the options is a file to send; the default program folder is used."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(send);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
        QStringLiteral("The program folder (tables, received files, Tovalen.ini); made when missing. "
                       "Default: %1")
            .arg(QDir::toNativeSeparators(defaultProgramFolder())),
        QStringLiteral("[FOLDER]"));
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("Files to send: they join the share panel's file list and you pick the peer. When "
                       "Tovalen already runs on the folder, they go to it and its window comes forward."),
        QStringLiteral("[FILE...]"));

    StartRequest request;
    // An unknown option, or one missing its value, ends here with the parser's error text as an
    // Error request.
    if (!parser.parse(arguments)) {
        request.kind = StartRequest::Error;
        request.message = parser.errorText();
        return request;
    }
    if (parser.isSet(help)) {
        request.kind = StartRequest::ShowHelp;
        // Parsed before the application object exists: the usage line names the program itself.
        QString text = parser.helpText();
        // Example: "Usage: /opt/bin/tovalen [options] ..." keeps its first 7 characters, "Usage:
        // ", and everything up to " [options]" is replaced with "tovalen".
        const qsizetype afterUsage = text.indexOf(QStringLiteral(" [options]"));
        if (text.startsWith(QStringLiteral("Usage: ")) && afterUsage > 0)
            text.replace(7, afterUsage - 7, QStringLiteral("tovalen"));
        request.message = text;
        return request;
    }
    if (parser.isSet(version)) {
        request.kind = StartRequest::ShowVersion;
        request.message = QStringLiteral("Tovalen %1\n").arg(QStringLiteral(TOVALEN_VERSION));
        return request;
    }
    QStringList folders;
    for (const QString &name : parser.positionalArguments()) {
        const QFileInfo info(name);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // With --send every name is a file. Otherwise an existing non-folder is a file, and any
        // other name, including a missing path, counts as a folder.
        if (parser.isSet(send) || (info.exists() && !info.isDir()))
            request.files << path;
        else
            folders << path;
    }
    // Example: "tovalen A B", where both are folders or missing paths, is an Error. "tovalen A
    // photo.jpg", with an existing photo.jpg, gives folder A and one file.
    if (folders.size() > 1) {
        request.kind = StartRequest::Error;
        request.message = QStringLiteral("Only one program folder can be named.");
        return request;
    }
    // With no folder named, the default folder is made absolute and cleaned the same way as a
    // named one.
    request.folder = folders.isEmpty() ? QDir::cleanPath(QFileInfo(defaultProgramFolder()).absoluteFilePath())
                                       : folders.first();
    return request;
}
