#include "files/ThumbnailModel.h"

#include <QFile>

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

void ThumbnailModel::append(const QImage &picture, const QString &caption)
{
    // Scaled once here so that painting the gallery never touches the full picture.
    QImage small = picture.scaled(PictureSide, PictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Entry entry { QString(), QImage(), std::move(small), caption };
    const QString file = m_store.filePath(QStringLiteral("%1.png").arg(++m_stored));
    // PNG is lossless; a light compression level keeps writing fast.
    if (m_store.isValid() && picture.save(file, "PNG", 80))
        entry.file = file;
    else
        entry.picture = picture;
    beginInsertRows(QModelIndex(), count(), count());
    m_entries.push_back(std::move(entry));
    endInsertRows();
}

QImage ThumbnailModel::picture(int row) const
{
    const Entry &e = m_entries[size_t(row)];
    return e.file.isEmpty() ? e.picture : QImage(e.file);
}

void ThumbnailModel::clear()
{
    beginResetModel();
    for (const Entry &e : m_entries) {
        if (!e.file.isEmpty())
            QFile::remove(e.file);
    }
    m_entries.clear();
    endResetModel();
}
