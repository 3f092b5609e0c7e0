/*
 * Keeps the Favorites and History tables and their lists in step, and holds the run's thumbnails.
 * A record is added by appending, setting fields by position and posting, and its list entry is
 * then appended by hand. Whole lists are refilled progressively from their tables in chunks. Each
 * entry's text is its fields joined by " - ", and its tag is the file's full path, which the open
 * methods classify and pass to the FileOpener.
 */
#include "files/Records.h"

#include "common/Clock.h"
#include "common/DateTimeText.h"
#include "common/Errors.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "common/TickedRows.h"
#include "data/AppState.h"
#include "data/DialogFilter.h"
#include "data/FileTypeCatalogue.h"
#include "data/Table.h"
#include "files/FileOpener.h"
#include "files/FileViews.h"
#include "files/PathText.h"
#include "files/PictureFiles.h"
#include "files/SharePanel.h"

#include <QDir>
#include <QKeySequence>

namespace {

const QString kSep = QStringLiteral(" - ");

// Field positions of the two layouts.
namespace Fav {
constexpr int FileName = 1, FilePath = 2, DateCreated = 3;
}
namespace Hist {
constexpr int FileName = 1, FilePath = 2, SentRecvd = 3, RemoteUser = 4, DateCreated = 5;
}

QString str(const Table &t, int position)
{
    return t.field(position).toString();
}

// Collects every field of the current record, in layout order, as the entry builders index them.
QVariantList currentValues(const Table &t)
{
    QVariantList values;
    for (int i = 0; i < t.layout().fields.size(); ++i)
        values.append(t.field(i));
    return values;
}

// The entry text is name - path - date - ID, where field 0 is the record ID. The tag carries only
// the path.
CheckListModel::Entry favoriteOf(const QVariantList &v)
{
    return { v[Fav::FileName].toString() + kSep + v[Fav::FilePath].toString() + kSep
            + v[Fav::DateCreated].toString() + kSep + QString::number(v[0].toLongLong()),
        v[Fav::FilePath].toString(), false };
}

CheckListModel::Entry historyOf(const QVariantList &v)
{
    // Only "S" reads as Sent; any other value, "R" included, reads as Received.
    const QString way = v[Hist::SentRecvd].toString() == QLatin1String("S") ? QStringLiteral("Sent")
                                                                            : QStringLiteral("Received");
    return { v[Hist::FileName].toString() + kSep + v[Hist::FilePath].toString() + kSep + way + kSep
            + v[Hist::RemoteUser].toString() + kSep + v[Hist::DateCreated].toString() + kSep
            + QString::number(v[0].toLongLong()),
        v[Hist::FilePath].toString(), false };
}

// The list takes the table a chunk at a time, straight from its file.
CheckListModel::ChunkSource chunksOf(const Table &t, CheckListModel::Entry (*entryOf)(const QVariantList &))
{
    // lastId starts at 0 and, after each chunk, becomes the field 0 ID of the chunk's last row, so
    // the next call asks only for rows after it. The table is held by reference and must outlive
    // the fill.
    return [&t, entryOf, lastId = qint64(0)](int maxCount) mutable {
        std::vector<CheckListModel::Entry> entries;
        // The rest is read from the event loop, where nothing may throw: a table
        // closed at shut-down, or one that cannot be read, just ends the list.
        QList<QVariantList> rows;
        try {
            if (t.isOpen())
                rows = t.rowsAfter(lastId, maxCount);
        } catch (const StorageError &) {
            return entries;
        }
        entries.reserve(size_t(rows.size()));
        for (const QVariantList &v : rows)
            entries.push_back(entryOf(v));
        // An empty chunk keeps lastId unchanged, so later calls keep returning nothing.
        if (!rows.isEmpty())
            lastId = rows.last()[0].toLongLong();
        return entries;
    };
}

} // namespace

Records::Records(AppState &state, Table &favorites, Table &history, Clock &clock, Prompter &prompter,
    FileTypeCatalogue &catalogue, FileOpener &opener, SharePanel &share, FileViews &views)
    : m_state(state)
    , m_favorites(favorites)
    , m_history(history)
    , m_clock(clock)
    , m_prompter(prompter)
    , m_catalogue(catalogue)
    , m_opener(opener)
    , m_share(share)
    , m_views(views)
{ }

