#include "files/ThumbnailModel.h"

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
        return e.picture;
    default:
        return {};
    }
}

void ThumbnailModel::append(const QImage &picture, const QString &caption)
{
    // Scaled once here so that painting the gallery never touches the full picture.
    QImage small = picture.scaled(PictureSide, PictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    beginInsertRows(QModelIndex(), count(), count());
    m_entries.push_back({ picture, std::move(small), caption });
    endInsertRows();
}

void ThumbnailModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}
