/*
 * Shows files in their viewers and turns picture-list lines back into file names. openByKind acts
 * on the kind that the application state holds, so the file must be classified first;
 * openListedPicture does this before calling it. Each of the three kinds puts its viewer on the
 * Chat / Share tab. A picture that cannot be read throws from loadPicture before the share panel
 * is changed.
 */
#include "files/FileOpener.h"

#include "common/Prompter.h"
#include "common/Shell.h"
#include "common/TextUtil.h"
#include "data/AppState.h"
#include "data/FileTypeCatalogue.h"
#include "files/FileViews.h"
#include "files/PathText.h"
#include "files/PictureFiles.h"
#include "files/SharePanel.h"
#include "files/TextFiles.h"

#include <QFileInfo>

FileOpener::FileOpener(AppState &state, FileTypeCatalogue &catalogue, SharePanel &share, FileViews &views,
    Shell &shell, Prompter &prompter)
    : m_state(state)
    , m_catalogue(catalogue)
    , m_share(share)
    , m_views(views)
    , m_shell(shell)
    , m_prompter(prompter)
{ }

void FileOpener::openByKind(const QString &path)
{
    if (m_state.fileKind == FileKind::Picture) {
        const QImage picture = loadPicture(path);
        m_share.setPicture(picture, path + QStringLiteral(" - ") + m_state.localUser);
        m_share.setPicturePath(path);
        m_shell.setActiveTab(Shell::ChatShareTab);
    }
    if (m_state.fileKind == FileKind::Media) {
        m_views.playMedia(path);
        m_shell.setActiveTab(Shell::ChatShareTab);
    }
    if (m_state.fileKind == FileKind::Text) {
        const TextHead head = readTextHead(path, TextLimit);
        m_views.showText(head.text);
        m_shell.setActiveTab(Shell::ChatShareTab);
        // The size in the notice comes from TextLimit: 2 * 1024 * 1024 / (1024 * 1024) gives 2.
        if (head.truncated)
            m_prompter.notify(QStringLiteral("The file is larger than %1 MB: only its first %1 MB are shown.")
                                  .arg(TextLimit / (1024 * 1024)));
    }
}

QString FileOpener::listedPictureName(const QString &entry, QChar delimiter)
{
    const int p = lastPosition(entry, QLatin1Char('-'));
    // When there is no dash past the first two positions, the name is empty, and it then fails the
    // file checks in openListedPicture.
    QString name = p > 2 ? entry.left(p - 2) : QString();
    const QString ext = FileTypeCatalogue::extensionOf(name, delimiter);
    // A blank in the extension means the dash cut left more of the line, so the name is cut after
    // the extension's first word. For "a.jpg - bob - x", ext is ".jpg - bob - x", blank is 4,
    // ".jpg " is found at 1, and the name becomes "a.jpg".
    const qsizetype blank = ext.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        const QString proper = ext.left(blank) + QLatin1Char(' ');
        name = name.left(name.indexOf(proper) + blank).trimmed();
    }
    return name;
}

void FileOpener::openListedPicture(const QString &entry)
{
    QString name = listedPictureName(entry, m_state.pathDelimiterChar);
    // A name that is not found as it stands is looked for by its file-name part in the
    // received-files folder.
    if (!QFileInfo(name).isFile()) {
        name = m_state.sendFilePath + fileNamePart(name, m_state.pathDelimiterChar);
        if (!QFileInfo(name).isFile()) {
            m_prompter.notify(QStringLiteral("Save File to the location specified in Options to view."));
            return;
        }
    }
    m_catalogue.classifyFile(name);
    openByKind(name);
}