QString Records::favoriteEntry() const
{
    return favoriteOf(currentValues(m_favorites)).text;
}

QString Records::historyEntry() const
{
    return historyOf(currentValues(m_history)).text;
}

void Records::addHistory(const QString &kind, const QString &writtenPath)
{
    // Received files are filed under the received-files folder. A picture
    // opened from a list carries its whole path: only its name goes there.
    if (!writtenPath.isEmpty())
        m_state.transferFile = writtenPath;
    else if (kind == QLatin1String("R"))
        m_state.transferFile
            = m_state.sendFilePath + fileNamePart(m_state.transferFile, m_state.pathDelimiterChar);
    // A list still filling from the table would list the new row a second time.
    historyList.finishFill();
    // For "S" without writtenPath, transferFile is filed as it stands. The name field is cut from
    // it at the last delimiter or drive colon.
    Table &t = m_history;
    t.append();
    t.setField(Hist::FileName, fileNamePart(m_state.transferFile, m_state.pathDelimiterChar));
    t.setField(Hist::FilePath, m_state.transferFile);
    t.setField(Hist::SentRecvd, kind);
    t.setField(Hist::RemoteUser, m_state.transferPeer);
    t.setField(Hist::DateCreated, dateTimeText(m_clock.now()));
    t.post();
    // The list entry is read back from the current record after post, so it shows what was stored,
    // ID included.
    historyList.append(historyEntry(), str(t, Hist::FilePath));
}

qint64 Records::addFavorite()
{
    Table &t = m_favorites;
    t.append();
    t.setField(Fav::FileName, fileNamePart(m_state.favoriteCandidatePath, m_state.pathDelimiterChar));
    t.setField(Fav::FilePath, m_state.favoriteCandidatePath);
    t.setField(Fav::DateCreated, dateTimeText(m_clock.now()));
    t.post();
    // Returns the ID of the record just posted, which addTickedToFavorites puts at the end of the
    // list entry.
    return t.id();
}

void Records::fillFavoritesList()
{
    favoritesList.fillProgressively(chunksOf(m_favorites, favoriteOf));
}

void Records::fillHistoryList()
{
    historyList.fillProgressively(chunksOf(m_history, historyOf));
}

void Records::addTickedToFavorites(int selected)
{
    const CheckListModel &files = m_share.fileList;
    // Ticking a file is choosing it, as much as selecting it.
    if (files.count() == 0 || (selected < 0 && !files.anyChecked()))
        return;
    // The fill is finished first for the same reason as in addHistory: rows posted below would
    // otherwise be listed twice.
    favoritesList.finishFill();
    // selected only decides the early return above; the loop files ticked rows alone.
    for (int row = 0; row < files.count(); ++row) {
        if (!files.isChecked(row))
            continue;
        const QString path = files.text(row);
        // A row that names no full path (a file still arriving, or one that never did) has no file behind it.
        if (!QDir::isAbsolutePath(path))
            continue;
        m_state.favoriteCandidatePath = path;
        const qint64 id = addFavorite();
        // The entry repeats favoriteOf's shape by hand: name - path - date - ID, tagged with the
        // path.
        favoritesList.append(afterLast(path, m_state.pathDelimiterChar) + kSep + path + kSep
                + dateTimeText(m_clock.now()) + kSep + QString::number(id),
            path);
    }
}

void Records::deleteChecked(CheckListModel &list, Table &table, int key, int selected)
{
    // Ticked entries are chosen even when none is selected.
    if (key != Qt::Key_Delete || list.count() == 0 || (selected < 0 && !list.anyChecked()))
        return;
    // After a No the list shows what was deleted until the next rebuild.
    const bool asked = deleteTickedAfterAsking(list, m_prompter, [&table](const QString &entry) {
        // Entries whose text yields no ID, or whose ID is no longer in the table, are passed over
        // without error.
        const std::optional<qint64> id = entryRowId(entry);
        if (id && table.locateId(*id))
            table.deleteCurrent();
    });
    if (!asked)
        return;
    // The table's address tells which list to rebuild from it.
    if (&table == &m_favorites)
        fillFavoritesList();
    else
        fillHistoryList();
}

