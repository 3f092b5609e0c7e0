#include "files/ThumbnailModel.h"

#include "pictures/Picture.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

ThumbnailModel::ThumbnailModel(QObject *parent)
    : QAbstractListModel(parent)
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
    Entry entry { QString(), picture, small.isNull() ? smallPicture(picture) : small, caption };
    beginInsertRows(QModelIndex(), count(), count());
    m_entries.push_back(std::move(entry));
    endInsertRows();
    if (!m_store->isValid())
        return;
    const QString file = m_store->filePath(QStringLiteral("%1.png").arg(++m_stored));
    m_writing << file;
    // The write holds the folder, so it outlives the model until the write ends.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, file] {
        watcher->deleteLater();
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
        if (ok)
            e.picture = QImage();
        else
            e.file.clear();
        return;
    }
}

QImage ThumbnailModel::picture(int row) const
{
    const Entry &e = m_entries[size_t(row)];
    return e.picture.isNull() ? readPicture(e.file).valueOr(QImage()) : e.picture;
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
    endResetModel();
}
