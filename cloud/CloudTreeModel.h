#pragma once

#include "cloud/CloudItem.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <memory>
#include <vector>

// The folder tree of the Cloud tab: one node per item of the
// drive list, under its folder's node, each carrying its item.
class CloudTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles { ItemIdRole = Qt::UserRole + 1, IsFolderRole };

    explicit CloudTreeModel(QObject *parent = nullptr);
    ~CloudTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Empties the tree and builds it again from the drive list.
    void rebuild(const QList<CloudItem> &items);
    void clear();
    void removeItem(const QString &id);
    // Top-level nodes and their direct children take this text colour; invalid: the style's.
    void setTopColor(const QColor &color);
    QColor topColor() const { return m_color; }

    QModelIndex indexOf(const QString &id) const;
    QString idAt(const QModelIndex &index) const;
    const CloudItem *itemAt(const QModelIndex &index) const;
    QModelIndex firstTopLevel() const { return index(0, 0); }

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    int depthOf(const Node *n) const;

    std::unique_ptr<Node> m_root;
    QHash<QString, Node *> m_byId;
    QColor m_color;
};
