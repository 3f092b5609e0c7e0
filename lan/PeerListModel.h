#pragma once

#include "lan/tethering/Types.h"

#include <QAbstractListModel>

// The peers found on the LAN: each row shows a peer's profile text and stands
// for its remote profile. The peer list of the Chat / Share tab and the
// Options window's users list both show it.
class PeerListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_peers.size()); }
    const tethering::RemoteProfile &profile(int row) const { return m_peers.at(row); }
    QString text(int row) const { return m_peers.at(row).profileText; }
    void clear();
    void append(const tethering::RemoteProfile &profile);

private:
    QList<tethering::RemoteProfile> m_peers;
};
