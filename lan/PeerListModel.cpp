/*
 * A flat list model over the remote profiles that were found. Each row is an index into m_peers.
 * clear and append wrap their changes in reset and insert notifications, so the attached views
 * stay in step with the list.
 */
#include "lan/PeerListModel.h"

int PeerListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_peers.size());
}

QVariant PeerListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return m_peers.at(index.row()).profileText;
    return {};
}

void PeerListModel::clear()
{
    // Clearing a list that is already empty skips the model reset, so views are not reset for
    // nothing.
    if (m_peers.isEmpty())
        return;
    beginResetModel();
    m_peers.clear();
    endResetModel();
}

void PeerListModel::append(const tethering::RemoteProfile &profile)
{
    const int row = int(m_peers.size());
    beginInsertRows(QModelIndex(), row, row);
    m_peers.append(profile);
    endInsertRows();
}
