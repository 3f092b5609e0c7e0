#include "files/ThumbnailModel.h"

#include "pictures/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// What a picture may take as PNG at most (uncompressed pixels): a write is let in only when that fits.
qint64 estimatedBytes(const QImage &picture)
{
    return qint64(picture.width()) * picture.height() * 4 + 4096;
}

} // namespace

ThumbnailModel::ThumbnailModel(QObject *parent, const QString &storeFolder)
    : QAbstractListModel(parent)
    , m_store(std::make_shared<PictureStore>(storeFolder))
{ }

int ThumbnailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ThumbnailModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case TagRole:
        return e.caption;
    case Qt::DecorationRole:
        return e.small;
    case PictureRole:
        return picture(index.row());
    default:
        return {};
    }
}

QImage ThumbnailModel::smallPicture(const QImage &picture)
{
    return picture.scaled(PictureSide, PictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ThumbnailModel::append(const QImage &picture, const QString &caption, const QImage &small)
{
    // Scaled once here so that painting the gallery never touches the full picture.
    Entry entry { QString(), 0, picture, small.isNull() ? smallPicture(picture) : small, caption };
    beginInsertRows(QModelIndex(), count(), count());
    m_entries.push_back(std::move(entry));
    endInsertRows();
    const qint64 estimate = estimatedBytes(picture);
    if (!m_store->isValid() || !makeRoom(estimate)) {
        // No room on disk for it: the entry keeps its small copy, the full picture is not held in memory.
        m_entries.back().picture = QImage();
        return;
    }
    const QString file = m_store->filePath(QStringLiteral("%1.png").arg(++m_stored));
    m_writing << file;
    m_writingBytes += estimate;
    // The write holds the folder, so it outlives the model until the write ends.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, file, estimate] {
        watcher->deleteLater();
        m_writingBytes -= estimate;
        written(file, watcher->result());
    });
    // PNG is lossless; a light compression level keeps writing fast. The task lets go of the picture
    // before it reports, so that once written the gallery holds none of its pixels.
    watcher->setFuture(QtConcurrent::run([store = m_store, pixels = picture, file]() mutable {
        const bool ok = pixels.save(file, "PNG", 80);
        pixels = QImage();
        return ok;
    }));
    m_entries.back().file = file;
}

void ThumbnailModel::written(const QString &file, bool ok)
{
    if (!m_writing.removeOne(file)) {
        // Its entry was cleared while it was written.
        QFile::remove(file);
        return;
    }
    for (Entry &e : m_entries) {
        if (e.file != file)
            continue;
        if (ok) {
            e.picture = QImage();
            e.bytes = QFileInfo(file).size();
            m_storedBytes += e.bytes;
        } else {
            QFile::remove(file);
            e.file.clear();
        }
        return;
    }
}

bool ThumbnailModel::makeRoom(qint64 needed)
{
    const auto fits = [&] {
        return m_storedBytes + m_writingBytes + needed <= m_budget && needed <= m_store->roomOnDisk();
    };
    for (Entry &e : m_entries) {
        if (fits())
            return true;
        if (e.file.isEmpty() || m_writing.contains(e.file))
            continue;
        QFile::remove(e.file);
        m_storedBytes -= e.bytes;
        e.file.clear();
        e.bytes = 0;
    }
    return fits();
}

QImage ThumbnailModel::picture(int row) const
{
    const Entry &e = m_entries[size_t(row)];
    if (!e.picture.isNull())
        return e.picture;
    // A picture that gave way to newer ones is shown by its small copy.
    return e.file.isEmpty() ? e.small : readPicture(e.file).valueOr(e.small);
}

void ThumbnailModel::clear()
{
    beginResetModel();
    for (const Entry &e : m_entries) {
        if (!e.file.isEmpty() && !m_writing.contains(e.file))
            QFile::remove(e.file);
    }
    m_writing.clear();
    m_entries.clear();
    m_storedBytes = 0;
    endResetModel();
}
