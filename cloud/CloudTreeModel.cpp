/*
 * Builds the Cloud tab's tree from a flat drive list. Each item becomes a Node owned by its
 * parent's children, and m_byId maps ids to nodes. Model indexes carry the Node as their internal
 * pointer, and the invisible root stands for the invalid index. rebuild resets the whole model,
 * removeItem drops one subtree with row notifications, and setTopColor recolours the two upper
 * levels.
 */
#include "cloud/CloudTreeModel.h"

#include <QHash>

struct CloudTreeModel::Node
{
    CloudItem item;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Found by a linear search of the parent's children, so each call costs one pass over the
    // siblings. The root, or a node not found, gives 0.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i) {
            if (parent->children[i].get() == this)
                return int(i);
        }
        return 0;
    }
};

CloudTreeModel::CloudTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{ }

CloudTreeModel::~CloudTreeModel() = default;

CloudTreeModel::Node *CloudTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

QModelIndex CloudTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *p = nodeOf(parent);
    // Only column 0 exists. A row outside the children gives an invalid index.
    if (column != 0 || row < 0 || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex CloudTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    Node *p = nodeOf(child)->parent;
    // Top-level nodes have the root as parent, and the root is represented by the invalid index.
    if (!p || p == m_root.get())
        return {};
    return createIndex(p->row(), 0, p);
}

int CloudTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int CloudTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Top-level nodes have depth 0 and their children depth 1, which is why data colours depth up to
// 1.
int CloudTreeModel::depthOf(const Node *n) const
{
    int depth = 0;
    for (const Node *p = n->parent; p && p != m_root.get(); p = p->parent)
        ++depth;
    return depth;
}

QVariant CloudTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *n = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return n->item.name;
    case ItemIdRole:
        return n->item.id;
    case IsFolderRole:
        return n->item.isFolder;
    case Qt::ForegroundRole:
        if (m_color.isValid() && depthOf(n) <= 1)
            return m_color;
        return {};
    default:
        return {};
    }
}

void CloudTreeModel::rebuild(const QList<CloudItem> &items)
{
    beginResetModel();
    // Replacing the root frees the old tree. rebuild also drops the colour, so setTopColor has to
    // be called again after a rebuild to keep it.
    m_root = std::make_unique<Node>();
    m_byId.clear();
    m_color = QColor();
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.reserve(size_t(items.size()));
    // All nodes are made before any is linked, so a child listed before its parent still finds it.
    // With duplicate ids, m_byId keeps the last one.
    for (const CloudItem &i : items) {
        auto n = std::make_unique<Node>();
        n->item = i;
        m_byId.insert(i.id, n.get());
        nodes.push_back(std::move(n));
    }
    for (auto &n : nodes) {
        Node *parent = m_byId.value(n->item.parentId, nullptr);
        // A parent that is itself (or missing) puts the node at the top.
        if (!parent || parent == n.get())
            parent = m_root.get();
        n->parent = parent;
        parent->children.push_back(std::move(n));
    }
    endResetModel();
}

void CloudTreeModel::clear()
{
    rebuild({});
}

void CloudTreeModel::removeItem(const QString &id)
{
    Node *n = m_byId.value(id, nullptr);
    if (!n)
        return;
    // The parent index is taken before anything changes, as beginRemoveRows requires.
    const QModelIndex parentIndex = parent(createIndex(n->row(), 0, n));
    const int row = n->row();
    beginRemoveRows(parentIndex, row, row);
    // Every node in the subtree leaves m_byId before the erase below frees it, so no stale pointer
    // stays behind.
    std::vector<Node *> stack { n };
    while (!stack.empty()) {
        Node *x = stack.back();
        stack.pop_back();
        m_byId.remove(x->item.id);
        for (auto &c : x->children)
            stack.push_back(c.get());
    }
    n->parent->children.erase(n->parent->children.begin() + row);
    endRemoveRows();
}

void CloudTreeModel::setTopColor(const QColor &color)
{
    m_color = color;
    // Signals two ranges: the top-level rows, then each top row's direct children. These are
    // exactly the nodes data colours.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), { Qt::ForegroundRole });
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex top = index(r, 0);
        if (rowCount(top) > 0)
            Q_EMIT dataChanged(index(0, 0, top), index(rowCount(top) - 1, 0, top), { Qt::ForegroundRole });
    }
}

QModelIndex CloudTreeModel::indexOf(const QString &id) const
{
    Node *n = m_byId.value(id, nullptr);
    // An unknown id gives an invalid index.
    return n ? createIndex(n->row(), 0, n) : QModelIndex();
}

QString CloudTreeModel::idAt(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->item.id : QString();
}

const CloudItem *CloudTreeModel::itemAt(const QModelIndex &index) const
{
    return index.isValid() ? &nodeOf(index)->item : nullptr;
}