void Records::deleteTickedFavorites(int key, int selected)
{
    deleteChecked(favoritesList, m_favorites, key, selected);
}

void Records::deleteTickedHistory(int key, int selected)
{
    deleteChecked(historyList, m_history, key, selected);
}

void Records::openListed(const CheckListModel &list, int selected)
{
    // The tag holds the full path, so the file is classified and opened from there.
    const QString path = list.tag(selected);
    m_catalogue.classifyFile(path);
    m_opener.openByKind(path);
}

void Records::openFavorite(int selected)
{
    if (favoritesList.count() == 0 || selected < 0)
        return;
    openListed(favoritesList, selected);
}

void Records::openHistoryEntry(int selected)
{
    if (historyList.count() == 0 || selected < 0)
        return;
    openListed(historyList, selected);
    // openByKind has just put a picture into the share panel, and the Photo window shows that
    // picture captioned with its path.
    if (m_state.fileKind == FileKind::Picture)
        m_views.showPhoto(m_share.picture(), historyList.tag(selected));
}

void Records::deleteAllRecords(Table &table, CheckListModel &list)
{
    list.clear();
    // One statement rather than a committed delete per row: a long table empties at once.
    table.deleteAll();
}

void Records::deleteAllOnTab(int activeTab)
{
    switch (activeTab) {
    case Shell::ChatShareTab:
        // Only the list of picture lines is emptied; no file is touched.
        if (m_prompter.askYesNo(QStringLiteral("Do You Want to Delete All Pictures On List? ")))
            m_share.pictureList.setStringList({});
        break;
    case Shell::ThumbNailsTab:
        if (m_prompter.askYesNo(QStringLiteral("Do You Want to Delete All Thumbnails? ")))
            thumbnails.clear();
        break;
    case Shell::FavoritesTab:
        if (m_prompter.askYesNo(QStringLiteral("Do You Want to Delete All Favorites? ")))
            deleteAllRecords(m_favorites, favoritesList);
        break;
    case Shell::HistoryTab:
        if (m_prompter.askYesNo(QStringLiteral("Do You Want to Delete All History? ")))
            deleteAllRecords(m_history, historyList);
        break;
    // Any other tab asks nothing and deletes nothing.
    default:
        break;
    }
}

void Records::addThumbnail(const QString &caption, const QImage &small)
{
    // The full-size picture comes from the share panel; small passes through to the model.
    if (!m_share.hasPicture())
        return;
    thumbnails.append(m_share.picture(), caption, small);
}

void Records::showThumbnail(int selected)
{
    if (thumbnails.count() == 0 || selected < 0)
        return;
    // The chosen thumbnail becomes the share panel's picture, and the Photo window opens too only
    // when the thumbnail has a caption.
    const QImage picture = thumbnails.picture(selected);
    m_share.setPictureImage(picture);
    if (!thumbnails.caption(selected).isEmpty())
        m_views.showPhoto(picture, thumbnails.caption(selected));
}

void Records::saveThumbnail(int selected)
{
    if (thumbnails.count() == 0 || selected < 0)
        return;
    const QString tag = m_share.pictureTag();
    // The share panel's tag is proposed as the file name.
    const QString path = askPictureSavePath(m_prompter, tag);
    if (path.isEmpty())
        return;
    // savePicture throws on failure, so no history entry is filed for a picture that was not
    // written.
    savePicture(thumbnails.picture(selected), path);
    // The peer is the text after the first " - " of the tag, so "a.jpg - bob" gives "bob". A tag
    // without one keeps the previous peer.
    const qsizetype at = tag.indexOf(kSep);
    if (at >= 0)
        m_state.transferPeer = tag.mid(at + kSep.size());
    // The chosen path is passed on, so the history entry names where the file was saved rather
    // than the received-files folder.
    addHistory(QStringLiteral("R"), path);
}
