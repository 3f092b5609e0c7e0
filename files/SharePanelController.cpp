#include "files/SharePanelController.h"

#include "common/Prompter.h"
#include "data/AppState.h"
#include "data/DialogFilter.h"
#include "data/FileTypeCatalogue.h"
#include "files/FileCopy.h"
#include "files/FileOpener.h"
#include "files/FileViews.h"
#include "files/PathText.h"
#include "files/PictureFiles.h"
#include "files/Records.h"
#include "files/SharePanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kSep = QStringLiteral(" - ");
const QString kReceivedOn = QStringLiteral("Received on ");

} // namespace

SharePanelController::SharePanelController(AppState &state, FileTypeCatalogue &catalogue, FileOpener &opener,
    SharePanel &share, Records &records, FileViews &views, Prompter &prompter)
    : m_state(state)
    , m_catalogue(catalogue)
    , m_opener(opener)
    , m_share(share)
    , m_records(records)
    , m_views(views)
    , m_prompter(prompter)
{ }

void SharePanelController::openPicture()
{
    const QStringList chosen = m_prompter.openFiles(
        QStringLiteral("Open"), qtDialogFilter(DialogFilters::OpenPicture), true, 2); // "Jpg"
    if (chosen.isEmpty())
        return;
    // Several chosen: only the first is loaded.
    const QString path = chosen.first();
    const QImage picture = loadPicture(path);
    m_share.setPicture(picture, afterLast(path, m_state.pathDelimiterChar) + kSep + m_state.localUser);
    m_share.setPicturePath(path);
}

void SharePanelController::savePanelPicture()
{
    const QString tag = m_share.pictureTag();
    const QString path = askPictureSavePath(m_prompter, tag);
    if (path.isEmpty())
        return;
    savePicture(m_share.picture(), path);
    // Every saved picture becomes a Favorite, and is filed in History as received (from the peer its tag
    // names).
    m_state.favoriteCandidatePath = path;
    m_records.addFavorite();
    m_records.fillFavoritesList();
    const qsizetype at = tag.indexOf(kSep);
    if (at >= 0)
        m_state.transferPeer = tag.mid(at + kSep.size());
    // The entry names the file really written, wherever the user put it.
    m_records.addHistory(QStringLiteral("R"), path);
}

void SharePanelController::showPhoto()
{
    const QStringList lines = m_share.pictureLines();
    if (lines.isEmpty())
        return;
    // The caption is the newest line, whichever is selected.
    m_views.showPhoto(m_share.picture(), lines.last());
}

void SharePanelController::openListedPicture(int selected)
{
    const QStringList lines = m_share.pictureLines();
    if (lines.isEmpty() || selected < 0 || selected >= lines.size())
        return;
    m_opener.openListedPicture(lines[selected]);
}

void SharePanelController::chooseFiles()
{
    addFiles(m_prompter.openFiles(QStringLiteral("Open"), qtDialogFilter(DialogFilters::AllFiles), true));
}

void SharePanelController::addFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        m_share.addFile(path, QString(), QStringLiteral("To Send"));
}

void SharePanelController::openFile(int selected)
{
    if (m_share.fileCount() == 0 || selected < 0)
        return;
    const QString path = m_share.fileList.text(selected);
    m_catalogue.classifyFile(path);
    m_opener.openByKind(path);
}

void SharePanelController::tickAllFiles(bool checked)
{
    m_share.fileList.setAllChecked(checked);
}

void SharePanelController::deleteTickedFiles()
{
    if (m_share.fileCount() == 0)
        return;
    if (!m_prompter.askYesNo(QStringLiteral(
            "Do You Want to Delete all Checked Files in the Listbox from Computer and List ?")))
        return;
    // Bottom up, so the rows still to visit keep their numbers.
    for (int row = m_share.fileCount() - 1; row >= 0; --row) {
        if (!m_share.fileList.isChecked(row))
            continue;
        const QString path = m_share.fileList.text(row);
        // Only received files leave the disk; a failure to delete is not reported.
        if (m_share.status(row).left(12) == kReceivedOn && QFileInfo(path).isFile())
            QFile::remove(path);
        m_share.removeFile(row);
    }
}

QFuture<void> SharePanelController::copyTickedFiles()
{
    QString folder = m_prompter.chooseFolder(QStringLiteral("Copy"), QString());
    if (folder.isEmpty())
        return QtFuture::makeReadyFuture();
    if (!folder.endsWith(m_state.pathDelimiterChar))
        folder += m_state.pathDelimiterChar;
    QList<std::pair<QString, QString>> copies; // source, target
    for (int row = 0; row < m_share.fileCount(); ++row) {
        if (!m_share.fileList.isChecked(row))
            continue;
        const QString source = m_share.fileList.text(row);
        // A row that names no full path (a file still arriving, or one that never did) has no file behind it:
        // a bare name would be looked up in the program folder.
        if (!QDir::isAbsolutePath(source))
            continue;
        copies.append({ source, folder + afterLast(source, m_state.pathDelimiterChar).trimmed() });
    }
    return QtConcurrent::run([copies] {
        QStringList failures;
        for (const auto &[source, target] : copies) {
            // A file copied onto itself is already there.
            const QString sourceReal = QFileInfo(source).canonicalFilePath();
            if (!sourceReal.isEmpty() && sourceReal == QFileInfo(target).canonicalFilePath())
                continue;
            // What is there is replaced only by a whole copy; a failure leaves it and is reported.
            const Status copied = copyFileWhole(source, target);
            if (!copied)
                failures << QStringLiteral("Cannot copy \"%1\": %2.").arg(source, copied.error());
        }
        return failures;
    }).then(m_alive.get(), [this](const QStringList &failures) {
        if (!failures.isEmpty())
            m_prompter.showError(failures.join(QLatin1Char('\n')));
    });
}

void SharePanelController::resumeMedia()
{
    m_views.resumeMedia();
}

void SharePanelController::stopMedia()
{
    m_views.stopMedia();
}
